// Writes one of the extraction benchmark's archives into a folder, streaming,
// so a gigabyte archive never sits in memory.
//
// usage: bench_extract_archives <folder> <method> <shape>
//   method: stored deflate deflate64 bzip2 lzma xz zstd
//   shape:  many (20,000 small files in 100 folders)
//           few  (4 large files and 40 small ones)
//           one  (a single large file)
// The archive is written to <folder>/<shape>-<method>.zip.

#include "zip_writer.hpp"

#include <cstdio>
#include <map>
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

struct MethodInfo {
    Method method;
    // The size of each large file: the slow methods get smaller ones so a
    // round of the benchmark stays within seconds. Never a multiple of
    // 128 KiB: bsdtar (libarchive 3.6) wrongly reports such a Zstandard entry
    // as truncated.
    std::size_t large_size;
};

std::map<std::string, MethodInfo> const methods {
    { "stored", { Method::stored, (128u << 20) + 4097 } },
    { "deflate", { Method::deflate, (128u << 20) + 4097 } },
    { "deflate64", { Method::deflate64, (64u << 20) + 4097 } },
    { "bzip2", { Method::bzip2, (32u << 20) + 4097 } },
    { "lzma", { Method::lzma, (32u << 20) + 4097 } },
    { "xz", { Method::xz, (32u << 20) + 4097 } },
    { "zstd", { Method::zstd, (128u << 20) + 4097 } },
};

void add_small_files(
    ZipWriter& writer, ContentSource& source, Method method, std::string const& dir, int first, int count)
{
    std::vector<std::uint8_t> content;
    for (int file = first; file < first + count; ++file) {
        source.fill(content, 1024 + static_cast<std::size_t>(file * 7919 % 15360));
        writer.add_file(dir + "hit" + std::to_string(file) + ".wav", content, { .method = method });
    }
}

void add_large_file(ZipWriter& writer, ContentSource& source, Method method, std::string const& name, std::size_t size)
{
    std::vector<std::uint8_t> content;
    writer.begin_file(name, { .method = method, .size_hint = size });
    for (std::size_t done = 0; done < size; done += 4 << 20) {
        source.fill(content, std::min<std::size_t>(4 << 20, size - done));
        writer.write(content);
    }
    writer.end_file();
}

}

int main(int argc, char** argv)
{
    if (argc != 4 || !methods.contains(argv[2])) {
        std::fprintf(stderr, "usage: %s <folder> stored|deflate|deflate64|bzip2|lzma|xz|zstd many|few|one\n", argv[0]);
        return 2;
    }
    std::string const shape = argv[3];
    MethodInfo const info = methods.at(argv[2]);
    std::string const path = std::string(argv[1]) + "/" + shape + "-" + argv[2] + ".zip";
    // Written under another name and renamed when complete, so an interrupted
    // run never leaves a truncated archive that run.py would take as made.
    std::string const partial = path + ".partial";
    auto writer = ZipWriter::to_file(partial);
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().message.c_str());
        return 1;
    }
    ContentSource source;
    writer->add_folder("Kit/");
    if (shape == "many") {
        for (int folder = 0; folder < 100; ++folder) {
            std::string const dir = "Kit/Samples" + std::to_string(folder) + "/";
            writer->add_folder(dir);
            add_small_files(*writer, source, info.method, dir, folder * 200, 200);
        }
    } else if (shape == "few") {
        for (int file = 0; file < 4; ++file)
            add_large_file(*writer, source, info.method, "Kit/take" + std::to_string(file) + ".wav", info.large_size);
        writer->add_folder("Kit/Hits/");
        add_small_files(*writer, source, info.method, "Kit/Hits/", 0, 40);
    } else if (shape == "one") {
        add_large_file(*writer, source, info.method, "Kit/take.wav", 2 * info.large_size + 1);
    } else {
        std::fprintf(stderr, "unknown shape %s\n", shape.c_str());
        return 2;
    }
    if (auto done = writer->finish(); !done) {
        std::fprintf(stderr, "%s\n", done.error().message.c_str());
        return 1;
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::printf("wrote %s\n", path.c_str());
    return 0;
}
