#include "lib/zip/extract_zip.hpp"
#include "support.hpp"

#include <gtest/gtest.h>

// Archives made by other tools (see fixtures/make_fixtures.sh), so our reader
// is checked against real encoders, not only against our own writer.

namespace orvane {
namespace {

    namespace fs = std::filesystem;

    std::vector<std::uint8_t> fixture(std::string const& name)
    {
        return testing::read_bytes(fs::path(ORVANE_ZIP_FIXTURES) / name);
    }

    TEST(RealToolArchives, every_method_they_wrote_extracts_intact)
    {
        for (char const* name : { "infozip-deflate.zip", "7z-deflate64.zip", "7z-bzip2.zip", "python-lzma.zip" }) {
            SCOPED_TRACE(name);
            testing::TempFolder dir;
            testing::RecordingProgress progress;
            auto result = extract_zip(fixture(name), dir.str(), "Kit.zip", progress.callback());
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(progress.reports(), testing::RecordingProgress::first(5, 5));
            EXPECT_EQ(testing::read_text(dir.path() / "Kit/readme.txt"), "Kit One\nDrums and loops.\n");
            EXPECT_EQ(testing::read_text(dir.path() / "Kit/Presets/soft.preset"), "preset\n");
            std::string const loop = testing::read_text(dir.path() / "Kit/loop.bin");
            ASSERT_EQ(loop.size(), 68000u);
            EXPECT_TRUE(loop.substr(0, 34000) == loop.substr(34000));
        }
    }

    TEST(RealToolArchives, archives_other_readers_take_despite_odd_end_records_extract_intact)
    {
        // A stub before the archive with its offsets left as they were, the same
        // with offsets adjusted, and ZIP64 archives whose traditional end record
        // holds saturated or mixed disk numbers: zipfile, bsdtar and 7z read all four.
        for (char const* name : { "infozip-sfx-stub.zip", "infozip-sfx-stub-adjusted.zip",
                 "infozip-zip64-disks-saturated.zip", "infozip-zip64-disks-mixed.zip" }) {
            SCOPED_TRACE(name);
            testing::TempFolder dir;
            testing::RecordingProgress progress;
            auto result = extract_zip(fixture(name), dir.str(), "Kit.zip", progress.callback());
            ASSERT_TRUE(result) << result.error().message;
            EXPECT_EQ(progress.reports(), testing::RecordingProgress::first(4, 4));
            EXPECT_EQ(testing::read_text(dir.path() / "Kit/readme.txt"), "Kit One\nDrums and loops.\n");
            EXPECT_EQ(testing::read_text(dir.path() / "Kit/Presets/soft.preset"), "preset\n");
        }
    }

    TEST(RealToolArchives, password_protected_archives_are_refused_by_name)
    {
        for (char const* name : { "infozip-encrypted.zip", "7z-aes.zip" }) {
            SCOPED_TRACE(name);
            testing::TempFolder dir;
            testing::RecordingProgress progress;
            auto result = extract_zip(fixture(name), dir.str(), "Kit.zip", progress.callback());
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message,
                "cannot open entry \"Kit/readme.txt\": it is encrypted and no password was given");
        }
    }

}
}
