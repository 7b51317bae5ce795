/*
 * Checks how a damaged product is repaired and how an install adopts a folder that already holds
 * the product. Real jobs run against a loopback server, and the tests compare folder trees, the
 * Range headers the server logged, and the events or error messages of the job. The fixture serves
 * one generated ZIP archive and can answer part requests truly, with the whole body, or shifted.
 * The typical course is to install, damage files, clear the request log, run the job and compare.
 * Server handlers run on other threads than the test, so the log and the answer mode share one
 * mutex.
 */
#include "installer_context/installer_context.hpp"
#include "lib/delete_installation.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/repair_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/verify_installation.hpp"
#include "lib/zip/central_directory.hpp"
#include "lib/zip/zip_archive.hpp"
#include "loopback_server.hpp"
#include "ranged_body.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

#include <algorithm>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::RecordingSink;
    using testing::started_context;
    using testing::TempFolder;
    using testing::write_file;
    namespace fs = std::filesystem;

    // Bytes that Deflate cannot squeeze to nothing, different per seed, so
    // each entry's compressed data is tens of KiB and a range names one entry.
    std::string noise(std::size_t size, std::uint32_t seed)
    {
        std::string bytes(size, '\0');
        for (auto& byte : bytes) {
            // The unsigned arithmetic wraps at 32 bits, so a seed gives the same bytes on each
            // run. The top byte is used because the low bits of such a generator repeat quickly.
            // Seed 1 becomes 1015568748, whose top byte is 60.
            seed = seed * 1664525u + 1013904223u;
            byte = static_cast<char>(seed >> 24);
        }
        return bytes;
    }

    // The files are added to the archive in this order. The sets that tests damage together (kick,
    // warm and notes, or snare and hat) have an intact file between them, so each damaged file is
    // expected to have a Range of its own.
    std::vector<std::pair<std::string, std::string>> const kit_files {
        { "Deep Kit/Samples/kick.wav", noise(40000, 1) },
        { "Deep Kit/Samples/snare.wav", noise(50000, 2) },
        { "Deep Kit/Presets/warm.txt", noise(35000, 4) },
        { "Deep Kit/Samples/hat.wav", noise(30000, 3) },
        { "Deep Kit/notes.txt", noise(45000, 5) },
    };

    std::vector<std::uint8_t> kit_archive()
    {
        zip_writer::ZipWriter writer;
        writer.add_folder("Deep Kit/");
        writer.add_folder("Deep Kit/Samples/");
        writer.add_folder("Deep Kit/Presets/");
        // No file lies in this folder, so only its own entry can bring it back. The three folders
        // below the root and the five files make the 8 list entries that tests expect.
        writer.add_folder("Deep Kit/Empty/");
        for (auto const& [name, content] : kit_files)
            writer.add_file(name, content);
        return writer.finish_to_bytes();
    }

    // Every file and folder below `folder` with its content, sorted.
    std::vector<std::pair<std::string, std::string>> tree(fs::path const& folder)
    {
        std::vector<std::pair<std::string, std::string>> found;
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            // Paths are taken relative to the folder so that trees in different places compare
            // equal when their contents do. Folders are listed too, which makes a missing empty
            // folder show up as a difference.
            std::string const relative = fs::relative(entry.path(), folder).generic_string();
            found.emplace_back(relative, entry.is_regular_file() ? read_file(entry.path()) : std::string("<folder>"));
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    // Looks one level deep and includes hidden names, so a temporary or scratch entry left beside
    // the product folder breaks the comparison.
    std::vector<std::string> names_in(fs::path const& folder)
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    ino_t inode_of(fs::path const& path)
    {
        struct stat status { };
        // lstat() reports on the path itself and does not follow a link. Tests compare the number
        // before and after a job: a file swapped for a new copy with equal bytes would pass tree()
        // but normally differ here.
        EXPECT_EQ(::lstat(path.c_str(), &status), 0);
        return status.st_ino;
    }

    // How the archive route answers requests for parts of the archive
    // (other than the look at its tail, which is always answered truly).
    enum class Parts { honoured, whole_body, shifted };

    // A real library in a temporary app folder, a loopback vendor that logs
    // the Range header of every archive request, and real jobs.
    class RepairTest : public ::testing::Test {
    protected:
        // The HOLD answer can stall on this gate for up to ten minutes, so it is opened before the
        // members are destroyed, to let a waiting handler finish.
        ~RepairTest() override { m_gate.open(); }

        void SetUp() override
        {
            // Binding comes first because the routes hand out addresses made by m_server.url().
            // The server starts only once both routes are registered.
            m_server.bind();
            m_server.server().Get(
                "/api/download", [this](httplib::Request const& request, httplib::Response& response) {
                    std::string const code = request.get_param_value("code");
                    // The code is carried into the archive address, which lets the archive route
                    // treat HOLD differently. OTHER answers with a different product_key, standing
                    // for a code that no longer belongs to the installed product.
                    nlohmann::json record = { { "message", "ok" }, { "url", m_server.url("/archive/" + code) },
                        { "file_name", "Deep Kit.zip" }, { "product_name", "Deep Kit" },
                        { "product_key", code == "OTHER" ? "other-kit" : "deep-kit" }, { "download_count", 1 },
                        { "tag", "sdk" }, { "specs", "" }, { "description", "" }, { "release_date", "" } };
                    response.set_content(record.dump(), "application/json");
                });
            m_server.server().Get(
                R"(/archive/(\w+))", [this](httplib::Request const& request, httplib::Response& response) {
                    std::string const range = request.get_header_value("Range");
                    Parts parts = Parts::honoured;
                    {
                        std::lock_guard lock(m_mutex);
                        // A request without a Range header is logged as "-", so a full download
                        // stays visible in the expected lists. The mode is copied under the same
                        // lock, and the answer is then built without holding it.
                        m_ranges.push_back(range.empty() ? "-" : range);
                        parts = m_parts;
                    }
                    m_changed.notify_all();
                    vendor_sim::BodyVersion const body { m_archive, "\"v1\"", "" };
                    // The code HOLD gets an answer that stalls, which keeps a job running for as
                    // long as a test needs it to.
                    if (request.matches[1] == "HOLD") {
                        vendor_sim::serve_ranged(request, response, body, vendor_sim::RangeSupport::Honoured,
                            { vendor_sim::Interruption::Kind::Stall, 100, std::chrono::minutes(10) }, m_gate);
                        return;
                    }
                    // A Range of the form "bytes=-N" asks for the last N bytes. Such a request is
                    // answered truly in each mode, so a job gets past its first look and meets the
                    // odd answer only when it fetches entries.
                    bool const looks_at_tail = range.starts_with("bytes=-");
                    if (parts == Parts::whole_body && !looks_at_tail) {
                        vendor_sim::serve_ranged(
                            request, response, body, vendor_sim::RangeSupport::Ignored, {}, m_gate);
                        return;
                    }
                    if (parts == Parts::shifted && !range.empty() && !looks_at_tail) {
                        // A part that starts one byte later than asked for, sent
                        // as it stands (httplib would cut it to the Range asked).
                        const_cast<httplib::Request&>(request).ranges.clear();
                        // For "bytes=100-199" stoull() stops at the dash and gives 100, so first
                        // is 101 and last is 199. The answer then carries 99 bytes, and its
                        // Content-Range header truthfully says 101-199.
                        std::uint64_t const first = std::stoull(range.substr(6)) + 1;
                        std::uint64_t const last = std::stoull(range.substr(range.find('-') + 1));
                        response.status = 206;
                        response.set_header("Content-Range",
                            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/"
                                + std::to_string(m_archive->size()));
                        response.set_content(reinterpret_cast<char const*>(m_archive->data() + first), last - first + 1,
                            "application/zip");
                        return;
                    }
                    // The whole archive is handed over even when a Range was asked for, since
                    // httplib itself cuts the body to the requested part. This serves the tail
                    // look, honoured parts and full downloads.
                    response.set_content(
                        reinterpret_cast<char const*>(m_archive->data()), m_archive->size(), "application/zip");
                });
            m_server.start();
        }

        // The folder given is the parent: the product ends up in "Deep Kit" below it. Installing
        // again elsewhere makes the library point to the newer place, so the last install is the
        // one that repair() works on.
        Result<void> install(fs::path const& install_dir, std::string const& code = "KIT")
        {
            RecordingSink events;
            return run_download_job({ code, "dl-" + code, install_dir.string() }, { m_server.url("/api/download") },
                m_context, m_unfinished, events);
        }

        Result<void> repair(RecordingSink& events, std::stop_token stop = {})
        {
            // The job is given only the product key, not a folder, so it has to find the files
            // through what an earlier install() recorded in m_context. A default stop token never
            // asks for a stop.
            return run_repair_job(
                { "deep-kit", "repair-1" }, { m_server.url("/api/download") }, m_context, events, std::move(stop));
        }

        // The Range headers asked for since the last call, in order.
        std::vector<std::string> ranges_asked()
        {
            std::lock_guard lock(m_mutex);
            // The log is emptied as it is read. Tests also call this and drop the result, so that
            // requests made by the installs that set the scene are not counted.
            return std::exchange(m_ranges, {});
        }

        void answer_parts(Parts parts)
        {
            std::lock_guard lock(m_mutex);
            m_parts = parts;
        }

        void wait_for_request()
        {
            std::unique_lock lock(m_mutex);
            // Returns at once if the log already holds a request, so ranges_asked() must have been
            // called after any earlier install. The predicate also covers a request that came in
            // before the wait began.
            m_changed.wait(lock, [this] { return !m_ranges.empty(); });
        }

        // The Range a fetch of the entries of these files asks for: each
        // from its local header to the next local header (or the directory).
        std::string range_of(std::string const& name) const
        {
            auto archive = zip::ZipArchive::open(*m_archive);
            auto where = zip::locate_central_directory(zip::ArchiveWindow::whole(*m_archive));
            EXPECT_TRUE(archive && where);
            // The directory offset closes the range of the last entry, which has no local header
            // after it. It lies behind all local headers, so upper_bound() finds an end for each
            // entry.
            std::vector<std::uint64_t> starts { where->offset };
            std::uint64_t first = 0;
            for (auto const& entry : archive->entries()) {
                starts.push_back(entry.local_header_offset);
                if (entry.name == name)
                    first = entry.local_header_offset;
            }
            std::sort(starts.begin(), starts.end());
            // With headers at 0, 300 and 600 and the directory at 900, the entry at 300 gives
            // "bytes=300-599"; the end of a Range is inclusive, hence the minus one. The name must
            // exist in the archive, as first otherwise stays 0 and names the wrong entry.
            std::uint64_t const end = *std::upper_bound(starts.begin(), starts.end(), first);
            return "bytes=" + std::to_string(first) + "-" + std::to_string(end - 1);
        }

        std::optional<InstallationList> list_of(std::string const& key)
        {
            auto list = read_installation_list(AppFolder(m_app.path()), key);
            EXPECT_TRUE(list);
            // A list that could not be read fails the test and also comes back as nullopt, the
            // same as no list, so callers check the result before they use its entries.
            return list ? *list : std::nullopt;
        }

        std::string verify_message()
        {
            auto verified = verify_installation(m_context, "deep-kit");
            EXPECT_TRUE(verified) << verified.error().message;
            return verified ? verified->message : std::string();
        }

        // Declared before m_context and m_unfinished, which are built from its path. Tests read
        // the settings and lists back from this same folder to see what a job really stored.
        TempFolder m_app;
        TempFolder m_user;
        InstallerContext m_context { started_context(m_app.path()) };
        UnfinishedDownloads m_unfinished { m_app.path() / UnfinishedDownloads::file_name };
        testing::LoopbackServer m_server;
        vendor_sim::StallGate m_gate;
        std::shared_ptr<std::vector<std::uint8_t> const> m_archive { std::make_shared<std::vector<std::uint8_t> const>(
            kit_archive()) };
        // Guards m_ranges and m_parts, which the archive route uses on server threads while the
        // test thread reads or changes them.
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::vector<std::string> m_ranges;
        Parts m_parts { Parts::honoured };
    };

    // The request expected first from a job that turns to the archive. The end of a ZIP holds its
    // directory, from which the entries and their places are known without fetching file data.
    std::string const tail_look = "bytes=-" + std::to_string(zip::end_records_reach);

    TEST_F(RepairTest, repair_fetches_only_the_damaged_entries_and_the_result_equals_a_fresh_install)
    {
        // The fresh copy is installed first and serves as the reference; the second install is
        // then the recorded one, which the repair works on.
        ASSERT_TRUE(install(m_user / "fresh"));
        ASSERT_TRUE(install(m_user.path()));
        fs::path const kit = m_user / "Deep Kit";
        fs::remove(kit / "Samples" / "kick.wav");
        fs::remove(kit / "Presets" / "warm.txt");
        // Succeeds only because the folder is empty by now. The repair therefore has to create the
        // folder again before it can write warm.txt.
        fs::remove(kit / "Presets");
        std::string changed = read_file(kit / "notes.txt");
        // Flips a single bit and keeps the size, so the damage can be found only by looking at the
        // content.
        changed[100] ^= 1;
        write_file(kit / "notes.txt", changed);
        ino_t const untouched = inode_of(kit / "Samples" / "snare.wav");
        ranges_asked();

        RecordingSink events;
        Result<void> repaired = repair(events);
        ASSERT_TRUE(repaired) << repaired.error().message;

        // The tail of the archive, then the damaged entries alone.
        std::vector<std::string> asked = ranges_asked();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front(), tail_look);
        asked.erase(asked.begin());
        // The order of the part requests is left open, so both lists are sorted; only the tail
        // look has to come first.
        std::sort(asked.begin(), asked.end());
        std::vector<std::string> expected { range_of("Deep Kit/Samples/kick.wav"),
            range_of("Deep Kit/Presets/warm.txt"), range_of("Deep Kit/notes.txt") };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(asked, expected);

        EXPECT_EQ(tree(kit), tree(m_user / "fresh" / "Deep Kit"));
        EXPECT_EQ(inode_of(kit / "Samples" / "snare.wav"), untouched);
        // No temporary or scratch file stays behind.
        EXPECT_EQ(names_in(m_user.path()), (std::vector<std::string> { "Deep Kit", "fresh" }));
        EXPECT_EQ(verify_message(), "All 5 files of Deep Kit are intact");

        auto const progress = events.payloads("download-progress");
        ASSERT_FALSE(progress.empty());
        for (auto const& payload : progress) {
            EXPECT_EQ(payload["id"], "repair-1");
            EXPECT_EQ(payload["statusMessage"], "Repairing...");
        }
        EXPECT_EQ(progress.back()["progress"], 100.0);
        // Comparing the whole list also proves that the event came exactly once. The count is 3
        // because the recreated Presets folder is not a file.
        EXPECT_EQ(events.payloads("done_adding_product"),
            (std::vector<nlohmann::json> {
                { { "downloadId", "repair-1" }, { "message", "Repaired 3 files of Deep Kit" }, { "status", 200 } } }));
    }

    TEST_F(RepairTest, a_lying_range_answer_fails_cleanly_and_leaves_the_good_files_alone)
    {
        ASSERT_TRUE(install(m_user.path()));
        fs::path const kit = m_user / "Deep Kit";
        write_file(kit / "notes.txt", "the user's edit");
        auto const before = tree(kit);
        // Set after the install, so that only the repair meets shifted parts. Each comes with
        // status 206 and a Content-Range that does not fit the request, which the job has to
        // notice.
        answer_parts(Parts::shifted);

        RecordingSink events;
        Result<void> repaired = repair(events);
        ASSERT_FALSE(repaired);
        EXPECT_EQ(repaired.error().message, "The archive server sent a part of the archive that was not asked for");
        EXPECT_EQ(tree(kit), before);
        EXPECT_EQ(names_in(m_user.path()), (std::vector<std::string> { "Deep Kit" }));
        EXPECT_TRUE(events.payloads("done_adding_product").empty());
        // The installation list must survive a failed repair with its five files and three
        // folders, or a later repair would have less to go by.
        EXPECT_EQ(list_of("deep-kit")->entries.size(), 8u);
    }

    TEST_F(RepairTest, a_server_without_range_costs_a_full_download_from_which_only_the_damaged_files_are_written)
    {
        ASSERT_TRUE(install(m_user / "fresh"));
        ASSERT_TRUE(install(m_user.path()));
        fs::path const kit = m_user / "Deep Kit";
        // Cuts the file to 10 of its 30000 bytes, so this damage shows in the size alone.
        fs::resize_file(kit / "Samples" / "hat.wav", 10);
        ino_t const untouched = inode_of(kit / "notes.txt");
        answer_parts(Parts::whole_body);
        ranges_asked();

        RecordingSink events;
        Result<void> repaired = repair(events);
        ASSERT_TRUE(repaired) << repaired.error().message;
        // The look, the part the server answered whole, then the whole archive.
        EXPECT_EQ(ranges_asked(), (std::vector<std::string> { tail_look, range_of("Deep Kit/Samples/hat.wav"), "-" }));
        EXPECT_EQ(tree(kit), tree(m_user / "fresh" / "Deep Kit"));
        // The full download contained notes.txt as well. The unchanged inode shows that the intact
        // file was not replaced from it.
        EXPECT_EQ(inode_of(kit / "notes.txt"), untouched);
        EXPECT_EQ(names_in(m_user.path()), (std::vector<std::string> { "Deep Kit", "fresh" }));
        EXPECT_EQ(events.payloads("done_adding_product").at(0)["message"], "Repaired 1 file of Deep Kit");
    }

    TEST_F(RepairTest, repair_never_writes_through_a_link_that_took_a_folders_place)
    {
        ASSERT_TRUE(install(m_user.path()));
        fs::path const kit = m_user / "Deep Kit";
        fs::create_directories(m_user / "elsewhere");
        write_file(m_user / "elsewhere" / "kick.wav", "not the product's");
        fs::remove_all(kit / "Samples");
        // Seen through the link, kick.wav has the wrong content and the other samples are missing,
        // so the repair has a reason to write there. Following the link would change files that do
        // not belong to the product.
        fs::create_directory_symlink(m_user / "elsewhere", kit / "Samples");

        RecordingSink events;
        Result<void> repaired = repair(events);
        ASSERT_FALSE(repaired);
        // Only the start of the message is compared, because it is left open which of the sample
        // files is tried first.
        EXPECT_TRUE(repaired.error().message.starts_with("Could not write Samples/")) << repaired.error().message;
        EXPECT_EQ(tree(m_user / "elsewhere"),
            (std::vector<std::pair<std::string, std::string>> { { "kick.wav", "not the product's" } }));
        EXPECT_TRUE(fs::is_symlink(kit / "Samples"));
    }

    TEST_F(RepairTest, repair_of_an_intact_product_fetches_nothing_and_says_so)
    {
        ASSERT_TRUE(install(m_user.path()));
        ranges_asked();
        RecordingSink events;
        ASSERT_TRUE(repair(events));
        // Not even the tail look is allowed: the damage check has to work from what the install
        // recorded locally.
        EXPECT_TRUE(ranges_asked().empty());
        EXPECT_EQ(events.payloads("done_adding_product").at(0)["message"],
            "All 5 files of Deep Kit are intact: nothing to repair");
    }

    TEST_F(RepairTest, repair_refuses_what_it_cannot_trust)
    {
        ASSERT_TRUE(install(m_user.path()));
        // Gives both attempts below something to repair, so they cannot end early as intact. The
        // last check, that the file is still missing, shows that neither refusal wrote anything.
        fs::remove(m_user / "Deep Kit" / "notes.txt");

        // The code now names another product: its files are not these.
        auto list = list_of("deep-kit");
        ASSERT_TRUE(list);
        // The stored list is where the repair takes the product code from. With OTHER the server
        // answers "other-kit", which does not match the "deep-kit" being repaired.
        list->product_code = "OTHER";
        ASSERT_TRUE(write_installation_list(AppFolder(m_app.path()), *list));
        RecordingSink events;
        Result<void> other = repair(events);
        ASSERT_FALSE(other);
        EXPECT_EQ(other.error().message, "The product code of Deep Kit now names another product");

        // A list that kept no code has no way to ask for the archive.
        list->product_code.clear();
        ASSERT_TRUE(write_installation_list(AppFolder(m_app.path()), *list));
        Result<void> no_code = repair(events);
        ASSERT_FALSE(no_code);
        EXPECT_EQ(no_code.error().message,
            "Deep Kit was installed before the app kept its product code: install it again to repair it");
        EXPECT_FALSE(fs::exists(m_user / "Deep Kit" / "notes.txt"));
    }

    TEST_F(RepairTest, a_cancelled_repair_keeps_every_file_as_it_was)
    {
        ASSERT_TRUE(install(m_user.path()));
        fs::path const kit = m_user / "Deep Kit";
        write_file(kit / "notes.txt", "the user's edit");
        auto const before = tree(kit);
        std::stop_source stop;
        // The stop is requested before the job starts, so the result does not depend on timing.
        // The edited file gives the repair work that it must leave undone.
        stop.request_stop();
        RecordingSink events;
        Result<void> cancelled = repair(events, stop.get_token());
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().message, "Repair cancelled");
        EXPECT_EQ(tree(kit), before);
        EXPECT_EQ(names_in(m_user.path()), (std::vector<std::string> { "Deep Kit" }));
    }

    TEST_F(RepairTest, adopting_an_intact_folder_fetches_no_entry_data)
    {
        ASSERT_TRUE(install(m_user / "old computer"));
        fs::create_directories(m_user / "new computer");
        fs::copy(
            m_user / "old computer" / "Deep Kit", m_user / "new computer" / "Deep Kit", fs::copy_options::recursive);
        write_file(m_user / "new computer" / "Deep Kit" / "my own.txt", "mine");
        auto const before = tree(m_user / "new computer");
        ranges_asked();

        ASSERT_TRUE(install(m_user / "new computer"));
        // The single tail look shows that the files already there were accepted without
        // downloading their data again.
        EXPECT_EQ(ranges_asked(), (std::vector<std::string> { tail_look }));
        EXPECT_EQ(tree(m_user / "new computer"), before);

        // Recorded where it is now; what was there before the install is
        // marked so, and the user's own file is no part of the list.
        auto setting = RuntimeSetting::load_config(AppFolder(m_app.path()));
        ASSERT_TRUE(setting);
        EXPECT_EQ(
            setting->product_library.at("deep-kit").install_path, (m_user / "new computer" / "Deep Kit").string());
        auto list = list_of("deep-kit");
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->folder_existed_before);
        EXPECT_EQ(list->entries.size(), 8u);
        for (auto const& entry : list->entries)
            EXPECT_TRUE(entry.existed_before) << entry.path;
        EXPECT_EQ(verify_message(), "All 5 files of Deep Kit are intact");

        // Removing it takes the product's files and keeps the user's.
        auto told
            = delete_installation(m_context, { "deep-kit", (m_user / "new computer" / "Deep Kit").string(), true });
        ASSERT_TRUE(told);
        // Counts only my own.txt. Files marked as existing before the install still belong to the
        // product and are removed with it.
        EXPECT_EQ(
            *told, "Kept 1 file that was not part of Deep Kit in " + (m_user / "new computer" / "Deep Kit").string());
        EXPECT_EQ(read_file(m_user / "new computer" / "Deep Kit" / "my own.txt"), "mine");
        EXPECT_FALSE(fs::exists(m_user / "new computer" / "Deep Kit" / "notes.txt"));
    }

    TEST_F(RepairTest, adopting_a_folder_with_one_changed_and_one_missing_file_fetches_only_those_entries)
    {
        ASSERT_TRUE(install(m_user / "fresh"));
        fs::create_directories(m_user / "backup");
        fs::copy(m_user / "fresh" / "Deep Kit", m_user / "backup" / "Deep Kit", fs::copy_options::recursive);
        fs::path const kit = m_user / "backup" / "Deep Kit";
        write_file(kit / "Samples" / "snare.wav", "a different snare");
        // An empty folder has no data to fetch, so it adds no request: the three expected are the
        // tail look, snare.wav and hat.wav.
        fs::remove_all(kit / "Empty");
        fs::remove(kit / "Samples" / "hat.wav");
        ino_t const untouched = inode_of(kit / "notes.txt");
        ranges_asked();

        ASSERT_TRUE(install(m_user / "backup"));
        std::vector<std::string> asked = ranges_asked();
        ASSERT_EQ(asked.size(), 3u);
        EXPECT_EQ(asked[0], tail_look);
        // Sorting starts behind the first element, which must remain the tail look checked above.
        std::sort(asked.begin() + 1, asked.end());
        std::vector<std::string> expected { range_of("Deep Kit/Samples/snare.wav"),
            range_of("Deep Kit/Samples/hat.wav") };
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(std::vector<std::string>(asked.begin() + 1, asked.end()), expected);
        EXPECT_EQ(tree(kit), tree(m_user / "fresh" / "Deep Kit"));
        EXPECT_EQ(inode_of(kit / "notes.txt"), untouched);

        // The file that was missing is the installation's own; the folder
        // it made too.
        auto list = list_of("deep-kit");
        ASSERT_TRUE(list);
        for (auto const& entry : list->entries) {
            // snare.wav is rewritten but was there before, so it keeps existed_before as true.
            // Only the missing file and the missing folder count as made by this install.
            bool const made = entry.path == "Samples/hat.wav" || entry.path == "Empty";
            EXPECT_EQ(entry.existed_before, !made) << entry.path;
        }
    }

    // Asks the job to stop at its first "Unzipping..." event.
    class StopAtFirstFile final : public EventSink {
    public:
        // Copies of a stop_source share one stop state, so a request made through this copy
        // reaches the token that the test took from its own.
        explicit StopAtFirstFile(std::stop_source stop)
            : m_stop(std::move(stop))
        {
        }
        void emit(std::string const& name, nlohmann::json payload) override
        {
            // The event name is tested first because at() throws when the key is absent, and other
            // events need not carry a statusMessage.
            if (name == "download-progress" && payload.at("statusMessage") == "Unzipping...")
                m_stop.request_stop();
        }

    private:
        std::stop_source m_stop;
    };

    TEST_F(RepairTest, a_cancelled_adoption_removes_only_the_files_it_created)
    {
        ASSERT_TRUE(install(m_user / "fresh"));
        fs::create_directories(m_user / "backup");
        fs::copy(m_user / "fresh" / "Deep Kit", m_user / "backup" / "Deep Kit", fs::copy_options::recursive);
        fs::path const kit = m_user / "backup" / "Deep Kit";
        // Two files are missing, so the job has entries to write when the stop arrives. The tree
        // must afterwards equal the one before, with anything created taken away again and the
        // adopted files and my own.txt kept.
        fs::remove(kit / "Samples" / "kick.wav");
        fs::remove(kit / "Samples" / "hat.wav");
        write_file(kit / "my own.txt", "mine");
        auto const before = tree(m_user / "backup");

        std::stop_source stop;
        StopAtFirstFile events(stop);
        Result<void> cancelled = run_download_job({ "KIT", "dl-adopt", (m_user / "backup").string() },
            { m_server.url("/api/download") }, m_context, m_unfinished, events, stop.get_token());
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().message, "Download cancelled");
        EXPECT_EQ(tree(m_user / "backup"), before);
        auto setting = RuntimeSetting::load_config(AppFolder(m_app.path()));
        ASSERT_TRUE(setting);
        // The library must still name the earlier install, as a cancelled adoption may not take
        // over the record.
        EXPECT_EQ(setting->product_library.at("deep-kit").install_path, (m_user / "fresh" / "Deep Kit").string());
    }

    TEST_F(RepairTest, a_removal_while_a_job_writes_into_the_same_folder_is_refused)
    {
        ASSERT_TRUE(install(m_user / "first"));
        auto const installed = tree(m_user / "first" / "Deep Kit");
        // Clears the requests of the install above; otherwise wait_for_request() would return
        // before the held job had asked for anything.
        ranges_asked();
        // A record of another product whose folder holds the running job's.
        ASSERT_TRUE(m_context.with_library([&](RuntimeSetting& setting) {
            return setting.save_new_product(
                { (m_user / "first").string(), "Around Kit", "around", "", "sdk", "1.00 MB", "", "", "" });
        }));

        std::stop_source stop;
        RecordingSink held_events;
        // The job runs on its own thread while the test tries the removals. It uses stop and
        // held_events by reference, so both are declared before held and outlive it.
        auto held = std::async(std::launch::async, [&] {
            return run_download_job({ "HOLD", "dl-hold", (m_user / "first").string() },
                { m_server.url("/api/download") }, m_context, m_unfinished, held_events, stop.get_token());
        });
        wait_for_request();

        // Tries the job's own folder and then the folder around it, since deleting the parent
        // would take the files from under the job just as well. Both refusals name Deep Kit, the
        // product being installed.
        for (auto const& [key, folder] : std::vector<std::pair<std::string, fs::path>> {
                 { "deep-kit", m_user / "first" / "Deep Kit" }, { "around", m_user / "first" } }) {
            SCOPED_TRACE(key);
            auto refused = delete_installation(m_context, { key, folder.string(), true });
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.error().message,
                "Cannot delete " + folder.string() + " now: Deep Kit is already being installed into this folder");
        }
        EXPECT_EQ(tree(m_user / "first" / "Deep Kit"), installed);
        auto setting = RuntimeSetting::load_config(AppFolder(m_app.path()));
        ASSERT_TRUE(setting);
        EXPECT_TRUE(setting->product_library.contains("deep-kit"));
        EXPECT_TRUE(setting->product_library.contains("around"));

        stop.request_stop();
        // Waits for the job to end, and with it its claim on the folder. Without this wait the
        // removal below could still be refused.
        EXPECT_FALSE(held.get());
        // Once the job has ended the removal goes through.
        auto told = delete_installation(m_context, { "deep-kit", (m_user / "first" / "Deep Kit").string(), true });
        ASSERT_TRUE(told);
        EXPECT_FALSE(fs::exists(m_user / "first" / "Deep Kit"));
    }

}
}
