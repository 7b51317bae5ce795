/*
 * Runs whole download jobs against a loopback server and cancels them during the look-up, the
 * archive transfer or the unpacking. For the first two, a server handler signals that the request
 * has arrived and then stalls, while the test thread waits for that signal before it asks for the
 * stop. For unpacking, the event sink itself asks for the stop after a chosen number of events.
 * After each cancel the install folder must hold just the files that were there before, and the
 * library no product.
 */
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "loopback_server.hpp"
#include "ranged_body.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <future>
#include <gtest/gtest.h>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::RecordingSink;
    using testing::started_context;
    using testing::TempFolder;
    namespace fs = std::filesystem;

    // Records events and asks the job to stop once `stop_at` extraction
    // events have arrived.
    class StoppingSink final : public EventSink {
    public:
        // Copies of a stop_source share one stop state, so the copy kept here stops the job that
        // was given a token from the caller's source.
        StoppingSink(std::stop_source stop, std::size_t stop_at)
            : m_stop(std::move(stop))
            , m_stop_at(stop_at)
        {
        }
        void emit(std::string const& name, nlohmann::json payload) override
        {
            // The count moves only for unzip events, since && leaves the increment out otherwise.
            // Comparing with == makes the request once. The stop is requested while the job is
            // still inside emit, so the job can see it as soon as this call returns.
            if (name == "download-progress" && payload.at("statusMessage") == "Unzipping..."
                && ++m_unzipped == m_stop_at)
                m_stop.request_stop();
            m_events.emit(name, std::move(payload));
        }
        RecordingSink m_events;

    private:
        std::stop_source m_stop;
        std::size_t m_stop_at;
        std::size_t m_unzipped { 0 };
    };

    class CancelTest : public ::testing::Test {
    protected:
        // Handlers may still wait at the gate for up to ten minutes. This body runs before the
        // members are destroyed, so the handlers are let go before the server is torn down.
        ~CancelTest() override { m_gate.open(); }

        void SetUp() override
        {
            // The order of entries matters to the extraction test: two folders, then kick.wav as
            // the third entry, notes.txt as the fourth and snare.wav as the fifth.
            zip_writer::ZipWriter writer;
            writer.add_folder("Deep Kit/");
            writer.add_folder("Deep Kit/Samples/");
            writer.add_file("Deep Kit/Samples/kick.wav", std::string(300000, 'k'));
            writer.add_file("Deep Kit/notes.txt", std::string("new notes"));
            writer.add_file("Deep Kit/Samples/snare.wav", std::string(200000, 's'));
            m_archive = std::make_shared<std::vector<std::uint8_t> const>(writer.finish_to_bytes());
            m_server.bind();
            m_server.server().Get(
                "/api/download", [this](httplib::Request const& request, httplib::Response& response) {
                    // Signals first and then gives no answer until the gate opens, so the job is
                    // surely in its look-up when the test cancels.
                    if (request.get_param_value("code") == "HOLD-LOOKUP") {
                        reached();
                        m_gate.wait(std::chrono::minutes(10));
                        return;
                    }
                    std::string const path
                        = request.get_param_value("code") == "HOLD-ARCHIVE" ? "/held.zip" : "/kit.zip";
                    nlohmann::json record
                        = { { "message", "ok" }, { "url", m_server.url(path) }, { "file_name", "Deep Kit.zip" },
                              { "product_name", "Deep Kit" }, { "product_key", "deep-kit" }, { "download_count", 1 },
                              { "tag", "sdk" }, { "specs", "" }, { "description", "" }, { "release_date", "" } };
                    response.set_content(record.dump(), "application/json");
                });
            // Whole bodies only: the product folder below is there already, and
            // with Range the job would adopt it instead of unpacking the archive.
            m_server.server().Get("/kit.zip", [this](httplib::Request const& request, httplib::Response& response) {
                vendor_sim::serve_ranged(
                    request, response, { m_archive, "\"v1\"", "" }, vendor_sim::RangeSupport::Ignored, {}, m_gate);
            });
            m_server.server().Get("/held.zip", [this](httplib::Request const& request, httplib::Response& response) {
                // The signal goes out before any of the body is served, so the cancel may land
                // before or during the transfer.
                reached();
                vendor_sim::serve_ranged(request, response, { m_archive, "\"v1\"", "" },
                    vendor_sim::RangeSupport::Honoured,
                    { vendor_sim::Interruption::Kind::Stall, 100000, std::chrono::minutes(10) }, m_gate);
            });
            m_server.start();
            // Everything already in the install folder must survive a cancel.
            fs::create_directories(m_install / "Deep Kit");
            // mine.txt is not in the archive, while notes.txt is also an archive entry and may be
            // overwritten. The two cover both kinds of earlier file inside the product folder.
            std::ofstream(m_install / "earlier.txt") << "earlier";
            std::ofstream(m_install / "Deep Kit" / "mine.txt") << "mine";
            std::ofstream(m_install / "Deep Kit" / "notes.txt") << "old notes";
        }

        void reached()
        {
            std::lock_guard lock(m_mutex);
            m_reached = true;
            m_changed.notify_all();
        }

        // The flag is set and read under the mutex, so a request that arrives before this wait
        // begins is not missed.
        void wait_until_reached()
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_reached; });
        }

        Result<void> run(std::string const& code, EventSink& events, std::stop_token stop)
        {
            DownloadParams const params { code, "dl-c", m_install.string() };
            return run_download_job(
                params, { m_server.url("/api/download") }, m_context, m_unfinished, events, std::move(stop));
        }

        // Checks the sink, the library as stored on disk and the install folder. The content of
        // notes.txt is left to the callers, because it depends on how far the job got.
        void expect_nothing_kept(RecordingSink const& events)
        {
            EXPECT_TRUE(events.payloads("done_adding_product").empty());
            Result<RuntimeSetting> library = RuntimeSetting::load_config(AppFolder(m_app.path()));
            ASSERT_TRUE(library);
            EXPECT_TRUE(library->product_library.empty());
            std::vector<std::string> left;
            for (auto const& entry : fs::recursive_directory_iterator(m_install))
                left.push_back(fs::relative(entry.path(), m_install).string());
            // Directory iteration has no set order, so the names are sorted before the comparison.
            std::sort(left.begin(), left.end());
            // "Deep Kit" was there before the job and stays, while "Deep Kit/Samples", which the
            // job would create, must be gone.
            EXPECT_EQ(left,
                (std::vector<std::string> { "Deep Kit", "Deep Kit/mine.txt", "Deep Kit/notes.txt", "earlier.txt" }));
            EXPECT_EQ(read_file(m_install / "earlier.txt"), "earlier");
            EXPECT_EQ(read_file(m_install / "Deep Kit" / "mine.txt"), "mine");
        }

        // Members are initialised in this order, and the install path, the context and the
        // unfinished list are all built from m_app's path, so it has to come first.
        TempFolder m_app;
        fs::path m_install { m_app.path() / "install" };
        InstallerContext m_context { started_context(m_app.path()) };
        UnfinishedDownloads m_unfinished { m_app.path() / UnfinishedDownloads::file_name };
        testing::LoopbackServer m_server;
        vendor_sim::StallGate m_gate;
        std::shared_ptr<std::vector<std::uint8_t> const> m_archive;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        bool m_reached { false };
    };

    TEST_F(CancelTest, a_cancel_while_looking_up_or_downloading_ends_the_job_with_nothing_kept)
    {
        for (std::string const code : { "HOLD-LOOKUP", "HOLD-ARCHIVE" }) {
            SCOPED_TRACE(code);
            // Without the reset, the second pass would take the first pass's signal for its own
            // and could cancel before its request arrives.
            m_reached = false;
            RecordingSink events;
            std::stop_source stop;
            // The job runs on its own thread because this one has to wait for the request and then
            // cancel.
            auto job = std::async(std::launch::async, [&] { return run(code, events, stop.get_token()); });
            wait_until_reached();
            stop.request_stop();
            // The gate is still closed here, so the job has to end through the cancel and not
            // because the server answered.
            Result<void> result = job.get();
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "Download cancelled");
            expect_nothing_kept(events);
            EXPECT_EQ(read_file(m_install / "Deep Kit" / "notes.txt"), "old notes");
        }
    }

    TEST_F(CancelTest, a_cancel_during_extraction_stops_before_the_next_entry_and_removes_what_the_job_created)
    {
        // Stops at the first folder, at kick.wav and at the last entry. The fifth event is also
        // the final one, and a stop requested there must still cancel the job instead of letting
        // it finish.
        for (std::size_t stop_at : { 1u, 3u, 5u }) {
            SCOPED_TRACE(stop_at);
            std::stop_source stop;
            StoppingSink events(stop, stop_at);
            // No second thread is needed, since the sink asks for the stop from within the job.
            Result<void> result = run("GOOD", events, stop.get_token());
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "Download cancelled");
            expect_nothing_kept(events.m_events);
            // A file the job overwrote keeps what the job wrote into it.
            if (stop_at >= 4) {
                // Only the pass with 5 gets here. By its fifth event the fourth entry, notes.txt,
                // has replaced the old text.
                EXPECT_EQ(read_file(m_install / "Deep Kit" / "notes.txt"), "new notes");
            }
        }
    }

}
}
