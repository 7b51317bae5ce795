#include "large_archive.hpp"

#include "cover_image.hpp"
#include "demo_audio.hpp"
#include "zip_writer.hpp"

#include <string>
#include <system_error>
#include <unistd.h>

namespace orvane::vendor_sim {

LargeArchive::LargeArchive(std::filesystem::path cache_dir, DemoProduct product)
    : m_cache_dir(std::move(cache_dir))
    , m_product(std::move(product))
{
}

Result<std::filesystem::path> LargeArchive::path()
{
    std::lock_guard guard(m_mutex);
    // The version in the name retires archives of an older layout.
    std::filesystem::path const target = m_cache_dir / ("v1-" + m_product.file_name);
    std::error_code error;
    if (std::filesystem::exists(target, error))
        return target;
    std::filesystem::create_directories(m_cache_dir, error);
    if (error)
        return Error { "Cannot create the cache folder " + m_cache_dir.string() + ": " + error.message() };
    if (Result<void> generated = generate(target); !generated)
        return generated.error();
    return target;
}

Result<void> LargeArchive::generate(std::filesystem::path const& target) const
{
    // Written under a temporary name and renamed, so an interrupted run never
    // leaves a truncated archive that a later run would serve.
    std::filesystem::path const partial
        = target.string() + ".partial-" + std::to_string(static_cast<long long>(::getpid()));
    Result<zip_writer::ZipWriter> opened = zip_writer::ZipWriter::to_file(partial.string());
    if (!opened)
        return opened.error();
    zip_writer::ZipWriter& writer = opened.value();

    std::string const top = m_product.file_name.substr(0, m_product.file_name.size() - 4) + "/";
    zip_writer::EntryOptions stored;
    stored.method = zip_writer::Method::stored;
    writer.add_folder(top);
    writer.add_file(top + "CoverImage.jpg", make_cover_jpeg(256, m_product.cover_hue), stored);
    writer.add_folder(top + "Samples/");

    std::uint64_t const sample_count = (sample_bytes - 44) / 2;
    std::vector<std::uint8_t> piece(1024 * 1024);
    std::uint64_t state = 0xD1B54A32D192ED03ULL;
    for (int index = 0; index < m_product.large_samples; ++index) {
        zip_writer::EntryOptions options = stored;
        options.size_hint = 44 + sample_count * 2;
        writer.begin_file(top + "Samples/Texture " + std::to_string(index + 1) + ".wav", options);
        writer.write(wav_header(static_cast<std::uint32_t>(sample_count)));
        std::uint64_t remaining = sample_count;
        while (remaining > 0) {
            std::size_t const now = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, piece.size() / 2));
            fill_noise_samples(piece.data(), now, state);
            writer.write(std::span<std::uint8_t const>(piece.data(), now * 2));
            remaining -= now;
        }
        writer.end_file();
    }
    if (Result<void> finished = writer.finish(); !finished) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return finished.error();
    }
    std::error_code error;
    std::filesystem::rename(partial, target, error);
    if (error)
        return Error { "Cannot store the large archive: " + error.message() };
    return {};
}

}
