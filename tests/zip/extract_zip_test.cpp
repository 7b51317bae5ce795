#include "lib/zip/extract_zip.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

    namespace fs = std::filesystem;
    using namespace zip_writer;
    using testing::read_text;
    using testing::RecordingSink;
    using testing::TempFolder;

    Result<std::string> extract(std::vector<std::uint8_t> archive, TempFolder const& dir, RecordingSink& events,
        std::string const& file_name = "Kit.zip")
    {
        return extract_zip(std::move(archive), dir.str(), file_name, "Kit One", "id-1", "sdk", events);
    }

    std::vector<double> progress_of(RecordingSink const& events)
    {
        std::vector<double> progress;
        for (auto const& event : events.events())
            progress.push_back(event.payload.at("progress").get<double>());
        return progress;
    }

    TEST(ExtractZip, sends_one_unzipping_event_per_entry_from_85_towards_100)
    {
        TempFolder dir;
        RecordingSink events;
        auto result
            = extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "aaa" }, { "Kit/b.wav", "bbbb" } }), dir, events);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, (dir.path() / "Kit").string());
        EXPECT_EQ(progress_of(events), (std::vector<double> { 85, 90, 95 }));
        for (auto const& event : events.events()) {
            EXPECT_EQ(event.name, "download-progress");
            nlohmann::json expected = event.payload;
            expected["progress"] = 0;
            // Exactly these members: no size in the extraction phase.
            EXPECT_EQ(expected,
                (nlohmann::json {
                    { "id", "id-1" },
                    { "product_name", "Kit One" },
                    { "progress", 0 },
                    { "tag", "sdk" },
                    { "status", 200 },
                    { "statusMessage", "Unzipping..." },
                }));
        }
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "aaa");
        EXPECT_EQ(read_text(dir.path() / "Kit/b.wav"), "bbbb");
    }

    TEST(ExtractZip, progress_is_fractional_for_uneven_counts)
    {
        TempFolder dir;
        RecordingSink events;
        ASSERT_TRUE(extract(build_zip({ { "a", "1" }, { "b", "2" }, { "c", "3" }, { "d", "4" }, { "e", "5" },
                                { "f", "6" }, { "g", "7" } }),
            dir, events));
        auto progress = progress_of(events);
        ASSERT_EQ(progress.size(), 7u);
        EXPECT_DOUBLE_EQ(progress[1], 85 + 15.0 / 7);
        EXPECT_DOUBLE_EQ(progress[6], 85 + 90.0 / 7);
    }

    TEST(ExtractZip, an_empty_archive_sends_nothing_and_still_returns_the_product_folder)
    {
        TempFolder dir;
        RecordingSink events;
        auto result = extract(build_zip({}), dir, events, "Kit.zip");
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, (dir.path() / "Kit").string());
        EXPECT_TRUE(events.events().empty());
        EXPECT_FALSE(fs::exists(dir.path() / "Kit"));
    }

    TEST(ExtractZip, every_zip_text_is_removed_from_entry_and_product_names)
    {
        TempFolder dir;
        RecordingSink events;
        auto result = extract(build_zip({ { "Kit.zip/", "" }, { "Kit.zip/a.wav", "A" },
                                  { "Kit.zip/notes.zipped.txt", "N" }, { "Kit.zip/Upper.ZIP", "U" } }),
            dir, events, "Kit.zip.zip");
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, (dir.path() / "Kit").string());
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "A");
        EXPECT_EQ(read_text(dir.path() / "Kit/notesped.txt"), "N");
        EXPECT_EQ(read_text(dir.path() / "Kit/Upper.ZIP"), "U") << "the removal is case-sensitive";
    }

    TEST(ExtractZip, a_file_whose_folder_is_missing_fails_with_the_system_text)
    {
        TempFolder dir;
        RecordingSink events;
        auto result = extract(build_zip({ { "Kit/a.wav", "A" }, { "Kit/", "" } }), dir, events);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "No such file or directory");
        EXPECT_TRUE(events.events().empty());

        // The same entries with the folder first succeed.
        TempFolder again;
        ASSERT_TRUE(extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "A" } }), again, events));
        EXPECT_EQ(read_text(again.path() / "Kit/a.wav"), "A");
    }

    TEST(ExtractZip, folder_entries_create_missing_parents_and_accept_existing_folders)
    {
        TempFolder dir;
        RecordingSink events;
        fs::create_directories(dir.path() / "Kit");
        auto result = extract(
            build_zip({ { "Kit/", "" }, { "Kit/deep/er/", "" }, { "Kit/deep/er/x", "X" }, { "Kit\\Win\\", "" } }), dir,
            events);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_TRUE(fs::is_directory(dir.path() / "Kit/deep/er"));
        EXPECT_EQ(read_text(dir.path() / "Kit/deep/er/x"), "X");
        // A backslash ends a folder name but is no separator on this system.
        EXPECT_TRUE(fs::is_directory(dir.path() / "Kit\\Win\\"));
        EXPECT_EQ(events.events().size(), 4u);
    }

    TEST(ExtractZip, names_that_leave_the_install_folder_write_nothing_but_still_report)
    {
        TempFolder root;
        fs::create_directories(root.path() / "install");
        TempFolder const& dir = root;
        RecordingSink events;
        std::string const install = (dir.path() / "install").string();
        auto result
            = extract_zip(build_zip({ { "../x", "escaped" }, { "/abs", "absolute" }, { "a/../../y", "escaped" },
                              { "Kit/", "" }, { "Kit/..", "dots" }, { "..zip/z", "kept" }, { "Kit/ok", "fine" } }),
                install, "Kit.zip", "Kit One", "id-1", "sdk", events);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(events.events().size(), 7u);
        EXPECT_FALSE(fs::exists(dir.path() / "x"));
        EXPECT_FALSE(fs::exists(dir.path() / "y"));
        EXPECT_FALSE(fs::exists("/abs"));
        EXPECT_EQ(read_text(dir.path() / "install/Kit/ok"), "fine");
        // "..zip/z" becomes "../z" once ".zip" is removed, so it is skipped too.
        EXPECT_FALSE(fs::exists(dir.path() / "z"));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator {}), 1)
            << "only the install folder itself";
    }

    TEST(ExtractZip, overwrites_named_files_and_leaves_other_files_alone)
    {
        TempFolder dir;
        RecordingSink events;
        fs::create_directories(dir.path() / "Kit");
        testing::write_text(dir.path() / "Kit/a.wav", "an older and much longer copy of a.wav");
        testing::write_text(dir.path() / "Kit/mine.txt", "user notes");
        ASSERT_TRUE(extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "new" } }), dir, events));
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "new");
        EXPECT_EQ(read_text(dir.path() / "Kit/mine.txt"), "user notes");
    }

    TEST(ExtractZip, files_and_folders_get_default_permissions_not_the_archives)
    {
        TempFolder dir;
        RecordingSink events;
        mode_t const mask = ::umask(022);
        auto result = extract(build_zip({ { "Kit/", "" }, { "Kit/tool", "#!/bin/sh" } }), dir, events);
        ::umask(mask);
        ASSERT_TRUE(result);
        EXPECT_EQ(fs::status(dir.path() / "Kit").permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(dir.path() / "Kit/tool").permissions(), fs::perms(0644));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "Kit/tool")));
    }

    TEST(ExtractZip, a_web_page_instead_of_an_archive_fails_with_the_readers_description)
    {
        TempFolder dir;
        RecordingSink events;
        std::string const page = "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>";
        auto result = extract({ page.begin(), page.end() }, dir, events);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "invalid Zip archive: end of central directory not found");
        EXPECT_TRUE(events.events().empty());
    }

    TEST(ExtractZip, stops_at_the_first_damaged_entry_and_keeps_what_was_written)
    {
        TempFolder dir;
        RecordingSink events;
        auto result
            = extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "good" },
                          { "Kit/b.wav", "bad", { .method = Method::deflate, .crc = 1 } }, { "Kit/c.wav", "never" } }),
                dir, events);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "damaged entry \"Kit/b.wav\": CRC-32 mismatch");
        EXPECT_EQ(events.events().size(), 2u);
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "good");
        EXPECT_FALSE(fs::exists(dir.path() / "Kit/c.wav"));
    }

    TEST(ExtractZip, an_entry_that_cannot_be_opened_fails_before_its_file_is_created)
    {
        TempFolder dir;
        RecordingSink events;
        auto result
            = extract(build_zip({ { "Kit/", "" }, { "Kit/secret.wav", "x", { .extra_flags = 0x1 } } }), dir, events);
        ASSERT_FALSE(result);
        EXPECT_EQ(
            result.error().message, "cannot open entry \"Kit/secret.wav\": it is encrypted and no password was given");
        EXPECT_FALSE(fs::exists(dir.path() / "Kit/secret.wav"));
    }

    TEST(ExtractZip, a_folder_that_cannot_be_created_fails_with_the_system_text)
    {
        TempFolder dir;
        RecordingSink events;
        testing::write_text(dir.path() / "Kit", "a file where the folder should go");
        auto result = extract(build_zip({ { "Kit/", "" } }), dir, events);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "File exists");
    }

    TEST(ExtractZip, a_throwing_event_sink_does_not_stop_the_extraction)
    {
        struct ThrowingSink final : EventSink {
            void emit(std::string const&, nlohmann::json) override { throw std::runtime_error("page gone"); }
        } events;
        TempFolder dir;
        auto result = extract_zip(
            build_zip({ { "Kit/", "" }, { "Kit/a", "A" } }), dir.str(), "Kit.zip", "Kit", "id", "sdk", events);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(read_text(dir.path() / "Kit/a"), "A");
    }

}
}
