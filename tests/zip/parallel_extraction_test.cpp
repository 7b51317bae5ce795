#include "lib/zip/extract_zip.hpp"
#include "support.hpp"
#include "zip_writer.hpp"

#include <gtest/gtest.h>
#include <map>

// Extraction writes file entries on several threads at once. These archives
// have enough entries, and entries slow enough, that the threads finish out
// of order; what the caller sees must still be what one thread walking the
// archive in order would give.

namespace orvane {
namespace {

    namespace fs = std::filesystem;
    using namespace zip_writer;
    using testing::read_text;
    using testing::RecordingProgress;
    using testing::TempFolder;

    constexpr Method every_method[]
        = { Method::stored, Method::deflate, Method::deflate64, Method::bzip2, Method::lzma, Method::zstd, Method::xz };

    // Large enough that its writes go to a second thread and that it is still
    // being decoded while many small entries behind it finish.
    constexpr std::size_t large = 5 << 20;

    // An archive and the content every file entry should leave on disk.
    struct Built {
        std::vector<std::uint8_t> bytes;
        std::size_t count { 0 };
        std::map<std::string, std::string> files;
    };

    class Builder {
    public:
        void folder(std::string const& name)
        {
            m_writer.add_folder(name);
            ++m_built.count;
        }
        void file(std::string const& name, std::string content, EntryOptions const& options = {})
        {
            m_writer.add_file(name, content, options);
            m_built.files[name] = std::move(content);
            ++m_built.count;
        }
        Built finish()
        {
            m_built.bytes = m_writer.finish_to_bytes();
            return std::move(m_built);
        }

    private:
        ZipWriter m_writer;
        Built m_built;
    };

    // Folders of small files in every method, with a few large entries among
    // them.
    Built many_entries()
    {
        Builder archive;
        archive.folder("Kit/");
        for (int folder = 0; folder < 20; ++folder) {
            std::string const dir = "Kit/Set" + std::to_string(folder) + "/";
            archive.folder(dir);
            if (folder % 7 == 0)
                archive.file(dir + "long.wav", testing::sample_text(large + static_cast<std::size_t>(folder)),
                    { .method = folder % 2 ? Method::deflate : Method::stored });
            for (int file = 0; file < 60; ++file) {
                std::size_t const size = static_cast<std::size_t>((folder * 60 + file) * 7919 % 20000);
                archive.file(dir + "hit" + std::to_string(file) + ".wav",
                    file % 5 ? testing::sample_text(size) : testing::noise(size),
                    { .method = every_method[static_cast<std::size_t>(file) % std::size(every_method)] });
            }
        }
        return archive.finish();
    }

    TEST(ParallelExtraction, reports_every_entry_once_in_archive_order_and_writes_every_file)
    {
        Built const built = many_entries();
        TempFolder dir;
        RecordingProgress progress;
        auto result = extract_zip(built.bytes, dir.str(), "Kit.zip", progress.callback());
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(progress.reports(), RecordingProgress::first(built.count, built.count));
        EXPECT_TRUE(progress.all_from_the_calling_thread());
        for (auto const& [name, content] : built.files)
            EXPECT_TRUE(read_text(dir.path() / name) == content) << name;
    }

    struct FailureCase {
        char const* label;
        // Entries before the first failing one; every one of them is written and reported.
        std::size_t good_before;
        // Of them, the files named Kit/a0, Kit/a1, ...
        std::size_t a_files;
        std::string expected;
    };

    TEST(ParallelExtraction, the_reply_is_the_first_failure_in_archive_order)
    {
        std::string const big = testing::sample_text(large);
        std::vector<std::pair<FailureCase, Built>> cases;
        {
            // The first damaged entry is large and fails only at its end; the
            // second fails at once, usually long before the first.
            Builder archive;
            archive.folder("Kit/");
            for (int i = 0; i < 40; ++i)
                archive.file("Kit/a" + std::to_string(i), testing::sample_text(3000 + static_cast<std::size_t>(i)));
            archive.file("Kit/slow.wav", big, { .method = Method::deflate, .crc = 1 });
            archive.file("Kit/locked.wav", "x", { .extra_flags = 0x1 });
            for (int i = 0; i < 400; ++i)
                archive.file("Kit/b" + std::to_string(i), "after");
            cases.push_back({ { "a slow damaged entry before a quick one", 41, 40,
                                  "damaged entry \"Kit/slow.wav\": CRC-32 mismatch" },
                archive.finish() });
        }
        {
            Builder archive;
            archive.folder("Kit/");
            for (int i = 0; i < 300; ++i)
                archive.file("Kit/a" + std::to_string(i), testing::sample_text(static_cast<std::size_t>(i) * 37),
                    { .method = every_method[static_cast<std::size_t>(i) % std::size(every_method)] });
            archive.file("Kit/bad.wav", testing::sample_text(20000), { .method = Method::zstd, .crc = 7 });
            archive.file("Kit/worse.wav", testing::sample_text(20000), { .method = Method::xz, .truncate = 100 });
            for (int i = 0; i < 400; ++i)
                archive.file("Kit/b" + std::to_string(i), "after");
            cases.push_back(
                { { "many entries then two damaged ones", 301, 300, "damaged entry \"Kit/bad.wav\": CRC-32 mismatch" },
                    archive.finish() });
        }
        {
            // The folder is created by the walk itself while the files before
            // it may still be queued.
            Builder archive;
            archive.folder("Kit/");
            archive.file("Kit/blocker", "a file where a folder should go");
            for (int i = 0; i < 200; ++i)
                archive.file("Kit/a" + std::to_string(i), testing::sample_text(5000));
            archive.folder("Kit/blocker/sub/");
            for (int i = 0; i < 400; ++i)
                archive.file("Kit/b" + std::to_string(i), "after");
            cases.push_back({ { "a folder that cannot be created", 202, 200, "Not a directory" }, archive.finish() });
        }
        for (auto const& [c, built] : cases) {
            SCOPED_TRACE(c.label);
            TempFolder dir;
            RecordingProgress progress;
            auto result = extract_zip(built.bytes, dir.str(), "Kit.zip", progress.callback());
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, c.expected);
            EXPECT_EQ(progress.reports(), RecordingProgress::first(c.good_before, built.count));
            for (std::size_t i = 0; i < c.a_files; ++i) {
                std::string const name = "Kit/a" + std::to_string(i);
                EXPECT_TRUE(read_text(dir.path() / name) == built.files.at(name)) << name;
            }
            // Only entries close behind the failure may have started; the end
            // of the archive is never reached.
            EXPECT_FALSE(fs::exists(dir.path() / "Kit/b399"));
        }
    }

    struct ConflictCase {
        char const* label;
        std::vector<FileSpec> entries;
        std::string expected_error; // empty: succeeds
        char const* checked_file;
        std::string expected_content;
    };

    TEST(ParallelExtraction, entries_that_touch_the_same_path_keep_the_outcome_of_archive_order)
    {
        std::string const big = testing::sample_text(large);
        std::vector<ConflictCase> cases;
        {
            // Large and small copies alternate, so a small one would finish
            // first if the two ran side by side.
            std::vector<FileSpec> entries { { "Kit/", "" } };
            for (int i = 0; i < 8; ++i)
                entries.push_back({ "Kit/same.wav", i % 2 ? std::to_string(i) : big + std::to_string(i) });
            cases.push_back({ "the same name many times: the last one wins", entries, "", "Kit/same.wav", "7" });
        }
        cases.push_back({ "a file below a file written just before",
            { { "Kit/", "" }, { "Kit/a", big }, { "Kit/a/b", "below" } }, "Not a directory", "Kit/a", big });
        cases.push_back({ "a folder created after a file that needed it",
            { { "Kit/x/y", big }, { "Kit/x/", "" }, { "Kit/x/z", "z" } }, "No such file or directory", nullptr, "" });
        cases.push_back({ "a folder where a file was just written",
            { { "Kit/", "" }, { "Kit/a", big }, { "Kit/a/", "" } }, "File exists", "Kit/a", big });
        cases.push_back({ "one file named with extra dots and slashes",
            { { "Kit/", "" }, { "Kit/Mix.wav", big }, { "Kit/./Mix.wav", "short" }, { "Kit//Mix.wav", "last" } }, "",
            "Kit/Mix.wav", "last" });
        for (auto const& c : cases) {
            SCOPED_TRACE(c.label);
            TempFolder dir;
            RecordingProgress progress;
            auto result = extract_zip(build_zip(c.entries), dir.str(), "Kit.zip", progress.callback());
            if (c.expected_error.empty()) {
                ASSERT_TRUE(result) << result.error().message;
            } else {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().message, c.expected_error);
            }
            if (c.checked_file)
                EXPECT_TRUE(read_text(dir.path() / c.checked_file) == c.expected_content);
            else
                EXPECT_FALSE(fs::exists(dir.path() / "Kit"));
        }
    }

}
}
