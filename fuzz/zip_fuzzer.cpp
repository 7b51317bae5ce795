// Feeds arbitrary bytes to the ZIP reader: every entry is decoded to nowhere
// (so each decoder sees the data even when extraction would stop early), then
// the whole archive is extracted into a scratch folder. Entries of any
// declared size are decoded, up to 2^64-1: output beyond a budget is refused
// the way a full disk would refuse it, so a unit stays quick yet the reader's
// size arithmetic meets every value. The budget is small: a unit that writes
// megabytes only measures memory speed.

#include "lib/zip/entry_writer.hpp"
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/zip_archive.hpp"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t output_budget = 1 << 20;

class Discard final : public orvane::zip::ByteTarget {
public:
    orvane::Result<void> put(std::span<std::uint8_t const> bytes) override
    {
        if (bytes.size() > output_budget - m_taken)
            return orvane::Error { "output budget spent" };
        m_taken += bytes.size();
        return {};
    }

private:
    std::uint64_t m_taken { 0 };
};

fs::path const& scratch()
{
    static fs::path const path = [] {
        // Files written by the extraction stop at the same budget (EFBIG).
        rlimit const limit { output_budget, output_budget };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 || std::signal(SIGXFSZ, SIG_IGN) == SIG_ERR)
            std::abort();
        std::string pattern = (fs::temp_directory_path() / "orvane-zip-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        return fs::path(pattern);
    }();
    return path;
}

}

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    std::span<std::uint8_t const> const bytes(data, size);
    if (auto archive = orvane::zip::ZipArchive::open(bytes)) {
        for (auto const& entry : archive->entries()) {
            Discard nowhere;
            (void)orvane::zip::decode_entry(*archive, entry, nowhere, orvane::zip::InflateBackend::zlib);
            if (entry.method == 8)
                (void)orvane::zip::decode_entry(*archive, entry, nowhere, orvane::zip::InflateBackend::fast);
        }
    }

    fs::path const folder = scratch() / "install";
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    (void)orvane::extract_zip(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), folder.string(), "Kit.zip",
        [](std::size_t, std::size_t) {});
    return 0;
}
