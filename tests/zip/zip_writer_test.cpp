/*
 * Builds archives with ZipWriter and has command-line tools judge them by exit status. The first
 * case streams one entry per combination of method and options into a file, then reads the file
 * back and decodes it with our own reader as well. The other two build the archive in memory with
 * build_zip and save it for the tools: one must be accepted, the other carries a wrong checksum
 * and must be rejected.
 */
#include "lib/zip/entry_writer.hpp"
#include "lib/zip/zip_archive.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

// The writer feeds the simulator and the benchmarks, so its archives must be
// ones that other tools accept, not only our reader.

namespace orvane {
namespace {

    using namespace zip_writer;

    // The span only refers to the string's memory, so the string has to outlive it.
    std::span<std::uint8_t const> as_bytes(std::string const& text)
    {
        return { reinterpret_cast<std::uint8_t const*>(text.data()), text.size() };
    }

    // Zero means the command succeeded. A tool that is not installed also gives a non-zero status,
    // so the cases that expect 0 need 7z, bsdtar and unzip on the path. Callers put the path in
    // single quotes so that spaces in it do not split the argument.
    int run(std::string const& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

    TEST(ZipWriter, streamed_file_archives_are_accepted_by_other_tools_and_by_our_reader)
    {
        testing::TempFolder dir;
        std::string const path = (dir.path() / "all.zip").string();
        std::string const content = testing::sample_text(1 << 20);
        auto writer = ZipWriter::to_file(path);
        ASSERT_TRUE(writer) << writer.error().message;
        writer->add_folder("Kit/");
        std::vector<std::pair<std::string, EntryOptions>> const entries {
            { "Kit/stored", { .method = Method::stored } },
            { "Kit/deflate", { .method = Method::deflate } },
            { "Kit/deflate-descriptor", { .method = Method::deflate, .descriptor = Descriptor::after_data } },
            { "Kit/deflate64", { .method = Method::deflate64 } },
            { "Kit/bzip2-zip64", { .method = Method::bzip2, .zip64 = Zip64::always } },
            { "Kit/lzma", { .method = Method::lzma } },
            { "Kit/lzma-no-marker", { .method = Method::lzma, .lzma_end_marker = LzmaEndMarker::omitted } },
            { "Kit/zstd", { .method = Method::zstd } },
            { "Kit/xz-descriptor-zip64",
                { .method = Method::xz, .descriptor = Descriptor::after_data, .zip64 = Zip64::always } },
        };
        // Entries are written strictly one after another: begin_file, the data, then end_file
        // before the next begin_file.
        for (auto const& [name, options] : entries) {
            writer->begin_file(name, options);
            // The 1048576 bytes go in as ten pieces of 100000 and a last one of 48576, so the
            // encoders must carry their state across calls and cope with a short final piece.
            for (std::size_t at = 0; at < content.size(); at += 100000)
                writer->write(as_bytes(content).subspan(at, std::min<std::size_t>(100000, content.size() - at)));
            writer->end_file();
        }
        ASSERT_TRUE(writer->finish({ .comment = "made by the test" }));

        // 7z decodes the entries and verifies their checksums, while bsdtar with -t only lists the
        // names.
        EXPECT_EQ(run("7z t -bd '" + path + "'"), 0);
        EXPECT_EQ(run("bsdtar -tf '" + path + "'"), 0);

        auto bytes = testing::read_bytes(path);
        auto archive = zip::ZipArchive::open(bytes);
        ASSERT_TRUE(archive) << archive.error().message;
        // The extra entry is the folder Kit/. It was added first, so it sits at index 0 and the
        // loop below starts at 1.
        ASSERT_EQ(archive->entries().size(), entries.size() + 1);
        for (std::size_t i = 1; i < archive->entries().size(); ++i) {
            SCOPED_TRACE(archive->entries()[i].name);
            testing::MemoryTarget target;
            auto ok = zip::decode_entry(*archive, archive->entries()[i], target);
            ASSERT_TRUE(ok) << ok.error().message;
            EXPECT_TRUE(target.content == content);
        }
    }

    TEST(ZipWriter, deflate_archives_pass_unzip_test_mode)
    {
        testing::TempFolder dir;
        auto bytes = build_zip({ { "Kit/", "" }, { "Kit/a.wav", testing::sample_text(200000) },
            { "Kit/b.wav", testing::noise(5000), { .method = Method::stored } } });
        std::string const path = (dir.path() / "kit.zip").string();
        // The string is built from an iterator range, so zero bytes in the archive do not cut it
        // short.
        testing::write_text(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_EQ(run("unzip -tq '" + path + "'"), 0);
    }

    TEST(ZipWriter, malformations_are_visible_to_other_tools_too)
    {
        testing::TempFolder dir;
        // Only the recorded CRC is wrong; the content is ordinary, so the tools can notice the
        // damage only by comparing checksums.
        auto bytes = build_zip({ { "a.wav", testing::sample_text(20000), { .crc = 0x12345678 } } });
        std::string const path = (dir.path() / "bad.zip").string();
        testing::write_text(path, std::string(bytes.begin(), bytes.end()));
        EXPECT_NE(run("unzip -tq '" + path + "'"), 0);
        EXPECT_NE(run("7z t -bd '" + path + "'"), 0);
    }

}
}
