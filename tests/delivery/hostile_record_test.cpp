/*
 * Runs real download jobs against a loopback service whose record carries a file name chosen by
 * the test, and checks that a name which is really a path is refused while a plain one installs.
 * SetUp registers two routes, one for the record and one for a valid archive, so the file name is
 * the only thing that varies. Each test sets the name through run_with, then compares the job's
 * result with what reached the server and the disk. The routes run on server threads, so the name
 * is guarded by a mutex and the request count is atomic.
 */
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "loopback_server.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::RecordingSink;
    using testing::started_context;
    using testing::TempFolder;

    namespace fs = std::filesystem;

    std::set<std::string> everything_below(fs::path const& folder)
    {
        // Directory iteration has no fixed order; a set lets two snapshots be compared directly.
        // It holds paths only, so a file rewritten in place would not show up here.
        std::set<std::string> found;
        for (auto const& entry : fs::recursive_directory_iterator(folder))
            found.insert(fs::relative(entry.path(), folder).string());
        return found;
    }

    // A delivery service whose record names the archive with whatever
    // `file_name` the test sets; the archive itself is a valid product.
    class HostileRecordTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            zip_writer::ZipWriter writer;
            writer.add_folder("outside/");
            writer.add_file("outside/CoverImage.jpg", "jpeg");
            m_archive = writer.finish_to_bytes();
            m_server.bind();
            m_server.server().Get("/api/download", [this](httplib::Request const&, httplib::Response& response) {
                // Pairs with the lock in run_with: the name is written on the test's thread and
                // read here on a server thread.
                std::lock_guard guard(m_mutex);
                nlohmann::json const record
                    = { { "message", "ok" }, { "url", m_server.url("/kit.zip") }, { "file_name", m_file_name },
                          { "product_name", "Kit" }, { "product_key", "kit" }, { "download_count", 1 },
                          { "tag", "sdk" }, { "specs", "" }, { "description", "" }, { "release_date", "" } };
                response.set_content(record.dump(), "application/json");
            });
            m_server.server().Get("/kit.zip", [this](httplib::Request const&, httplib::Response& response) {
                ++m_archive_requests;
                response.set_content(
                    reinterpret_cast<char const*>(m_archive.data()), m_archive.size(), "application/zip");
            });
            m_server.start();
            // Created before a test takes its snapshot, so the folder itself never counts as
            // something the job wrote.
            fs::create_directories(m_install);
        }

        Result<void> run_with(std::string const& file_name, EventSink& events)
        {
            {
                // The lock must be released before the job starts. The job waits for the record,
                // and the route that builds it takes the same mutex, so holding it across the call
                // would deadlock.
                std::lock_guard guard(m_mutex);
                m_file_name = file_name;
            }
            DownloadParams const params { "CODE", "dl-1", m_install.string() };
            return run_download_job(params, { m_server.url("/api/download") }, m_context, m_unfinished, events);
        }

        // Declared first because the install path, the context and the unfinished downloads below
        // are all initialised from its path.
        TempFolder m_app;
        fs::path m_install { m_app.path() / "install" / "chosen" };
        InstallerContext m_context { started_context(m_app.path()) };
        UnfinishedDownloads m_unfinished { m_app.path() / UnfinishedDownloads::file_name };
        testing::LoopbackServer m_server;
        std::vector<std::uint8_t> m_archive;
        std::mutex m_mutex;
        std::string m_file_name;
        std::atomic<int> m_archive_requests { 0 };
    };

    TEST_F(HostileRecordTest, a_file_name_that_is_a_path_fails_the_job_before_anything_is_fetched_or_written)
    {
        std::set<std::string> const before = everything_below(m_app.path());
        std::string const library_before = read_file(m_app.path() / "config.json");
        // The first two names lead to the same place, install/outside.zip, one level above the
        // chosen folder. "...zip" without its ".zip" leaves "..", and ".zip" leaves nothing. The
        // last needs its explicit length of 12 (7 + 1 + 4), since a plain literal would end at the
        // null byte as "outside".
        std::vector<std::string> const file_names { "../outside.zip",
            (m_app.path() / "install" / "outside.zip").string(), "", ".zip", "..", "...zip",
            std::string("outside\0.zip", 12) };
        for (std::string const& file_name : file_names) {
            SCOPED_TRACE(file_name);
            RecordingSink sink;
            Result<void> job = run_with(file_name, sink);
            ASSERT_FALSE(job);
            // Searching backwards from position 0 can only match at the very start, so this is a
            // prefix check that leaves the rest of the message open.
            EXPECT_EQ(job.error().message.rfind("invalid value for `file_name`: ", 0), 0u) << job.error().message;
            EXPECT_TRUE(sink.events().empty());
        }
        EXPECT_EQ(m_archive_requests.load(), 0);
        EXPECT_EQ(everything_below(m_app.path()), before);
        // The path snapshot cannot see a changed file, so the library's content is compared
        // separately.
        EXPECT_EQ(read_file(m_app.path() / "config.json"), library_before);
    }

    TEST_F(HostileRecordTest, a_plain_file_name_still_installs_inside_the_chosen_folder)
    {
        RecordingSink sink;
        Result<void> job = run_with("outside.zip", sink);
        ASSERT_TRUE(job) << job.error().message;
        EXPECT_EQ(read_file(m_install / "outside" / "CoverImage.jpg"), "jpeg");
        // One look at the archive's tail before its body, then the body.
        EXPECT_EQ(m_archive_requests.load(), 2);
    }

}
}
