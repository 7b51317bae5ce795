/*
 * Builds Zip archives in memory with the zip_writer helpers and checks how the reader takes their
 * structure: end records, the central directory, entry offsets and sizes. A test may patch, cut or
 * extend the bytes before they go through ZipArchive::open, then entries(), and entry_data or
 * decode_entry for the content. Expected failures are mostly compared as whole messages, so
 * rewording an error in the reader breaks tests here. The tests share no state; each builds its
 * own archives.
 */
#include "lib/zip/entry_writer.hpp"
#include "lib/zip/zip_archive.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    using namespace zip_writer;

    // Gives the entry names in the order the archive lists them. A failed open is reported with
    // EXPECT, because ASSERT cannot be used in a function that returns a value; the list then
    // stays empty.
    std::vector<std::string> names_in(std::vector<std::uint8_t> const& bytes)
    {
        auto archive = zip::ZipArchive::open(bytes);
        EXPECT_TRUE(archive) << archive.error().message;
        std::vector<std::string> names;
        if (archive)
            for (auto const& entry : archive->entries())
                names.push_back(entry.name);
        return names;
    }

    // Decodes one entry into memory. A failure comes back as text in place of the content, so the
    // caller's comparison fails and prints the reason. The index counts folder entries too: with
    // "Kit/" first, "Kit/a.wav" is 1.
    std::string content_of(std::vector<std::uint8_t> const& bytes, std::size_t index)
    {
        auto archive = zip::ZipArchive::open(bytes);
        if (!archive)
            return "open failed: " + archive.error().message;
        testing::MemoryTarget target;
        if (auto ok = zip::decode_entry(*archive, archive->entries().at(index), target); !ok)
            return "decode failed: " + ok.error().message;
        return target.content;
    }

    TEST(ArchiveStructure, the_end_record_is_found_behind_comments_that_imitate_it)
    {
        // Signature plus 18 zero bytes make 22, the size of a complete end record that claims no
        // entries and no comment. The explicit length 4 states how many bytes of the literal are
        // taken.
        std::string fake_end("PK\x05\x06", 4);
        fake_end += std::string(18, '\0');
        // In the third comment the imitation claims a comment length of 0 although 13 more bytes
        // follow it, while the real record's length of 35 reaches the end of the file exactly. The
        // last comment has the greatest length a 16-bit field can state, which puts the record as
        // far from the end as it can be.
        for (std::string const& comment :
            { std::string(), std::string("release notes"), fake_end + "trailing text", std::string(65535, 'c') }) {
            SCOPED_TRACE(comment.size());
            auto bytes = build_zip({ { "Kit/", "" }, { "Kit/a.wav", "A" } }, { .comment = comment });
            EXPECT_EQ(names_in(bytes), (std::vector<std::string> { "Kit/", "Kit/a.wav" }));
            EXPECT_EQ(content_of(bytes, 1), "A");
        }
    }

    TEST(ArchiveStructure, bytes_appended_after_the_end_record_are_tolerated)
    {
        // Some servers and tools pad archives; the comment length then no longer
        // reaches the end, but the record is still the only one that fits.
        auto bytes = build_zip({ { "Kit/a.wav", "A" } }, { .comment = "notes" });
        bytes.insert(bytes.end(), 100, '\0');
        EXPECT_EQ(names_in(bytes), (std::vector<std::string> { "Kit/a.wav" }));
        EXPECT_EQ(content_of(bytes, 0), "A");
    }

    TEST(ArchiveStructure, zip64_end_records_and_extra_fields_are_read)
    {
        // Only "a" asks for ZIP64 fields of its own, so one archive holds an entry with them
        // beside one left at the default.
        auto bytes
            = build_zip({ { "a", "alpha", { .zip64 = Zip64::always } }, { "b", "beta" } }, { .zip64 = Zip64::always });
        EXPECT_EQ(names_in(bytes), (std::vector<std::string> { "a", "b" }));
        EXPECT_EQ(content_of(bytes, 0), "alpha");
        EXPECT_EQ(content_of(bytes, 1), "beta");
    }

    TEST(ArchiveStructure, bytes_before_the_archive_shift_every_offset_alike)
    {
        // The stub is 5026 bytes long. It is inserted after the offsets were written, so each
        // recorded offset is 5026 too small and the reader has to work out the shift itself.
        std::string const stub = "#!/bin/sh\nexec unzip \"$0\"\n" + std::string(5000, '#');
        // ZIP64 adds a locator that holds the position of the ZIP64 end record, and the stub
        // shifts that as well, so both forms are tried.
        for (auto zip64 : { Zip64::as_needed, Zip64::always }) {
            SCOPED_TRACE(zip64 == Zip64::always ? "with ZIP64 end records" : "traditional end record");
            auto bytes = build_zip(
                { { "Kit/", "" }, { "Kit/a.wav", "A", { .zip64 = zip64 } }, { "Kit/b.wav", "B" } }, { .zip64 = zip64 });
            bytes.insert(bytes.begin(), stub.begin(), stub.end());
            EXPECT_EQ(names_in(bytes), (std::vector<std::string> { "Kit/", "Kit/a.wav", "Kit/b.wav" }));
            EXPECT_EQ(content_of(bytes, 1), "A");
            EXPECT_EQ(content_of(bytes, 2), "B");
        }
    }

    TEST(ArchiveStructure, more_than_65535_entries_are_all_listed)
    {
        ZipWriter writer;
        // The traditional end record counts entries in 16 bits, so 70000 can only be stated by the
        // ZIP64 one. Each file's content is its own number, which shows below that the last name
        // leads to the right data.
        for (int i = 0; i < 70000; ++i)
            writer.add_file("f" + std::to_string(i), std::to_string(i), { .method = Method::stored });
        auto bytes = writer.finish_to_bytes();
        auto archive = zip::ZipArchive::open(bytes);
        ASSERT_TRUE(archive) << archive.error().message;
        ASSERT_EQ(archive->entries().size(), 70000u);
        EXPECT_EQ(archive->entries().back().name, "f69999");
        EXPECT_EQ(content_of(bytes, 69999), "69999");
    }

    TEST(ArchiveStructure, names_are_kept_byte_for_byte)
    {
        // A lone 0xE9 and the byte 0xFF are not valid UTF-8; the reader must neither refuse the
        // name nor replace those bytes.
        std::string const odd = "Kit/caf\xe9 \xff.wav"; // not UTF-8
        auto bytes = build_zip({ { odd, "x" } });
        EXPECT_EQ(names_in(bytes), (std::vector<std::string> { odd }));
    }

    TEST(ArchiveStructure, broken_directories_are_invalid_archives)
    {
        // Written without a comment, so its end record is exactly the last 22 bytes. The cuts
        // below count on that.
        auto const good = build_zip({ { "Kit/", "" }, { "Kit/a.wav", "A" } });
        struct Case {
            char const* label;
            std::vector<std::uint8_t> bytes;
            std::string expected;
        };
        // The cut leaves 17 of the end record's 22 bytes. The count of 3 cannot hold because each
        // directory entry takes at least 46 bytes, 138 for three, and the directory has room for
        // only one short entry.
        std::vector<Case> cases {
            { "empty input", {}, "invalid Zip archive: end of central directory not found" },
            { "end record cut short", { good.begin(), good.end() - 5 },
                "invalid Zip archive: end of central directory not found" },
            { "entry count larger than the directory", build_zip({ { "a", "A" } }, { .entry_count = 3 }),
                "invalid Zip archive: central directory is too small for its 3 entries" },
            { "directory offset past the end", build_zip({ { "a", "A" } }, { .directory_offset = 1u << 30 }),
                "invalid Zip archive: central directory lies outside the file" },
            { "directory offset off by one", build_zip({ { "a", "A" } }, { .directory_offset = 1 }),
                "invalid Zip archive: damaged central directory entry 0" },
        };
        // An archive whose middle is missing: the directory no longer starts where the end record says.
        std::vector<std::uint8_t> cut(good.begin(), good.begin() + 20);
        // The result is 42 bytes: 20 from the start and an intact end record. That record still
        // describes a directory of two entries, at least 105 bytes with their names, which cannot
        // fit in the 20 bytes before it.
        cut.insert(cut.end(), good.end() - 22, good.end());
        cases.push_back({ "middle cut out", cut, "invalid Zip archive: central directory lies outside the file" });
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            auto archive = zip::ZipArchive::open(c.bytes);
            ASSERT_FALSE(archive);
            EXPECT_EQ(archive.error().message, c.expected);
        }
    }

    // Points central-directory entry `index` at another local header offset.
    void set_local_header_offset(std::vector<std::uint8_t>& bytes, std::size_t index, std::uint32_t offset)
    {
        std::string_view const text(reinterpret_cast<char const*>(bytes.data()), bytes.size());
        // Takes the first match as the first directory entry, so no file content before the
        // directory may contain this signature.
        std::size_t at = text.find(std::string_view("PK\x01\x02", 4));
        // Searching from four bytes further on steps past the current match. The index must name
        // an existing entry.
        for (std::size_t skipped = 0; skipped < index; ++skipped)
            at = text.find(std::string_view("PK\x01\x02", 4), at + 4);
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs
        // on.
        ASSERT_NE(at, std::string_view::npos);
        // The local header offset is a little-endian 32-bit field 42 bytes into a directory entry.
        // Offset 49, for example, is written as 31 00 00 00 in hexadecimal.
        for (int i = 0; i < 4; ++i)
            bytes[at + 42 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    }

    TEST(ArchiveStructure, entries_whose_bytes_overlap_are_an_invalid_archive)
    {
        // The overlapping-entry bomb: several entries name the same compressed
        // data, so a small archive unpacks to many times its size.
        std::string const loop = testing::sample_text(20000);
        // Builds a fresh archive on each call, so the patch of one case does not carry over into
        // the next.
        auto const three = [&] {
            return build_zip({ { "Kit/a.wav", loop }, { "Kit/b.wav", loop }, { "Kit/c.wav", loop } });
        };
        // A local header has 30 fixed bytes, then the name: 30 + 9 = 39. The second case therefore
        // points entry 1 at offset 49, among the compressed data of "Kit/a.wav".
        auto const first_data = 30 + std::string("Kit/a.wav").size();
        struct Case {
            char const* label;
            std::size_t entry;
            std::uint32_t offset;
            std::string expected;
        };
        // No local header stands at the second case's offset, yet the overlap is the error
        // expected, and it must come from open itself, before any entry is decoded.
        std::vector<Case> const cases {
            { "two entries share one local header", 2, 0,
                "invalid Zip archive: entries \"Kit/a.wav\" and \"Kit/c.wav\" overlap" },
            { "an entry starts inside another one's data", 1, static_cast<std::uint32_t>(first_data + 10),
                "invalid Zip archive: entries \"Kit/a.wav\" and \"Kit/b.wav\" overlap" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            auto bytes = three();
            set_local_header_offset(bytes, c.entry, c.offset);
            auto archive = zip::ZipArchive::open(bytes);
            ASSERT_FALSE(archive);
            EXPECT_EQ(archive.error().message, c.expected);
        }

        // The same three entries each with bytes of their own open as usual.
        EXPECT_EQ(names_in(three()), (std::vector<std::string> { "Kit/a.wav", "Kit/b.wav", "Kit/c.wav" }));
    }

    TEST(ArchiveStructure, entries_pointing_outside_the_file_are_refused_when_opened)
    {
        // A compressed size far beyond the buffer must not be read.
        auto bytes = build_zip({ { "big", "A", { .method = Method::stored, .compressed_size = 1ull << 40 } } });
        auto archive = zip::ZipArchive::open(bytes);
        // The oversized entry does not stop the archive from opening; the size is refused once
        // entry_data is asked for the bytes.
        ASSERT_TRUE(archive);
        auto data = archive->entry_data(archive->entries().at(0));
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().message, "invalid Zip archive: data of entry \"big\" lies outside the file");

        // A local header offset that lands on something else.
        auto moved = build_zip({ { "a", "A" }, { "b", "B" } });
        // A copy of the entry, so the change below leaves the archive's bytes as they are.
        // entry_data goes by the offset in the entry it is handed.
        auto second = zip::ZipArchive::open(moved)->entries().at(1);
        second.local_header_offset += 3;
        auto bad = zip::ZipArchive::open(moved)->entry_data(second);
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().message, "invalid Zip archive: damaged local header of entry \"b\"");
    }

    TEST(ArchiveStructure, every_truncation_of_an_archive_fails_cleanly)
    {
        // Has no comment, so even the longest prefix, one byte short, lacks a complete end record.
        // The zstd entry adds a descriptor behind its data as one more place to cut.
        auto const whole = build_zip({ { "Kit/", "" }, { "Kit/a.wav", testing::sample_text(3000) },
            { "Kit/b.wav", testing::sample_text(2000),
                { .method = Method::zstd, .descriptor = Descriptor::after_data } } });
        for (std::size_t length = 0; length < whole.size(); ++length) {
            std::vector<std::uint8_t> const part(whole.begin(), whole.begin() + length);
            auto archive = zip::ZipArchive::open(part);
            ASSERT_FALSE(archive) << "a prefix of " << length << " bytes opened";
            // Which message appears may depend on where the cut falls, so only the common
            // beginning is checked.
            EXPECT_TRUE(archive.error().message.starts_with("invalid Zip archive: ")) << archive.error().message;
        }
    }

    TEST(ArchiveStructure, an_entry_larger_than_4_gib_is_read_through_its_zip64_sizes)
    {
        // Zeros compress to almost nothing, so a 4 GiB + 1 MiB entry fits in a small archive.
        constexpr std::uint64_t size = (4ull << 30) + (1 << 20);
        std::vector<std::uint8_t> const zeros(8 << 20, 0);
        ZipWriter writer;
        // The content arrives in pieces, so its total size is announced up front.
        writer.begin_file("huge.wav", { .method = Method::zstd, .size_hint = size });
        // Writes 512 full pieces of 8 MiB, which make 4 GiB, then a last one that first() shortens
        // to 1 MiB.
        for (std::uint64_t done = 0; done < size; done += zeros.size())
            writer.write(std::span(zeros).first(std::min<std::uint64_t>(zeros.size(), size - done)));
        writer.end_file();
        auto const bytes = writer.finish_to_bytes();

        auto archive = zip::ZipArchive::open(bytes);
        ASSERT_TRUE(archive) << archive.error().message;
        // The size is 4296015872; cut to 32 bits it would read as 1048576.
        EXPECT_EQ(archive->entries().at(0).uncompressed_size, size);
        // Counts the decoded bytes and drops them, so that more than 4 GiB need not be held in
        // memory as MemoryTarget would. The total is 64 bits wide because the sum passes the
        // 32-bit range.
        struct Counter final : zip::ByteTarget {
            Result<void> put(std::span<std::uint8_t const> chunk) override
            {
                total += chunk.size();
                return {};
            }
            std::uint64_t total { 0 };
        } counter;
        auto ok = zip::decode_entry(*archive, archive->entries().at(0), counter);
        ASSERT_TRUE(ok) << ok.error().message;
        EXPECT_EQ(counter.total, size);
    }

}
}
