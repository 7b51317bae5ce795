// Writes the fuzzer's seed archives: one per method, plus the structures and
// malformations the reader must handle, each small enough to mutate quickly.

#include "zip_writer.hpp"

#include <cstdint>
#include <cstdio>
#include <string>

using namespace orvane::zip_writer;

int main(int argc, char** argv)
{
    // Exit status 2 means wrong usage; a seed that could not be written ends with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string const folder = argv[1];
    std::string text;
    // Forty lines of 22 bytes, 880 in all, cycling through seven numbers so that compressors find
    // repeats.
    for (int i = 0; i < 40; ++i)
        text += "loop " + std::to_string(i % 7) + " kick snare hat\n";

    // Stops the whole program at the first failure, so a partial set never ends with status 0. The
    // result of fclose counts too, because buffered bytes may fail only when they are flushed.
    auto save = [&](std::string const& name, std::vector<std::uint8_t> const& bytes) {
        std::FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
        if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0) {
            std::perror(name.c_str());
            std::exit(1);
        }
    };

    std::pair<char const*, Method> const methods[] = {
        { "stored", Method::stored },
        { "deflate", Method::deflate },
        { "deflate64", Method::deflate64 },
        { "bzip2", Method::bzip2 },
        { "lzma", Method::lzma },
        { "zstd", Method::zstd },
        { "xz", Method::xz },
    };
    // Each archive holds a folder entry, a file packed with the method under test and a one-byte
    // file with default options.
    for (auto const& [name, method] : methods)
        save(std::string(name) + ".zip",
            build_zip({ { "Kit/", "" }, { "Kit/a.txt", text, { .method = method } }, { "Kit/b.txt", "b" } }));

    // Level 1 cuts a BZIP2 block every 100 kB of content, so these few
    // kilobytes of compressed data hold four blocks to split and decode apart.
    std::string long_text;
    // The multiplier scatters the numbers (0, 828, 643, ...), and the sequence repeats only after
    // 1013 lines.
    for (int i = 0; long_text.size() < 350000; ++i)
        long_text += "loop " + std::to_string(i * 7919 % 1013) + " kick snare hat\n";
    save("bzip2-blocks.zip", build_zip({ { "a", long_text, { .method = Method::bzip2, .level = 1 } } }));
    // Without an end marker in the stream, the decoder has to rely on the declared size to know
    // where the data stops.
    save("lzma-no-marker.zip",
        build_zip({ { "a", text, { .method = Method::lzma, .lzma_end_marker = LzmaEndMarker::omitted } } }));
    save("descriptor-zip64.zip",
        build_zip({ { "a", text, { .descriptor = Descriptor::after_data, .zip64 = Zip64::always } } },
            { .comment = "comment", .zip64 = Zip64::always }));
    // A name that climbs out of the folder, an absolute one, and one whose first part equals the
    // archive name the ZIP fuzzer passes to extract_zip.
    save("escaping-names.zip", build_zip({ { "../x", "x" }, { "/abs", "y" }, { "Kit.zip/a", "z" } }));
    save("empty.zip", build_zip({}));
    // Bit 0 of an entry's flags is the ZIP mark for encryption.
    save("encrypted.zip", build_zip({ { "a", text, { .extra_flags = 1 } } }));
    // Declares 10 bytes for content of 880.
    save("size-lie.zip", build_zip({ { "a", text, { .uncompressed_size = 10 } } }));
    // The largest 64-bit size, once per method: adding even 1 to it wraps to 0, so size sums in
    // each decoding path are put to the test.
    for (auto const& [name, method] : methods)
        save(std::string("declared-max-") + name + ".zip",
            build_zip({ { "a", text, { .method = method, .uncompressed_size = UINT64_MAX } } }));
    return 0;
}
