/*
 * Checks that the space an archive declares it needs is weighed against the space on disk before
 * extraction writes. The first two cases run extract_zip against the real file system, so they
 * work with declared sizes of 2^62 bytes and more. The third calls check_free_space directly with
 * a chosen number of free bytes, which lets it probe the exact boundary on a machine with whatever
 * disk.
 */
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/free_space.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    namespace fs = std::filesystem;
    using namespace zip_writer;
    using testing::RecordingProgress;
    using testing::TempFolder;

    TEST(FreeSpace, an_archive_declaring_more_than_the_disk_holds_fails_before_anything_is_written)
    {
        struct Case {
            char const* label;
            std::uint64_t declared;
            std::string needed;
        };
        // The total covers both files: 2^62 plus the 5 bytes of small.wav ends in 909. Adding 5 to
        // 2^64-1 would wrap around to 4 and pass the check, so the sum has to stop at the largest
        // 64-bit value.
        std::vector<Case> const cases {
            { "2^62 bytes", 1ull << 62, "4611686018427387909" },
            { "2^64-1 bytes", std::numeric_limits<std::uint64_t>::max(), "18446744073709551615" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            TempFolder dir;
            RecordingProgress progress;
            // huge.wav holds only 1000 bytes of content; just its declared size is large.
            // small.wav comes before it, so a check made entry by entry would already have left a
            // file behind.
            auto result = extract_zip(
                build_zip({ { "Kit/", "" }, { "Kit/small.wav", "small" },
                    { "Kit/huge.wav", testing::sample_text(1000), { .uncompressed_size = c.declared } } }),
                dir.str(), "Kit.zip", progress.callback());
            ASSERT_FALSE(result);
            std::string const& text = result.error().message;
            std::string const start = "not enough free space: unpacking needs " + c.needed
                + " bytes, the install folder's file system has ";
            // The number of free bytes differs from machine to machine, so only the text around it
            // is compared.
            EXPECT_TRUE(text.starts_with(start) && text.ends_with(" bytes free")) << text;
            EXPECT_TRUE(progress.reports().empty());
            EXPECT_FALSE(fs::exists(dir.path() / "Kit")) << "nothing is written";
        }
    }

    // The folder and the name leading out of the install folder each declare 2^62 bytes, so
    // counting either one would make the extraction fail.
    TEST(FreeSpace, names_that_are_not_extracted_and_folders_do_not_count)
    {
        TempFolder dir;
        RecordingProgress progress;
        auto result
            = extract_zip(build_zip({ { "Kit/", "", { .uncompressed_size = 1ull << 62 } },
                              { "../outside.wav", "x", { .uncompressed_size = 1ull << 62 } }, { "Kit/a.wav", "A" } }),
                dir.str(), "Kit.zip", progress.callback());
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(testing::read_text(dir.path() / "Kit/a.wav"), "A");
    }

    TEST(FreeSpace, the_check_compares_the_declared_sizes_less_the_files_overwritten_with_the_free_space)
    {
        TempFolder dir;
        // write_text does not create folders, so Kit has to exist before the older files are put
        // there further down.
        fs::create_directories(dir.path() / "Kit");
        auto const bytes = build_zip({ { "Kit/", "" }, { "Kit/a.wav", std::string(1000, 'a') },
            { "Kit/b.wav", std::string(3000, 'b') }, { "Kit/a.wav", std::string(1000, 'a') } });
        auto archive = zip::ZipArchive::open(bytes);
        ASSERT_TRUE(archive) << archive.error().message;
        zip::EntryTarget const target_of = [&](zip::ZipEntry const& entry) -> std::optional<std::string> {
            if (entry.name.ends_with('/'))
                return std::nullopt;
            return (dir.path() / entry.name).string();
        };
        auto check = [&](std::uint64_t free_bytes) { return zip::check_free_space(*archive, target_of, free_bytes); };

        // 5000 bytes declared: a.wav twice and b.wav.
        EXPECT_TRUE(check(5000));
        auto short_by_one = check(4999);
        ASSERT_FALSE(short_by_one);
        EXPECT_EQ(short_by_one.error().message,
            "not enough free space: unpacking needs 5000 bytes, the install folder's file system has 4999 bytes free");

        // An older a.wav of 1200 bytes is replaced: its space counts once, though the archive names it twice.
        testing::write_text(dir.path() / "Kit/a.wav", std::string(1200, 'o'));
        // 5000 - 1200 = 3800. Taking the old file off once per entry would give 2600, and the 3799
        // below would then pass.
        EXPECT_TRUE(check(3800));
        auto still_short = check(3799);
        ASSERT_FALSE(still_short);
        EXPECT_EQ(still_short.error().message,
            "not enough free space: unpacking needs 3800 bytes, the install folder's file system has 3799 bytes free");

        // Replaced files larger than the whole archive leave nothing to find.
        testing::write_text(dir.path() / "Kit/b.wav", std::string(9000, 'o'));
        // 1200 + 9000 replaced bytes exceed the 5000 declared; an unsigned subtraction would wrap
        // to a huge need, so the result has to stop at zero.
        EXPECT_TRUE(check(0));
    }

}
}
