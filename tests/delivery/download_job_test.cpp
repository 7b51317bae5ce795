/*
 * Runs complete download jobs: look-up, archive transfer, unpacking, record in the library and
 * completion event. The code sent with the look-up selects the scenario, because the server maps
 * it to an error status or to one of several archive paths. Results are checked on the returned
 * value, the events and the library as read back from disk, not only in memory. Two jobs at once
 * are tested with a handler that holds the archive back until the test sets a flag, so the test
 * knows that the first job is in the middle of its download.
 */
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "loopback_server.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::RecordedEvent;
    using testing::RecordingSink;
    using testing::started_context;
    using testing::TempFolder;

    namespace fs = std::filesystem;

    // Remembers, when the completion event arrives, whether the library file
    // already held the product: the page reloads the library on that event.
    class CompletionOrderSink final : public EventSink {
    public:
        explicit CompletionOrderSink(fs::path app_folder)
            : m_app_folder(std::move(app_folder))
        {
        }

        // On completion the library is loaded from disk inside the call, which captures the state
        // at the moment of the event. Looking after the job has returned could not tell whether
        // the record or the event came first.
        void emit(std::string const& name, nlohmann::json payload) override
        {
            if (name == "done_adding_product") {
                Result<RuntimeSetting> on_disk = RuntimeSetting::load_config(AppFolder(m_app_folder));
                // The lock covers only the flag: the file is read before it is taken, and it is
                // released before the event is passed on.
                std::lock_guard guard(m_mutex);
                // A library that cannot be loaded counts as not recorded.
                m_recorded_at_completion = on_disk && on_disk->product_library.count("deep-kit") == 1;
            }
            m_events.emit(name, std::move(payload));
        }

        RecordingSink const& events() const { return m_events; }
        bool recorded_at_completion() const
        {
            std::lock_guard guard(m_mutex);
            return m_recorded_at_completion;
        }

    private:
        fs::path m_app_folder;
        RecordingSink m_events;
        mutable std::mutex m_mutex;
        bool m_recorded_at_completion { false };
    };

    // Builds an archive of five entries with the cover or four without it. One sample is stored
    // uncompressed and the other uses the writer's default options. The cover comes last, so it
    // does not change the order of the others.
    std::vector<std::uint8_t> kit_archive(bool with_cover)
    {
        zip_writer::ZipWriter writer;
        writer.add_folder("Deep Kit/");
        writer.add_folder("Deep Kit/Samples/");
        writer.add_file("Deep Kit/Samples/kick.wav", std::string(300000, 'k'));
        writer.add_file(
            "Deep Kit/Samples/snare.wav", std::string(200000, 's'), { .method = zip_writer::Method::stored });
        if (with_cover)
            writer.add_file("Deep Kit/CoverImage.jpg", std::string(5000, 'j'));
        return writer.finish_to_bytes();
    }

    class DownloadJobTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // The record handler below builds archive addresses with url(), so the server is bound
            // before the routes are set up and started only once they are complete.
            m_server.bind();
            m_archives["/kit.zip"] = kit_archive(true);
            m_archives["/bare.zip"] = kit_archive(false);
            m_server.server().Get(
                "/api/download", [this](httplib::Request const& request, httplib::Response& response) {
                    std::string const code = request.get_param_value("code");
                    // 401 stands for a refused code and 500 for a failing service; the job must
                    // tell the two apart in its texts.
                    if (code == "REFUSED") {
                        response.status = 401;
                        return;
                    }
                    if (code == "BROKEN") {
                        response.status = 500;
                        return;
                    }
                    // A code without a branch of its own, such as "GOOD", gets the full archive.
                    std::string path = "/kit.zip";
                    if (code == "BARE")
                        path = "/bare.zip";
                    else if (code == "GONE")
                        path = "/gone.zip";
                    else if (code == "HELD")
                        path = "/held.zip";
                    nlohmann::json record = { { "message", "ok" }, { "url", m_server.url(path) },
                        { "file_name", "Deep Kit.zip" }, { "product_name", "Deep Kit" }, { "product_key", "deep-kit" },
                        { "download_count", 1 }, { "tag", "sdk" }, { "specs", "24-bit" }, { "description", "Drums" },
                        { "release_date", "2026-01-02" } };
                    response.set_content(record.dump(), "application/json");
                });
            m_server.server().Get("/gone.zip", [](httplib::Request const&, httplib::Response& response) {
                response.status = 404;
                response.set_content("<html><body>Not Found</body></html>", "text/html");
            });
            m_server.server().Get("/held.zip", [this](httplib::Request const&, httplib::Response& response) {
                // Tells the test that the archive request has arrived and then waits, with no time
                // limit, for m_released. A test that uses "HELD" therefore has to set the flag, or
                // its job never ends.
                std::unique_lock lock(m_hold_mutex);
                m_held = true;
                m_hold_changed.notify_all();
                m_hold_changed.wait(lock, [this] { return m_released; });
                auto const& archive = m_archives.at("/kit.zip");
                response.set_content(reinterpret_cast<char const*>(archive.data()), archive.size(), "application/zip");
            });
            for (auto const& [path, bytes] : m_archives) {
                // The capture refers to the vector inside the map, not to a loop variable.
                // Elements of a std::map keep their address, so the reference stays good after the
                // loop as long as the entry is not removed.
                m_server.server().Get(path, [&archive = bytes](httplib::Request const&, httplib::Response& response) {
                    response.set_content(
                        reinterpret_cast<char const*>(archive.data()), archive.size(), "application/zip");
                });
            }
            m_server.start();
            fs::create_directories(m_install);
        }

        // An empty folder means the fixture's install folder; a test passes another one to run two
        // jobs side by side.
        Result<void> run(
            std::string const& code, std::string const& download_id, EventSink& events, fs::path const& folder = {})
        {
            DownloadParams const params { code, download_id, (folder.empty() ? m_install : folder).string() };
            return run_download_job(params, { m_server.url("/api/download") }, m_context, m_unfinished, events);
        }

        // Loads the library afresh from disk, so a product that exists only in the context's
        // memory does not count. An unreadable library and a missing product both give nullopt.
        std::optional<InstalledProduct> recorded()
        {
            Result<RuntimeSetting> on_disk = RuntimeSetting::load_config(AppFolder(m_app.path()));
            if (!on_disk || on_disk->product_library.count("deep-kit") == 0)
                return std::nullopt;
            return on_disk->product_library.at("deep-kit");
        }

        // The install path, the context and the unfinished list are built from m_app's path, so it
        // has to be declared before them.
        TempFolder m_app;
        fs::path m_install { m_app.path() / "install" };
        InstallerContext m_context { started_context(m_app.path()) };
        UnfinishedDownloads m_unfinished { m_app.path() / UnfinishedDownloads::file_name };
        testing::LoopbackServer m_server;
        std::map<std::string, std::vector<std::uint8_t>> m_archives;
        std::mutex m_hold_mutex;
        std::condition_variable m_hold_changed;
        // Both flags are guarded by m_hold_mutex and announced through m_hold_changed: the handler
        // sets m_held, the test sets m_released.
        bool m_held { false };
        bool m_released { false };
    };

    TEST_F(DownloadJobTest, installs_records_and_then_reports_completion)
    {
        CompletionOrderSink sink(m_app.path());
        Result<void> job = run("GOOD", "dl-1", sink);
        ASSERT_TRUE(job) << job.error().message;

        EXPECT_EQ(read_file(m_install / "Deep Kit" / "Samples" / "kick.wav"), std::string(300000, 'k'));
        // The cover is copied out of the product folder and takes the product's name.
        EXPECT_EQ(read_file(m_app.path() / "tmp" / "Deep Kit.jpg"), std::string(5000, 'j'));

        std::optional<InstalledProduct> product = recorded();
        ASSERT_TRUE(product);
        // The size is that of the unpacked files: 300000 + 200000 + 5000 = 505000 bytes, and
        // 505000 / 1048576 gives 0.48 MB.
        EXPECT_EQ(*product,
            (InstalledProduct { (m_install / "Deep Kit").string(), "Deep Kit", "deep-kit",
                (m_app.path() / "tmp" / "Deep Kit.jpg").string(), "sdk", "0.48 MB", "24-bit", "Drums", "2026-01-02" }));
        EXPECT_TRUE(sink.recorded_at_completion());

        // Stages in order: downloading, then unzipping, then one completion event last.
        std::vector<RecordedEvent> const events = sink.events().events();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.back().name, "done_adding_product");
        EXPECT_EQ(events.back().payload,
            (nlohmann::json { { "downloadId", "dl-1" }, { "message", "Downloaded Deep Kit" }, { "status", 200 } }));
        std::vector<std::string> phases;
        // Leaves out the last event, which was checked above. Writing i + 1 < size avoids the
        // unsigned wrap that size - 1 would give for an empty list.
        for (std::size_t i = 0; i + 1 < events.size(); ++i) {
            EXPECT_EQ(events[i].name, "download-progress");
            EXPECT_EQ(events[i].payload.at("id"), "dl-1");
            std::string const phase = events[i].payload.at("statusMessage");
            // Runs of the same stage are folded into one, so a stage that came back later would
            // appear as an extra element.
            if (phases.empty() || phases.back() != phase)
                phases.push_back(phase);
        }
        EXPECT_EQ(phases, (std::vector<std::string> { "Downloading...", "Unzipping..." }));

        // One extraction event per entry, in archive order, from 85 in steps of 15 / 5.
        std::vector<double> unzipping;
        for (auto const& payload : sink.events().payloads("download-progress")) {
            if (payload.at("statusMessage") == "Unzipping...")
                unzipping.push_back(payload.at("progress").get<double>());
        }
        // With five entries the values are 85 + 3 * i for i from 0 to 4. The first entry reports
        // 85 and the last 97, so 100 is not reached by these events.
        EXPECT_EQ(unzipping, (std::vector<double> { 85, 88, 91, 94, 97 }));
    }

    TEST_F(DownloadJobTest, a_product_without_a_cover_is_recorded_with_an_empty_image_path)
    {
        RecordingSink sink;
        Result<void> job = run("BARE", "dl-2", sink);
        ASSERT_TRUE(job) << job.error().message;
        std::optional<InstalledProduct> product = recorded();
        ASSERT_TRUE(product);
        EXPECT_EQ(product->image_path, "");
        // The folder for covers is there even though this archive has none to put in it.
        EXPECT_TRUE(fs::is_directory(m_app.path() / "tmp"));
        EXPECT_EQ(sink.payloads("done_adding_product").size(), 1u);
    }

    TEST_F(DownloadJobTest, failures_after_the_look_up_reply_with_the_step_text_and_send_no_completion)
    {
        RecordingSink sink;
        // The look-up succeeds here and the archive address then answers 404, so the failure falls
        // in the transfer.
        Result<void> job = run("GONE", "dl-3", sink);
        ASSERT_FALSE(job);
        EXPECT_FALSE(job.error().message.empty());
        // From the look-up onwards a failure is told through the returned error alone; a
        // completion event would announce a product that was not installed.
        EXPECT_TRUE(sink.payloads("done_adding_product").empty());
        EXPECT_FALSE(recorded());
    }

    TEST_F(DownloadJobTest, a_refused_or_failed_look_up_sends_one_400_completion_and_nothing_else)
    {
        // The two texts go different ways: reply is the short error that the job returns, message
        // the longer one in the completion event.
        struct Case {
            std::string code;
            std::string reply;
            std::string message;
        };
        for (Case const& c :
            { Case { "REFUSED", "Download was refused", "Download was refused. Please contact the support team." },
                Case { "BROKEN", "Something went wrong", "Something went wrong, please try again." } }) {
            RecordingSink sink;
            Result<void> job = run(c.code, "dl-4", sink);
            ASSERT_FALSE(job) << c.code;
            EXPECT_EQ(job.error().message, c.reply);
            std::vector<RecordedEvent> const events = sink.events();
            // Exactly one event also means that no progress was sent, since the job ended before
            // any transfer.
            ASSERT_EQ(events.size(), 1u) << c.code;
            EXPECT_EQ(events[0].name, "done_adding_product");
            EXPECT_EQ(events[0].payload,
                (nlohmann::json { { "downloadId", "dl-4" }, { "status", 400 }, { "message", c.message } }));
        }
    }

    TEST_F(DownloadJobTest, a_store_failure_fails_the_job_with_the_store_message_and_no_completion)
    {
        // With the file gone, the job still downloads and unpacks, and fails only when it comes to
        // record the product.
        fs::remove(m_app.path() / "config.json");
        RecordingSink sink;
        Result<void> job = run("GOOD", "dl-5", sink);
        ASSERT_FALSE(job);
        // Only the start of the text is compared, so whatever detail follows it is free to vary.
        EXPECT_EQ(job.error().message.rfind("Failed to open config file", 0), 0u) << job.error().message;
        EXPECT_TRUE(sink.payloads("done_adding_product").empty());
        // The unpacked files stay where they were written.
        EXPECT_TRUE(fs::exists(m_install / "Deep Kit" / "Samples" / "kick.wav"));
    }

    TEST_F(DownloadJobTest, two_jobs_for_the_same_code_into_two_folders_run_side_by_side_under_their_own_ids)
    {
        // (Into one folder, the second would be refused: see the installation list tests.)
        RecordingSink sink;
        // The second job needs a folder of its own, created beforehand just as SetUp creates the
        // first.
        fs::path const other = m_app.path() / "other";
        fs::create_directories(other);
        auto first = std::async(std::launch::async, [&] { return run("GOOD", "dl-a", sink); });
        auto second = std::async(std::launch::async, [&] { return run("GOOD", "dl-b", sink, other); });
        Result<void> first_result = first.get();
        Result<void> second_result = second.get();
        ASSERT_TRUE(first_result) << first_result.error().message;
        ASSERT_TRUE(second_result) << second_result.error().message;

        // Both jobs write to one sink and their events may be mixed in any order, so each id is
        // picked out and judged by itself.
        for (std::string const id : { "dl-a", "dl-b" }) {
            std::vector<std::string> phases;
            int completions = 0;
            for (auto const& event : sink.events()) {
                if (event.name == "done_adding_product" && event.payload.at("downloadId") == id) {
                    ++completions;
                    EXPECT_EQ(event.payload.at("status"), 200);
                } else if (event.name == "download-progress" && event.payload.at("id") == id) {
                    // Completion has to be the last event for its id, even while the other job is
                    // still sending progress.
                    EXPECT_EQ(completions, 0) << "progress after completion for " << id;
                    std::string const phase = event.payload.at("statusMessage");
                    if (phases.empty() || phases.back() != phase)
                        phases.push_back(phase);
                }
            }
            EXPECT_EQ(completions, 1) << id;
            EXPECT_EQ(phases, (std::vector<std::string> { "Downloading...", "Unzipping..." })) << id;
        }
        // Both jobs record the same product key, so this asks only that the product is there, not
        // which of the folders it names.
        EXPECT_TRUE(recorded());
    }

    TEST_F(DownloadJobTest, a_second_job_into_the_folder_a_running_job_writes_is_refused_and_touches_nothing)
    {
        RecordingSink sink;
        auto job = std::async(std::launch::async, [&] { return run("HELD", "dl-h", sink); });
        {
            std::unique_lock lock(m_hold_mutex);
            // Waiting for m_held makes sure that the first job has passed its look-up and is
            // downloading before the second one starts.
            ASSERT_TRUE(m_hold_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_held; }));
        }
        RecordingSink second_sink;
        // Runs on this thread while the archive is still held back. If the job were not refused
        // before its transfer, it would wait for a release that comes only after this call.
        Result<void> second = run("HELD", "dl-2", second_sink);
        {
            // The release comes before the checks on the second job: a failed ASSERT leaves the
            // test, and the destructor of a future from std::async waits for its job, which would
            // then never end.
            std::lock_guard lock(m_hold_mutex);
            m_released = true;
        }
        m_hold_changed.notify_all();
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error().message, "Deep Kit is already being installed into this folder");
        // A refusal for this reason reaches the caller as the returned error and sends no
        // completion event.
        EXPECT_TRUE(second_sink.payloads("done_adding_product").empty());
        Result<void> first = job.get();
        // The first job must finish as if the second had never been tried.
        ASSERT_TRUE(first) << first.error().message;
        EXPECT_TRUE(recorded());
    }

    TEST_F(DownloadJobTest, a_running_download_holds_no_library_lock)
    {
        RecordingSink sink;
        auto job = std::async(std::launch::async, [&] { return run("HELD", "dl-h", sink); });
        {
            std::unique_lock lock(m_hold_mutex);
            ASSERT_TRUE(m_hold_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_held; }));
        }
        // The archive request is now waiting on the server; the library is free.
        Result<std::size_t> count = m_context.with_library(
            [](RuntimeSetting& library) -> Result<std::size_t> { return library.product_library.size(); });
        {
            std::lock_guard lock(m_hold_mutex);
            m_released = true;
        }
        m_hold_changed.notify_all();
        // Checked only after the release, so that a failure here cannot leave the job waiting.
        ASSERT_TRUE(count);
        // The product is recorded after the transfer, so the library is still empty while the
        // archive is held back.
        EXPECT_EQ(*count, 0u);
        Result<void> result = job.get();
        EXPECT_TRUE(result) << result.error().message;
    }

}
}
