/*
 * Runs extract_zip() on archives built in memory and checks the returned path or error text, the
 * progress reports and the files left on disk. Most tests go through extract(), which installs
 * into a temporary folder and names the archive "Kit.zip" unless told otherwise. The product
 * folder in the result comes from that name, while the folders on disk come from the archive's own
 * entries. A RecordingProgress collects the reports through its callback, so a failing run also
 * shows how far it got.
 */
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
    using testing::RecordingProgress;
    using testing::TempFolder;

    // The archive's bytes are taken by value and moved on, so extract_zip() receives the buffer
    // itself and each call needs a freshly built one.
    Result<std::string> extract(std::vector<std::uint8_t> archive, TempFolder const& dir, RecordingProgress& progress,
        std::string const& file_name = "Kit.zip")
    {
        return extract_zip(std::move(archive), dir.str(), file_name, progress.callback());
    }

    TEST(ExtractZip, reports_each_entry_once_in_archive_order_on_the_calling_thread)
    {
        TempFolder dir;
        RecordingProgress progress;
        auto result
            = extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "aaa" }, { "Kit/b.wav", "bbbb" } }), dir, progress);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, (dir.path() / "Kit").string());
        // Folder entries count like files, so "Kit/" is the first of the three reports.
        EXPECT_EQ(progress.reports(), RecordingProgress::first(3, 3));
        EXPECT_TRUE(progress.all_from_the_calling_thread());
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "aaa");
        EXPECT_EQ(read_text(dir.path() / "Kit/b.wav"), "bbbb");
    }

    TEST(ExtractZip, an_empty_archive_sends_nothing_and_still_returns_the_product_folder)
    {
        TempFolder dir;
        RecordingProgress progress;
        auto result = extract(build_zip({}), dir, progress, "Kit.zip");
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, (dir.path() / "Kit").string());
        EXPECT_TRUE(progress.reports().empty());
        // The returned path is worked out from the file name and says nothing about the disk: with
        // no entry to create it, the folder does not exist.
        EXPECT_FALSE(fs::exists(dir.path() / "Kit"));
    }

    TEST(ExtractZip, every_zip_text_is_removed_from_entry_and_product_names)
    {
        TempFolder dir;
        RecordingProgress progress;
        // The text is removed wherever it stands, not just at the end: "notes.zipped.txt" becomes
        // "notesped.txt", and the archive name "Kit.zip.zip" loses both copies and becomes "Kit".
        auto result = extract(build_zip({ { "Kit.zip/", "" }, { "Kit.zip/a.wav", "A" },
                                  { "Kit.zip/notes.zipped.txt", "N" }, { "Kit.zip/Upper.ZIP", "U" } }),
            dir, progress, "Kit.zip.zip");
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(*result, (dir.path() / "Kit").string());
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "A");
        EXPECT_EQ(read_text(dir.path() / "Kit/notesped.txt"), "N");
        EXPECT_EQ(read_text(dir.path() / "Kit/Upper.ZIP"), "U") << "the removal is case-sensitive";
    }

    TEST(ExtractZip, a_file_whose_folder_is_missing_fails_with_the_system_text)
    {
        TempFolder dir;
        RecordingProgress progress;
        // A file entry does not create its parent folder, so the order in the archive matters.
        // Here the file comes before "Kit/" and fails as the very first entry, hence no report at
        // all.
        auto result = extract(build_zip({ { "Kit/a.wav", "A" }, { "Kit/", "" } }), dir, progress);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "No such file or directory");
        EXPECT_TRUE(progress.reports().empty());

        // The same entries with the folder first succeed.
        TempFolder again;
        ASSERT_TRUE(extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "A" } }), again, progress));
        EXPECT_EQ(read_text(again.path() / "Kit/a.wav"), "A");
    }

    TEST(ExtractZip, folder_entries_create_missing_parents_and_accept_existing_folders)
    {
        TempFolder dir;
        RecordingProgress progress;
        fs::create_directories(dir.path() / "Kit");
        // "Kit/" is already on disk and must be accepted. "Kit/deep/" has no entry of its own, so
        // the folder entry "Kit/deep/er/" has to create it on the way.
        auto result = extract(
            build_zip({ { "Kit/", "" }, { "Kit/deep/er/", "" }, { "Kit/deep/er/x", "X" }, { "Kit\\Win\\", "" } }), dir,
            progress);
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_TRUE(fs::is_directory(dir.path() / "Kit/deep/er"));
        EXPECT_EQ(read_text(dir.path() / "Kit/deep/er/x"), "X");
        // A backslash ends a folder name but is no separator on this system.
        EXPECT_TRUE(fs::is_directory(dir.path() / "Kit\\Win\\"));
        EXPECT_EQ(progress.reports(), RecordingProgress::first(4, 4));
    }

    TEST(ExtractZip, names_that_leave_the_install_folder_write_nothing_but_still_report)
    {
        TempFolder root;
        // The install folder sits one level down, so anything escaping through a single ".." lands
        // in the temporary root, where the checks below can see it.
        fs::create_directories(root.path() / "install");
        TempFolder const& dir = root;
        RecordingProgress progress;
        std::string const install = (dir.path() / "install").string();
        auto result
            = extract_zip(build_zip({ { "../x", "escaped" }, { "/abs", "absolute" }, { "a/../../y", "escaped" },
                              { "Kit/", "" }, { "Kit/..", "dots" }, { "..zip/z", "kept" }, { "Kit/ok", "fine" } }),
                install, "Kit.zip", progress.callback());
        ASSERT_TRUE(result) << result.error().message;
        // Skipped entries are reported too, so progress still reaches 7 of 7 and the call as a
        // whole succeeds.
        EXPECT_EQ(progress.reports(), RecordingProgress::first(7, 7));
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
        RecordingProgress progress;
        fs::create_directories(dir.path() / "Kit");
        // The old text is longer than the new one, so a file opened without being truncated would
        // keep the old tail and fail the comparison.
        testing::write_text(dir.path() / "Kit/a.wav", "an older and much longer copy of a.wav");
        testing::write_text(dir.path() / "Kit/mine.txt", "user notes");
        ASSERT_TRUE(extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "new" } }), dir, progress));
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "new");
        EXPECT_EQ(read_text(dir.path() / "Kit/mine.txt"), "user notes");
    }

    TEST(ExtractZip, files_and_folders_get_default_permissions_not_the_archives)
    {
        TempFolder dir;
        RecordingProgress progress;
        // With a mask of 022 the defaults come out as 0777 less 022 = 0755 for folders and 0666
        // less 022 = 0644 for files. The mask belongs to the whole process, so it is restored
        // before the first ASSERT, which could leave the test early.
        mode_t const mask = ::umask(022);
        auto result = extract(build_zip({ { "Kit/", "" }, { "Kit/tool", "#!/bin/sh" } }), dir, progress);
        ::umask(mask);
        ASSERT_TRUE(result);
        EXPECT_EQ(fs::status(dir.path() / "Kit").permissions(), fs::perms(0755));
        EXPECT_EQ(fs::status(dir.path() / "Kit/tool").permissions(), fs::perms(0644));
        // symlink_status does not follow links, so a link pointing at a regular file would fail
        // here.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / "Kit/tool")));
    }

    TEST(ExtractZip, a_web_page_instead_of_an_archive_fails_with_the_readers_description)
    {
        TempFolder dir;
        RecordingProgress progress;
        std::string const page = "<!DOCTYPE html><html><body><h1>404 Not Found</h1></body></html>";
        // The bytes are refused when the archive is opened, before any entry is handled, so no
        // progress is reported.
        auto result = extract({ page.begin(), page.end() }, dir, progress);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "invalid Zip archive: end of central directory not found");
        EXPECT_TRUE(progress.reports().empty());
    }

    TEST(ExtractZip, fails_with_the_first_damaged_entry_and_keeps_what_was_written)
    {
        TempFolder dir;
        RecordingProgress progress;
        auto result
            = extract(build_zip({ { "Kit/", "" }, { "Kit/a.wav", "good" },
                          { "Kit/b.wav", "bad", { .method = Method::deflate, .crc = 1 } }, { "Kit/c.wav", "after" } }),
                dir, progress);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "damaged entry \"Kit/b.wav\": CRC-32 mismatch");
        // Only "Kit/" and "Kit/a.wav" are reported. Even if another thread has already written
        // "Kit/c.wav", it is not reported, because reports stop at the first failure in archive
        // order.
        EXPECT_EQ(progress.reports(), RecordingProgress::first(2, 4));
        EXPECT_EQ(read_text(dir.path() / "Kit/a.wav"), "good");
        // Another thread may have taken the entry after the damaged one before
        // the damage showed; if so, it finished its file rather than leave half.
        if (fs::exists(dir.path() / "Kit/c.wav")) {
            EXPECT_EQ(read_text(dir.path() / "Kit/c.wav"), "after");
        }
    }

    TEST(ExtractZip, an_entry_that_cannot_be_opened_fails_before_its_file_is_created)
    {
        using namespace std::string_literals;
        struct Case {
            char const* label;
            std::vector<FileSpec> entries;
            std::string expected;
            // Written before the failing entry, which writes nothing.
            std::size_t written;
            char const* not_created;
        };
        // The s suffix keeps the whole name; a plain literal turned into a string would end at the
        // NUL, and the two names would be the same before the archive was even built. The error
        // message shows the NUL as a visible \0.
        Case const cases[] = {
            { "an encrypted entry", { { "Kit/", "" }, { "Kit/secret.wav", "x", { .extra_flags = 0x1 } } },
                "cannot open entry \"Kit/secret.wav\": it is encrypted and no password was given", 1,
                "Kit/secret.wav" },
            // Cut at the NUL, both names would write "Kit/f", from two threads.
            { "names that differ only after a NUL",
                { { "Kit/", "" }, { "Kit/ok.wav", "ok" }, { "Kit/f\0a"s, "first" }, { "Kit/f\0b"s, "second" } },
                "invalid Zip archive: entry \"Kit/f\\0a\" has a NUL byte in its name", 2, "Kit/f" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            // Each case gets its own folder, so a file left by an earlier case cannot upset the
            // check that nothing was created.
            TempFolder dir;
            RecordingProgress progress;
            auto result = extract(build_zip(c.entries), dir, progress);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.expected);
            EXPECT_EQ(progress.reports(), RecordingProgress::first(c.written, c.entries.size()));
            EXPECT_FALSE(fs::exists(dir.path() / c.not_created));
        }
    }

    TEST(ExtractZip, a_folder_that_cannot_be_created_fails_with_the_system_text)
    {
        TempFolder dir;
        RecordingProgress progress;
        // An existing folder of this name would be accepted, but a plain file in its place is not,
        // and the call fails with the system's text for that.
        testing::write_text(dir.path() / "Kit", "a file where the folder should go");
        auto result = extract(build_zip({ { "Kit/", "" } }), dir, progress);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "File exists");
    }

}
}
