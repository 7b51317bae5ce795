/*
 * Exercises the resumable archive download at three levels: a single transfer, a whole job that is
 * paused, restarted or cancelled, and the two files that outlive a job, namely the record of
 * unfinished downloads and the journal of created paths. The transfer cases feed download_file
 * hand-written HTTP answers and compare what is left on disk. The job tests call offer to set the
 * body and its stall, stop a run there, and then play a restart with a new record object on the
 * same file. The fixture's request log grows across runs, so requests are compared before a
 * further job is started. The record and journal tests write damaged files directly and check what
 * reading them still yields.
 */
#include "job_fixture.hpp"
#include "lib/delivery/created_journal.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/partial_file.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "loopback_server.hpp"
#include "ranged_body.hpp"
#include "raw_http_server.hpp"
#include "support/file_size_limit.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace orvane {
namespace {

    using testing::FileSizeLimitScope;
    using testing::PartialDownloadJobTest;
    using testing::pattern;
    using testing::pause_point;
    using testing::product_archive;
    using testing::RawHttpServer;
    using testing::read_file;
    using testing::RecordingSink;
    using testing::started_context;
    using testing::TempFolder;
    using testing::text_of;
    using testing::tree_of;
    using testing::write_file;
    using vendor_sim::BodyVersion;
    using vendor_sim::Interruption;
    using vendor_sim::RangeSupport;
    using vendor_sim::StallGate;

    namespace fs = std::filesystem;

    // Remembers every progress report, to check none went past the download's share.
    class ProgressLog final : public DownloadListener {
    public:
        // The highest value only rises, so one report above the limit is still visible at the end
        // even when later reports are lower.
        void on_progress(ProgressReport const& report) override { m_highest = std::max(m_highest, report.progress); }
        double highest() const { return m_highest; }

    private:
        double m_highest { 0.0 };
    };

    // ---- Answers to a resume, checked strictly ----

    std::string head(std::string const& status, std::vector<std::string> const& headers)
    {
        // No Content-Length is added here, so a case can leave it out. The body then has no
        // announced end but the closing of the connection, which is how the cases without a length
        // can send more than their range promises.
        std::string text = "HTTP/1.1 " + status + "\r\n";
        for (std::string const& header : headers)
            text += header + "\r\n";
        return text + "Connection: close\r\n\r\n";
    }

    std::string length(std::size_t bytes) { return "Content-Length: " + std::to_string(bytes); }

    TEST(PartialDownloadTest, every_answer_to_a_resume_is_checked_against_the_bytes_on_disk)
    {
        // The archive is 1000 bytes; the first 500 are on disk from an
        // earlier transfer guarded by "v1".
        std::string const archive = pattern(1000, 1);
        // Seed 2 makes each byte differ from the archive's byte at the same place (the sum in
        // pattern is one higher), and 800 is not 1000, so a file that mixes old and new bytes
        // cannot pass for either.
        std::string const other = pattern(800, 2);
        std::string const rest = archive.substr(500);
        // This refusal can be reached from the headers alone, before a body byte is stored. The
        // next message belongs to answers whose headers are right and whose excess shows only
        // while the body is read.
        std::string const unasked = "The archive server sent a part of the archive that was not asked for";
        std::string const longer = "The archive server sent more than it announced";
        struct Case {
            char const* name;
            std::string validator;
            std::vector<std::string> answers;
            // Empty: the download succeeds.
            std::string error;
            // The file holds the archive's first bytes, at least and at most this many ...
            std::size_t kept_at_least;
            // The upper bound is 500 where the headers already condemn the answer, since nothing
            // may be added, and 1000 where the first 500 body bytes are valid and may have been
            // written before the excess is noticed.
            std::size_t kept_at_most;
            // ... or, when set, exactly these bytes.
            std::optional<std::string> exactly;
            // One entry per expected request, in order, with an empty string for a request without
            // Range. The comparison is exact, so a retry after a refused answer fails the case as
            // well.
            std::vector<std::string> ranges_asked;
        };
        // Ranges count both ends: 500-999 is 500 bytes, so a Content-Length of 400 or 5000
        // contradicts it, and 500-5499 runs past a total of 1000. The first case has no validator,
        // so the 500 bytes on disk cannot be continued: the request goes out without Range and the
        // file must end up empty.
        std::vector<Case> const cases {
            { "a 206 to a request without Range", "",
                { head("206 Partial Content", { "Content-Range: bytes 0-999/1000", length(1000) }) + archive }, unasked,
                0, 0, std::nullopt, { "" } },
            { "a 206 that starts before the bytes asked for", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 400-999/1000", length(600) })
                    + archive.substr(400) },
                unasked, 500, 500, std::nullopt, { "bytes=500-" } },
            { "a 206 of another total", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-999/2000", length(500) }) + rest }, unasked,
                500, 500, std::nullopt, { "bytes=500-" } },
            { "a 206 whose length is not its range's", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-999/1000", length(400) })
                    + rest.substr(0, 400) },
                unasked, 500, 500, std::nullopt, { "bytes=500-" } },
            { "a 206 of 5000 bytes named as such for a rest of 500", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-5499/1000", length(5000) }) + rest
                    + pattern(4500, 3) },
                unasked, 500, 500, std::nullopt, { "bytes=500-" } },
            { "a 206 of 5000 bytes announced as the rest", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-999/1000", length(5000) }) + rest
                    + pattern(4500, 3) },
                unasked, 500, 500, std::nullopt, { "bytes=500-" } },
            { "a 206 of 5000 bytes without a length", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-999/1000" }) + rest + pattern(4500, 3) },
                longer, 500, 1000, std::nullopt, { "bytes=500-" } },
            { "a 206 one byte longer than its range", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-999/1000" }) + rest + "x" }, longer, 500,
                1000, std::nullopt, { "bytes=500-" } },
            { "a short 206 is followed by a request for the rest", "\"v1\"",
                { head("206 Partial Content", { "Content-Range: bytes 500-749/1000", length(250) })
                        + rest.substr(0, 250),
                    head("206 Partial Content", { "Content-Range: bytes 750-999/1000", length(250) })
                        + rest.substr(250) },
                "", 0, 0, archive, { "bytes=500-", "bytes=750-" } },
            { "a 200 to a Range request starts over", "\"v1\"",
                { head("200 OK", { "ETag: \"v2\"", length(800) }) + other }, "", 0, 0, other, { "bytes=500-" } },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            TempFolder folder;
            auto file = PartialFile::create(folder.str(), "a.zip");
            ASSERT_TRUE(file) << file.error().message;
            // These 500 bytes decide the first request: with a validator it must ask for
            // "bytes=500-".
            ASSERT_TRUE(file->append(std::span(archive.data(), 500)));
            RawHttpServer server(c.answers);
            Result<HttpClient> client = HttpClient::create();
            ASSERT_TRUE(client);
            ProgressLog progress;
            // The identity carries the known total of 1000, which is why the answer that names a
            // total of 2000 is refused. The parentheses in the vector choose the count, so it
            // holds four entries of zero milliseconds and not one entry of four.
            Result<void> done
                = download_file(*client, server.url("/a.zip"), *file, ArchiveIdentity { 1000, c.validator }, progress,
                    { std::chrono::seconds(5), std::vector<std::chrono::milliseconds>(4) });

            // The middle branch keeps error() from being called on a result that succeeded, so an
            // unexpected success is reported as a plain failure.
            if (c.error.empty())
                EXPECT_TRUE(done) << done.error().message;
            else if (done)
                ADD_FAILURE() << "the download succeeded";
            else
                EXPECT_EQ(done.error().message, c.error);
            std::string const on_disk = read_file(file->path());
            if (c.exactly) {
                // For the 200 answer this is the other archive's 800 bytes: the 500 old bytes must
                // be gone, not kept in front of the new body.
                EXPECT_EQ(on_disk, *c.exactly);
            } else {
                EXPECT_GE(on_disk.size(), c.kept_at_least);
                EXPECT_LE(on_disk.size(), c.kept_at_most);
                // However much was kept, it must be a true beginning of the archive. A stray byte
                // such as the extra "x" would make the file 1001 bytes long, while substr yields
                // at most 1000, so the two would differ.
                EXPECT_EQ(on_disk, archive.substr(0, on_disk.size()));
            }
            // The object's own count must match the disk after refusals and restarts too, where
            // bytes may have been cut off.
            EXPECT_EQ(file->size(), on_disk.size());
            // Answers with 5000 body bytes for a rest of 500 would carry the progress past the
            // download's share if surplus bytes were counted.
            EXPECT_LE(progress.highest(), 85.0);
            EXPECT_EQ(server.header_values("Range"), c.ranges_asked);
            // A request without Range carries no guard. Otherwise the guard is the validator, also
            // on the second request of the short 206, so the rest cannot come from another
            // archive.
            for (std::string const& guard : server.header_values("If-Range"))
                EXPECT_EQ(guard, c.ranges_asked.front().empty() ? "" : c.validator);
        }
    }

    // ---- The job: pause, resume after a restart, cancel, a changed archive ----

    TEST_F(PartialDownloadJobTest, a_paused_download_resumes_after_a_restart_fetching_only_the_missing_bytes)
    {
        // The archive holds kick.wav stored, 400000 bytes uncompressed, so it is longer than the
        // pause point of 327680 whatever the other entries compress to.
        auto const archive = product_archive(1);
        // Ten minutes is far longer than the one minute the fixture waits, so the job ends through
        // the stop and not because the stall ran out.
        offer(archive, "\"v1\"", { Interruption::Kind::Stall, pause_point, std::chrono::minutes(10) });
        write_file(m_install / "mine.txt", "the user's own file");
        {
            // The inner scope destroys this record object before the restart, so whatever the next
            // one knows must come from the file.
            UnfinishedDownloads unfinished(record_file());
            ASSERT_NO_FATAL_FAILURE(pause_at(pause_point, unfinished));
        }
        // Paused: the bytes and the record stay, nothing was unpacked.
        EXPECT_EQ(read_file(partial_path()), text_of(archive).substr(0, pause_point));
        EXPECT_FALSE(fs::exists(m_install / "Deep Kit"));
        {
            auto const listing = UnfinishedDownloads(record_file()).list();
            ASSERT_EQ(listing.downloads.size(), 1u);
            EXPECT_EQ(listing.downloads[0].download.download_id, "dl-1");
            // The received count is the size of the partial file; an entry in the record file
            // stores a total but no such count.
            EXPECT_EQ(listing.downloads[0].received, pause_point);
            // The extra parentheses are needed: braces do not shield the comma inside them from
            // the macro, which would see a third argument.
            EXPECT_EQ(listing.downloads[0].download.archive, (ArchiveIdentity { archive.size(), "\"v1\"" }));
            EXPECT_TRUE(listing.warnings.empty());
        }
        EXPECT_TRUE(m_events.payloads("done_adding_product").empty());

        // A new start: a new record object on the same file.
        offer(archive, "\"v1\"");
        // The same bytes and tag are offered again without a stall. The tag has to stay "v1", or
        // the guarded request would be answered with the whole body.
        UnfinishedDownloads restarted(record_file());
        Result<void> resumed = run("dl-1", restarted);
        ASSERT_TRUE(resumed) << resumed.error().message;
        // The log covers both runs: one request without Range, then "bytes=327680-" guarded by
        // "v1". This check must come before installed_elsewhere, which runs another job and adds a
        // body request of its own.
        EXPECT_EQ(body_requests(), paused_and_resumed());
        EXPECT_FALSE(fs::exists(partial_path()));
        EXPECT_TRUE(restarted.list().downloads.empty());
        EXPECT_TRUE(UnfinishedDownloads(record_file()).list().downloads.empty());

        auto const expected = installed_elsewhere();
        // The three files are kick.wav, snare.wav and Read me.txt. Without the count, two empty
        // trees would compare equal and the next check would prove nothing.
        EXPECT_EQ(expected.size(), 3u);
        EXPECT_EQ(tree_of(m_install / "Deep Kit"), expected);
        EXPECT_EQ(read_file(m_install / "mine.txt"), "the user's own file");
    }

    // Both rounds share the fixture's install folder, so the second also relies on the first
    // having left nothing behind.
    TEST_F(PartialDownloadJobTest, cancelling_a_paused_download_removes_its_bytes_and_its_record)
    {
        // After a restart no job runs: the cancel discards what the record names.
        // A resumed job cancelled while it runs leaves nothing either.
        for (bool const resumed_and_running : { false, true }) {
            SCOPED_TRACE(resumed_and_running ? "cancelled while resumed" : "cancelled while paused");
            offer(product_archive(2), "\"v1\"", { Interruption::Kind::Stall, pause_point, std::chrono::minutes(10) });
            {
                UnfinishedDownloads unfinished(record_file());
                ASSERT_NO_FATAL_FAILURE(pause_at(pause_point, unfinished));
            }
            ASSERT_TRUE(fs::exists(partial_path()));
            UnfinishedDownloads restarted(record_file());
            if (resumed_and_running) {
                // The second stall lies at 327680 + 65536 = 393216, an offset in the whole archive
                // and not in the resumed answer. The job thus takes in new bytes before it is
                // stopped, and the offset is still short of the 400000 bytes of the stored
                // kick.wav.
                offer(product_archive(2), "\"v1\"",
                    { Interruption::Kind::Stall, pause_point + 65536, std::chrono::minutes(10) });
                // With false the stop is requested without the pause flag, which is what makes it
                // a cancel. The bytes that a pause would keep must then go.
                EXPECT_EQ(stop_at(pause_point + 65536, restarted, false), download_cancelled);
            } else {
                restarted.discard("dl-1", {});
            }
            EXPECT_FALSE(fs::exists(partial_path()));
            // The live object and a fresh one are both asked, since an entry dropped in memory
            // alone would come back at the next start.
            EXPECT_TRUE(restarted.list().downloads.empty());
            EXPECT_TRUE(UnfinishedDownloads(record_file()).list().downloads.empty());
            // The install folder itself must survive, as listing a folder that does not exist
            // throws; only its contents are expected to be gone.
            EXPECT_EQ(tree_of(m_install), (std::map<std::string, std::string> {}));
            EXPECT_TRUE(m_events.payloads("done_adding_product").empty());
        }
    }

    TEST_F(PartialDownloadJobTest, an_archive_that_changed_while_paused_is_downloaded_again_whole)
    {
        offer(product_archive(3), "\"v1\"", { Interruption::Kind::Stall, pause_point, std::chrono::minutes(10) });
        {
            UnfinishedDownloads unfinished(record_file());
            ASSERT_NO_FATAL_FAILURE(pause_at(pause_point, unfinished));
        }
        auto const changed = product_archive(4);
        // Both the tail and the body are now answered from the new archive, while the record still
        // holds the tag "v1" and the partial file 327680 bytes of the old archive.
        offer(changed, "\"v2\"");
        UnfinishedDownloads restarted(record_file());
        Result<void> resumed = run("dl-1", restarted);
        ASSERT_TRUE(resumed) << resumed.error().message;
        // The resume was guarded by the old tag, so the server sent the new archive whole.
        EXPECT_EQ(body_requests(), paused_and_resumed());
        EXPECT_FALSE(fs::exists(partial_path()));
        // A file made of the old first 327680 bytes and new bytes after them would show here as a
        // different hash. The comparison job comes after the request check because it adds
        // requests.
        EXPECT_EQ(tree_of(m_install / "Deep Kit"), installed_elsewhere());
        EXPECT_EQ(read_file(m_install / "Deep Kit" / "Read me.txt"), "Made for tests 4");
    }

    // ---- Refusals before and during the download ----

    TEST_F(PartialDownloadJobTest, an_archive_that_unpacks_to_more_than_any_disk_is_refused_before_its_body_is_asked)
    {
        zip_writer::ZipWriter writer;
        // The entry holds 14 bytes but declares 2^50, about a million gigabytes. The refusal must
        // therefore come from the size stated in the archive, which can be read from its end
        // without fetching the body.
        writer.add_file("Deep Kit/huge.wav", "small in truth", { .uncompressed_size = std::uint64_t(1) << 50 });
        offer(writer.finish_to_bytes(), "\"v1\"");
        write_file(m_install / "mine.txt", "the user's own file");
        auto const before = tree_of(m_install);

        UnfinishedDownloads unfinished(record_file());
        Result<void> refused = run("dl-1", unfinished);
        ASSERT_FALSE(refused);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the amounts, which depend on the machine, unchecked.
        EXPECT_EQ(refused.error().message.rfind("not enough free space: downloading and unpacking need ", 0), 0u)
            << refused.error().message;
        // Together with the next line this shows that the archive was looked at, but through
        // closed ranges only.
        EXPECT_GT(requests(), 0u);
        EXPECT_TRUE(body_requests().empty());
        EXPECT_EQ(tree_of(m_install), before);
        EXPECT_TRUE(unfinished.list().downloads.empty());
        // A refusal at this stage must come before the first progress report.
        EXPECT_TRUE(m_events.payloads("download-progress").empty());
    }

    TEST_F(
        PartialDownloadJobTest, a_disk_that_fills_during_the_download_ends_the_job_clearly_and_spares_the_users_files)
    {
        offer(product_archive(5), "\"v1\"");
        write_file(m_install / "mine.txt", "the user's own file");
        // The product's folder already exists and holds a file of the user's. Cleaning up after
        // the failure may therefore not remove the whole folder as if the job had made it.
        fs::create_directories(m_install / "Deep Kit");
        write_file(m_install / "Deep Kit" / "my preset.txt", "kept");
        auto const before = tree_of(m_install);

        UnfinishedDownloads unfinished(record_file());
        // The lambda bounds the limit's lifetime to the run, so the checks and the writing of test
        // results are not held to it. The stored kick.wav alone has 400000 bytes, so 200000 is hit
        // in the middle of the download.
        Result<void> ended = [&] {
            FileSizeLimitScope const limit(200000);
            return run("dl-1", unfinished);
        }();
        ASSERT_FALSE(ended);
        // A limit on file size plays the full disk, so the system's reason is "File too large" and
        // not the one for missing space.
        EXPECT_EQ(ended.error().message, "Could not save the download: File too large");
        EXPECT_EQ(tree_of(m_install), before);
        // Unlike a pause, a failed write leaves neither an entry nor a partial file, so there is
        // nothing to resume.
        EXPECT_TRUE(unfinished.list().downloads.empty());
        EXPECT_TRUE(m_events.payloads("done_adding_product").empty());
    }

    // ---- The record of unfinished downloads is data ----

    nlohmann::json entry(std::string const& id, std::string const& install_dir, std::string const& archive = "Kit.zip")
    {
        // The keys are those of the record file. Two entries with the default archive name and the
        // same folder claim the same partial file, so callers that need separate ones pass a name.
        return { { "downloadId", id }, { "productCode", "CODE-" + id }, { "productName", "Kit " + id },
            { "tag", "sdk" }, { "installDir", install_dir }, { "archiveName", archive }, { "total", 1000 },
            { "validator", "\"v1\"" } };
    }

    TEST(UnfinishedDownloadsRecordTest, a_damaged_record_loses_only_its_bad_entries_with_a_warning)
    {
        std::string const dropped
            = "Some unfinished downloads could not be continued: their record was damaged and they were dropped.";
        struct Case {
            char const* name;
            // Changes the bad entry written after a good one.
            std::function<void(nlohmann::json&)> damage;
        };
        std::vector<Case> const cases {
            { "an entry that is not an object", [](nlohmann::json& bad) { bad = "dl-bad"; } },
            { "a total that is text", [](nlohmann::json& bad) { bad["total"] = "1000"; } },
            { "a negative total", [](nlohmann::json& bad) { bad["total"] = -5; } },
            { "an id that is a number", [](nlohmann::json& bad) { bad["downloadId"] = 7; } },
            { "a missing product code", [](nlohmann::json& bad) { bad.erase("productCode"); } },
            { "a relative install folder", [](nlohmann::json& bad) { bad["installDir"] = "install/here"; } },
            { "an archive name with a slash", [](nlohmann::json& bad) { bad["archiveName"] = "../../etc/Kit.zip"; } },
            { "an archive name of dots", [](nlohmann::json& bad) { bad["archiveName"] = ".."; } },
            { "a duplicate id", [](nlohmann::json& bad) { bad["downloadId"] = "dl-good"; } },
            { "a second claim on the same partial file", [](nlohmann::json& bad) { bad["archiveName"] = "Kit.zip"; } },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            TempFolder app;
            // Before the damage this entry is valid and has an archive name of its own, so the one
            // change made by the case is the sole reason to drop it.
            nlohmann::json bad = entry("dl-bad", app.str(), "Other.zip");
            c.damage(bad);
            nlohmann::json const good = entry("dl-good", app.str());
            // The bad entry stands between two good ones, which shows that reading goes on after
            // it and keeps the order.
            write_file(app / UnfinishedDownloads::file_name,
                nlohmann::json { { "downloads", { good, bad, entry("dl-late", app.str(), "Late.zip") } } }.dump());

            UnfinishedDownloads record(app / UnfinishedDownloads::file_name);
            auto const listing = record.list();
            ASSERT_EQ(listing.downloads.size(), 2u);
            EXPECT_EQ(listing.downloads[0].download.download_id, "dl-good");
            // This tells who wins a duplicate id: the damaged entry then also says "dl-good", but
            // its product code is still "CODE-dl-bad". The first entry must be the one kept.
            EXPECT_EQ(listing.downloads[0].download.product_code, "CODE-dl-good");
            EXPECT_EQ(listing.downloads[1].download.download_id, "dl-late");
            EXPECT_EQ(listing.warnings, std::vector<std::string> { dropped });
            // The warning is handed out once; asking the same object again stays quiet.
            EXPECT_TRUE(record.list().warnings.empty());
            // The bad entry is gone from the file too; a new start finds no damage.
            auto const again = UnfinishedDownloads(app / UnfinishedDownloads::file_name).list();
            EXPECT_EQ(again.downloads.size(), 2u);
            EXPECT_TRUE(again.warnings.empty());
            struct stat status { };
            ASSERT_EQ(::stat((app / UnfinishedDownloads::file_name).c_str(), &status), 0);
            // The mask drops the file type bits. 0600 lets the owner read and write and gives
            // others nothing, and it must hold after the record has been rewritten.
            EXPECT_EQ(status.st_mode & 0777, 0600u);
        }
    }

    TEST(UnfinishedDownloadsRecordTest, a_record_that_is_no_record_at_all_is_set_aside_with_a_warning)
    {
        std::string const set_aside = "The record of unfinished downloads could not be read; it was set aside as "
                                      "unfinished-downloads.json.damaged";
        struct Case {
            char const* name;
            std::function<void(fs::path const&)> make;
        };
        // A plain open of a FIFO for reading waits for a writer, so a record that opened it that
        // way would hang the test. The folder shows that setting aside has to work for things that
        // are not files, and an empty file counts as damaged too.
        std::vector<Case> const cases {
            { "not JSON", [](fs::path const& file) { write_file(file, "{\"downloads\": [ {\"downloadId\": "); } },
            { "a list", [](fs::path const& file) { write_file(file, "[1, 2, 3]"); } },
            { "downloads that are not a list", [](fs::path const& file) { write_file(file, "{\"downloads\": 5}"); } },
            { "empty", [](fs::path const& file) { write_file(file, ""); } },
            { "a FIFO", [](fs::path const& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); } },
            { "a folder", [](fs::path const& file) { fs::create_directory(file); } },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            TempFolder app;
            fs::path const file = app / UnfinishedDownloads::file_name;
            c.make(file);
            UnfinishedDownloads record(file);
            auto const listing = record.list();
            EXPECT_TRUE(listing.downloads.empty());
            EXPECT_EQ(listing.warnings, std::vector<std::string> { set_aside });
            // symlink_status looks at the name itself and opens nothing, so it serves for the FIFO
            // and the folder as well.
            EXPECT_TRUE(fs::exists(fs::symlink_status(app / "unfinished-downloads.json.damaged")));
            // The record works again at once.
            UnfinishedDownload const download { "dl-1", "CODE", "Kit", "sdk", app.str(), "Kit.zip", { 10, "\"v\"" } };
            ASSERT_TRUE(record.put(download));
            // A fresh object reads the file back, which shows that the damaged thing was moved out
            // of the way and a proper record now stands at its name.
            auto const reread = UnfinishedDownloads(file).list();
            ASSERT_EQ(reread.downloads.size(), 1u);
            EXPECT_EQ(reread.downloads[0].download, download);
            EXPECT_TRUE(reread.warnings.empty());
        }
    }

    TEST(UnfinishedDownloadsRecordTest, a_partial_file_larger_than_its_total_is_discarded_and_a_smaller_one_kept)
    {
        TempFolder app;
        write_file(app / UnfinishedDownloads::file_name,
            nlohmann::json { { "downloads", { entry("dl-over", app.str(), "Over.zip"), entry("dl-part", app.str()) } } }
                .dump());
        // The entry's total is 1000, so 1001 is the smallest size that cannot belong to the
        // archive. The other file, with 400 bytes, is an ordinary beginning.
        write_file(app / PartialFile::name_for("Over.zip"), std::string(1001, 'o'));
        write_file(app / PartialFile::name_for("Kit.zip"), std::string(400, 'k'));
        auto const listing = UnfinishedDownloads(app / UnfinishedDownloads::file_name).list();
        ASSERT_EQ(listing.downloads.size(), 2u);
        std::map<std::string, std::uint64_t> received;
        for (PausedDownload const& paused : listing.downloads)
            received[paused.download.download_id] = paused.received;
        // The oversized file costs the download its bytes but not its entry: it is still listed,
        // with 0 received, and would start from the beginning.
        EXPECT_EQ(received, (std::map<std::string, std::uint64_t> { { "dl-over", 0 }, { "dl-part", 400 } }));
        EXPECT_FALSE(fs::exists(app / PartialFile::name_for("Over.zip")));
        EXPECT_EQ(read_file(app / PartialFile::name_for("Kit.zip")), std::string(400, 'k'));
        EXPECT_TRUE(listing.warnings.empty());
    }

    // ---- The journal of what a job unpacked, for the start after a kill ----

    TEST(CreatedJournalTest, reads_back_in_order_only_what_lies_below_the_install_folder_byte_for_byte)
    {
        TempFolder app;
        fs::path const install = app / "install";
        // The folder is given with a closing slash here and without one when reading; both must
        // count as the same install folder.
        auto journal = CreatedJournal::start(app.path(), "dl-1", install.string() + "/");
        ASSERT_TRUE(journal) << journal.error().message;
        // Names are bytes: a line break, the escape itself, a byte that is no UTF-8.
        std::vector<fs::path> const below { install / "Kit", install / "Kit" / "line\nbreak%41.wav",
            install / "Kit" / "\xff\x01 raw", install / "Kit" / "sub" };
        // The app folder and the install folder itself may be recorded, but they are not below the
        // install folder and so must not be read back.
        journal->record(app.path());
        journal->record(install);
        for (auto const& path : below)
            journal->record(path);
        // A folder as the extraction names it, with a closing slash.
        journal->record((install / "Kit" / "sub").string() + "/");
        // As text this path begins with the install folder, yet it climbs out of it, so comparing
        // prefixes would not be enough.
        journal->record(install / ".." / "beside.txt");
        std::vector<fs::path> expected = below;
        // "sub" is expected twice, since repeated records are kept in order, and the second time
        // without its slash, because a path with a closing slash does not equal one without.
        expected.push_back(install / "Kit" / "sub");
        // If the escape character were not itself escaped on writing, "break%41.wav" would come
        // back as "breakA.wav"; a raw line break would split the name into two lines.
        EXPECT_EQ(CreatedJournal::read(app.path(), "dl-1", install.string()), expected);
        struct stat status { };
        ASSERT_EQ(::stat(CreatedJournal::file_for(app.path(), "dl-1").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);

        // Started again, it names nothing of the last job.
        ASSERT_TRUE(CreatedJournal::start(app.path(), "dl-1", install.string()));
        EXPECT_TRUE(CreatedJournal::read(app.path(), "dl-1", install.string()).empty());
        CreatedJournal::remove(app.path(), "dl-1");
        EXPECT_FALSE(fs::exists(CreatedJournal::file_for(app.path(), "dl-1")));
    }

    TEST(CreatedJournalTest, a_damaged_or_foreign_journal_names_nothing_outside_the_install_folder)
    {
        // This string hides the response builder of the same name. The journal starts with a
        // format line and the download id, followed by the install folder and then one path per
        // line.
        std::string const head = "orvane created paths 1\ndl-1\n";
        struct Case {
            char const* name;
            // The journal's text after its first two lines; "{install}" is the install folder.
            std::string rest;
            // Names relative to the install folder, which differs from case to case because each
            // has its own temporary folder.
            std::vector<std::string> read;
        };
        // A line counts only when its line break is there, so "Kit/b.w" is dropped as possibly cut
        // short. "Kit//a" and "./Kit" are refused rather than tidied up. A bad line costs only
        // itself: after three bad escapes "Kit/%25" is still read, as "Kit/%".
        std::vector<Case> const cases {
            { "a last line the kill cut short", "{install}\nKit\nKit/a.wav\nKit/b.w", { "Kit", "Kit/a.wav" } },
            { "a journal of another install folder", "/elsewhere\nKit\n", {} },
            { "lines that climb, are absolute or empty",
                "{install}\n../outside\nKit/../../x\n/etc/passwd\n\nKit//a\n./Kit\nKit/ok\n", { "Kit/ok" } },
            { "escapes that do not decode or hide a NUL", "{install}\nKit/%4\nKit/%zz\nKit/a%00b\nKit/%25\n",
                { "Kit/%" } },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            TempFolder app;
            std::string const install = (app / "install").string();
            std::string rest = c.rest;
            // 9 is the length of "{install}". The case of another install folder has no
            // placeholder and keeps its "/elsewhere".
            if (auto const at = rest.find("{install}"); at != std::string::npos)
                rest.replace(at, 9, install);
            write_file(CreatedJournal::file_for(app.path(), "dl-1"), head + rest);
            std::vector<fs::path> expected;
            for (auto const& name : c.read)
                expected.push_back(fs::path(install) / name);
            EXPECT_EQ(CreatedJournal::read(app.path(), "dl-1", install), expected);
        }

        TempFolder app;
        std::string const install = (app / "install").string();
        write_file(CreatedJournal::file_for(app.path(), "dl-1"), head + install + "\nKit\n");
        EXPECT_TRUE(CreatedJournal::read(app.path(), "dl-2", install).empty()) << "the journal of another download";
        // Anything but a regular file at the name is neither read nor written, and nothing waits on it.
        fs::path const fifo = CreatedJournal::file_for(app.path(), "dl-3");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_TRUE(CreatedJournal::read(app.path(), "dl-3", install).empty());
        // Opening a FIFO for writing can wait for a reader just as reading waits for a writer, so
        // start has to fail at once instead.
        EXPECT_FALSE(CreatedJournal::start(app.path(), "dl-3", install));
        // The link points at a sound journal, so following it on start would overwrite the one of
        // "dl-1".
        fs::create_symlink(CreatedJournal::file_for(app.path(), "dl-1"), CreatedJournal::file_for(app.path(), "dl-4"));
        EXPECT_TRUE(CreatedJournal::read(app.path(), "dl-4", install).empty());
        EXPECT_FALSE(CreatedJournal::start(app.path(), "dl-4", install));
        // The link's target must still hold its bytes unchanged after the refused start.
        EXPECT_EQ(read_file(CreatedJournal::file_for(app.path(), "dl-1")), head + install + "\nKit\n");
    }

}
}
