// Writes the extraction benchmark's archives into a folder, streaming, so a
// gigabyte archive never sits in memory.

#include "zip_writer.hpp"

#include <cstdio>
#include <string>
#include <vector>

using namespace orvane::zip_writer;

namespace {

// Sample-like content: runs of slowly changing 16-bit values mixed with text,
// compressing to roughly 2.5:1 with Deflate like the product data we ship.
class ContentSource {
public:
    void fill(std::vector<std::uint8_t>& out, std::size_t size)
    {
        out.resize(size);
        for (std::size_t i = 0; i < size; i += 2) {
            m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
            std::uint32_t const r = static_cast<std::uint32_t>(m_state >> 33);
            m_level = (m_level + static_cast<int>(r % 7) - 3) & 0x3FF;
            std::uint16_t sample = static_cast<std::uint16_t>(r & 0x100 ? m_level : (r & 0x3) * 64);
            out[i] = static_cast<std::uint8_t>(sample);
            if (i + 1 < size)
                out[i + 1] = static_cast<std::uint8_t>(sample >> 8);
        }
    }

private:
    std::uint64_t m_state { 42 };
    int m_level { 0 };
};

bool finish(ZipWriter& writer, std::string const& path)
{
    if (auto done = writer.finish(); !done) {
        std::fprintf(stderr, "%s\n", done.error().message.c_str());
        return false;
    }
    std::printf("wrote %s\n", path.c_str());
    return true;
}

bool many_small(std::string const& path)
{
    auto writer = ZipWriter::to_file(path);
    if (!writer)
        return false;
    ContentSource source;
    std::vector<std::uint8_t> content;
    for (int folder = 0; folder < 100; ++folder) {
        std::string const dir = "Kit/Samples" + std::to_string(folder) + "/";
        if (folder == 0)
            writer->add_folder("Kit/");
        writer->add_folder(dir);
        for (int file = 0; file < 200; ++file) {
            source.fill(content, 1024 + static_cast<std::size_t>((folder * 200 + file) * 7919 % 15360));
            writer->add_file(dir + "hit" + std::to_string(file) + ".wav", content, { .method = Method::deflate });
        }
    }
    return finish(*writer, path);
}

bool few_large(std::string const& path, Method method, int files, std::size_t file_size)
{
    auto writer = ZipWriter::to_file(path);
    if (!writer)
        return false;
    ContentSource source;
    std::vector<std::uint8_t> content;
    writer->add_folder("Kit/");
    for (int file = 0; file < files; ++file) {
        writer->begin_file("Kit/take" + std::to_string(file) + ".wav", { .method = method, .size_hint = file_size });
        for (std::size_t done = 0; done < file_size; done += 4 << 20) {
            source.fill(content, std::min<std::size_t>(4 << 20, file_size - done));
            writer->write(content);
        }
        writer->end_file();
    }
    return finish(*writer, path);
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> small|deflate|stored|zstd\n", argv[0]);
        return 2;
    }
    std::string const folder = argv[1];
    std::string const kind = argv[2];
    constexpr std::size_t quarter = 256u << 20;
    bool ok = false;
    if (kind == "small")
        ok = many_small(folder + "/small-deflate.zip");
    else if (kind == "deflate")
        ok = few_large(folder + "/large-deflate.zip", Method::deflate, 4, quarter);
    else if (kind == "stored")
        ok = few_large(folder + "/large-stored.zip", Method::stored, 4, quarter);
    else if (kind == "zstd")
        // bsdtar (libarchive 3.6) wrongly reports a Zstandard entry whose size is
        // a multiple of 128 KiB as truncated; an odd size keeps it in the race.
        ok = few_large(folder + "/large-zstd.zip", Method::zstd, 4, quarter + 4097);
    return ok ? 0 : 1;
}
