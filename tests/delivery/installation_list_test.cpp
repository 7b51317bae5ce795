/*
 * Follows a product through install, reinstall, move, verification and removal, and checks the
 * list of installed entries that these steps share. A loopback vendor maps a code to a record and
 * an archive, real jobs install into a temporary user folder, and the list and library are then
 * read back from the app folder. The list records what the product brought and what was there
 * before, which decides what removal may delete and what verification compares. One special code
 * stalls its archive so that a test can act while a job is running; a mutex, a condition variable
 * and a gate coordinate that with the server thread.
 */
#include "installer_context/installer_context.hpp"
#include "lib/change_install_path.hpp"
#include "lib/delete_installation.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/verify_installation.hpp"
#include "lib/zip/crc32.hpp"
#include "loopback_server.hpp"
#include "ranged_body.hpp"
#include "support/files.hpp"
#include "support/recording_sink.hpp"
#include "support/started_context.hpp"
#include "support/temp_folder.hpp"
#include "zip_writer.hpp"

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

    // What the vendor offers under a code: the fields its record reports and the content of its
    // archive.
    struct Product {
        std::string file_name;
        std::string name;
        std::string key;
        std::vector<std::pair<std::string, std::string>> entries; // a name ending in '/' is a folder
    };

    // The sizes are fixed so that tests can state them: 3000, 2000 and 9 bytes. Both products
    // carry a kick.wav with different content and length, so a mix-up between them would show in
    // size and CRC.
    Product const deep_kit { "Deep Kit.zip", "Deep Kit", "deep-kit",
        { { "Deep Kit/", "" }, { "Deep Kit/Samples/", "" }, { "Deep Kit/Samples/kick.wav", std::string(3000, 'k') },
            { "Deep Kit/Samples/snare.wav", std::string(2000, 's') }, { "Deep Kit/notes.txt", "new notes" } } };
    // Its archive is named after a folder the user already has.
    Product const harbor_drums { "Documents.zip", "Harbor Drums", "harbor-drums",
        { { "Documents/", "" }, { "Documents/Harbor/", "" }, { "Documents/Harbor/kick.wav", std::string(1500, 'h') },
            { "Documents/readme.txt", "read me" } } };

    // The trailing slash alone decides whether an entry becomes a folder; the content of such an
    // entry is ignored.
    std::vector<std::uint8_t> archive_of(Product const& product)
    {
        zip_writer::ZipWriter writer;
        for (auto const& [name, content] : product.entries) {
            if (name.ends_with('/'))
                writer.add_folder(name);
            else
                writer.add_file(name, content);
        }
        return writer.finish_to_bytes();
    }

    // Computed over the plain content starting from 0, to give the value expected in the list for
    // that file.
    std::uint32_t crc_of(std::string const& content)
    {
        return zip::crc32(0, { reinterpret_cast<std::uint8_t const*>(content.data()), content.size() });
    }

    // Device and inode numbers identify a folder however its path is spelled. The check is an
    // EXPECT because the fatal ASSERT form cannot be used in a function that returns a value; if
    // stat fails, the zeroed struct gives an identity of 0 and 0.
    FolderIdentity identity(fs::path const& folder)
    {
        struct stat status { };
        EXPECT_EQ(::stat(folder.c_str(), &status), 0);
        return { static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino) };
    }

    // Every file and folder below `folder`, relative, sorted.
    std::vector<std::string> tree(fs::path const& folder)
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::recursive_directory_iterator(folder))
            found.push_back(fs::relative(entry.path(), folder).generic_string());
        // Directory iteration has no fixed order, so sorting is what makes comparison with a
        // literal list possible.
        std::sort(found.begin(), found.end());
        return found;
    }

    // Asks the job to stop at the first extraction event.
    class StopAtExtraction final : public EventSink {
    public:
        // Copies of a stop source share one stop state, so a request made through this copy
        // reaches the token the test handed to the job.
        explicit StopAtExtraction(std::stop_source stop)
            : m_stop(std::move(stop))
        {
        }
        void emit(std::string const& name, nlohmann::json payload) override
        {
            // The name is tested first because at() throws when the key is absent, and other
            // events need not carry a status message. Later matches are harmless: asking again for
            // a stop that was already requested does nothing.
            if (name == "download-progress" && payload.at("statusMessage") == "Unzipping...")
                m_stop.request_stop();
        }

    private:
        std::stop_source m_stop;
    };

    // A real library in a temporary app folder, a loopback vendor serving the
    // products above by code, and real download jobs.
    class InstallationListTest : public ::testing::Test {
    protected:
        // A HOLD request can stall for minutes on this gate. The destructor's body runs before any
        // member is destroyed, so the stalled handler is let go before the server is taken down.
        ~InstallationListTest() override { m_gate.open(); }

        void SetUp() override
        {
            // Filled before the server starts and only read afterwards, so the handlers use the
            // map without a lock.
            m_archives["KIT"] = std::make_shared<std::vector<std::uint8_t> const>(archive_of(deep_kit));
            m_archives["DOCS"] = std::make_shared<std::vector<std::uint8_t> const>(archive_of(harbor_drums));
            m_server.bind();
            m_server.server().Get(
                "/api/download", [this](httplib::Request const& request, httplib::Response& response) {
                    std::string const code = request.get_param_value("code");
                    // Every code other than DOCS gets Deep Kit, so HOLD describes the same product
                    // as KIT and differs only in how its archive is served.
                    Product const& product = code == "DOCS" ? harbor_drums : deep_kit;
                    // The code is carried on in the archive address, which is how the second route
                    // knows whether to serve normally or to stall.
                    nlohmann::json record = { { "message", "ok" }, { "url", m_server.url("/archive/" + code) },
                        { "file_name", product.file_name }, { "product_name", product.name },
                        { "product_key", product.key }, { "download_count", 1 }, { "tag", "sdk" }, { "specs", "" },
                        { "description", "" }, { "release_date", "" } };
                    response.set_content(record.dump(), "application/json");
                });
            m_server.server().Get(
                R"(/archive/(\w+))", [this](httplib::Request const& request, httplib::Response& response) {
                    std::string const code = request.matches[1];
                    if (code == "HOLD") {
                        {
                            // The flag is set under the mutex before the notification, so a waiter
                            // either sees it at once or is woken after it changed. It is never
                            // reset, so a test can wait for one held request only.
                            std::lock_guard lock(m_mutex);
                            m_held = true;
                        }
                        m_changed.notify_all();
                        // HOLD has no archive of its own in the map, hence the explicit use of
                        // KIT's bytes.
                        vendor_sim::serve_ranged(request, response, { m_archives.at("KIT"), "\"v1\"", "" },
                            vendor_sim::RangeSupport::Honoured,
                            { vendor_sim::Interruption::Kind::Stall, 100, std::chrono::minutes(10) }, m_gate);
                        return;
                    }
                    auto const& bytes = *m_archives.at(code);
                    response.set_content(reinterpret_cast<char const*>(bytes.data()), bytes.size(), "application/zip");
                });
            m_server.start();
        }

        // The download id is derived from the code, so installing the same code twice in one test
        // reuses the id. With the default stop token the job can never be asked to stop.
        Result<void> install(
            std::string const& code, fs::path const& install_dir, EventSink& events, std::stop_token stop = {})
        {
            DownloadParams const params { code, "dl-" + code, install_dir.string() };
            return run_download_job(
                params, { m_server.url("/api/download") }, m_context, m_unfinished, events, std::move(stop));
        }

        // For tests that do not look at events; the sink only has to live until the job returns,
        // which this call waits for.
        Result<void> install(std::string const& code, fs::path const& install_dir)
        {
            RecordingSink events;
            return install(code, install_dir, events);
        }

        void wait_until_held()
        {
            std::unique_lock lock(m_mutex);
            // The predicate covers a request that arrived before this call: the flag is then
            // already set and the wait returns at once, although its notification has passed.
            m_changed.wait(lock, [this] { return m_held; });
        }

        // An empty result means that no list is stored. A list that could not be read also comes
        // back empty, but fails the test through the expectation, so the two cannot be confused.
        std::optional<InstallationList> list_of(std::string const& key)
        {
            auto list = read_installation_list(AppFolder(m_app.path()), key);
            EXPECT_TRUE(list);
            return list ? *list : std::nullopt;
        }

        // Loads the settings afresh from the app folder instead of asking the context, so tests
        // see what was saved and not just what is held in memory.
        ProductLibrary library()
        {
            auto setting = RuntimeSetting::load_config(AppFolder(m_app.path()));
            EXPECT_TRUE(setting);
            return setting ? setting->product_library : ProductLibrary {};
        }

        // Returns the message about files that were kept, or nothing when there is none to report.
        // A failed removal also returns nothing but is recorded as a test failure.
        std::optional<std::string> remove(std::string const& key, fs::path const& folder)
        {
            auto told = delete_installation(m_context, { key, folder.string(), true });
            EXPECT_TRUE(told) << told.error().message;
            return told ? *told : std::nullopt;
        }

        // The app's own data and the user's files live in separate folders, so a listing of the
        // user's side never contains the library or the lists.
        TempFolder m_app;
        TempFolder m_user;
        InstallerContext m_context { started_context(m_app.path()) };
        UnfinishedDownloads m_unfinished { m_app.path() / UnfinishedDownloads::file_name };
        testing::LoopbackServer m_server;
        vendor_sim::StallGate m_gate;
        std::map<std::string, std::shared_ptr<std::vector<std::uint8_t> const>> m_archives;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        // Guarded by m_mutex and announced through m_changed.
        bool m_held { false };
    };

    TEST_F(InstallationListTest, an_installation_lists_every_entry_with_its_size_crc_and_what_existed_before)
    {
        // Harbor Drums goes into a Documents folder the user already has.
        fs::create_directories(m_user / "Documents");
        // This file has the same path as one in the archive, so the install meets an entry that
        // already exists.
        write_file(m_user / "Documents" / "readme.txt", "the user's own");
        ASSERT_TRUE(install("DOCS", m_user.path()));
        ASSERT_TRUE(install("KIT", m_user.path()));

        struct Case {
            std::string key;
            fs::path folder;
            bool folder_existed_before;
            std::vector<ListedEntry> entries;
        };
        std::string const kick(1500, 'h');
        std::string const deep_kick(3000, 'k');
        std::string const snare(2000, 's');
        // Paths are relative to the product's folder, so "Documents/Harbor/kick.wav" is listed as
        // "Harbor/kick.wav" and the top folder has no entry. Folders have size and CRC 0. The
        // readme is listed with 7 bytes, the archive's "read me", not the 14 of the user's earlier
        // text, and is the one entry marked as existing before.
        for (auto const& c : std::vector<Case> {
                 { "harbor-drums", m_user / "Documents", true,
                     { { "Harbor", true, 0, 0, false }, { "Harbor/kick.wav", false, 1500, crc_of(kick), false },
                         { "readme.txt", false, 7, crc_of("read me"), true } } },
                 { "deep-kit", m_user / "Deep Kit", false,
                     { { "Samples", true, 0, 0, false }, { "Samples/kick.wav", false, 3000, crc_of(deep_kick), false },
                         { "Samples/snare.wav", false, 2000, crc_of(snare), false },
                         { "notes.txt", false, 9, crc_of("new notes"), false } } },
             }) {
            SCOPED_TRACE(c.key);
            auto list = list_of(c.key);
            ASSERT_TRUE(list);
            EXPECT_EQ(list->product_key, c.key);
            // Compares the folder itself, not its path, with the one recorded during the install.
            EXPECT_EQ(list->folder, identity(c.folder));
            EXPECT_EQ(list->folder_existed_before, c.folder_existed_before);
            EXPECT_EQ(list->entries, c.entries);
        }
        // The library file keeps its format: the record alone, nothing about lists.
        auto const document = nlohmann::json::parse(read_file(m_app / "config.json"));
        EXPECT_EQ(document.size(), 1u);
        EXPECT_EQ(document["product_library"]["deep-kit"].size(), 9u);
    }

    TEST_F(InstallationListTest, removing_from_a_folder_that_existed_before_keeps_everything_that_is_not_the_products)
    {
        fs::create_directories(m_user / "Documents" / "Taxes");
        write_file(m_user / "Documents" / "letter.txt", "dear");
        write_file(m_user / "Documents" / "Taxes" / "2025.pdf", "numbers");
        ASSERT_TRUE(install("DOCS", m_user.path()));

        auto told = remove("harbor-drums", m_user / "Documents");
        // The two files are letter.txt and Taxes/2025.pdf; the Taxes folder stays as well but is
        // not counted as a file.
        EXPECT_EQ(told, "Kept 2 files that were not part of Harbor Drums in " + (m_user / "Documents").string());
        EXPECT_EQ(tree(m_user / "Documents"), (std::vector<std::string> { "Taxes", "Taxes/2025.pdf", "letter.txt" }));
        EXPECT_EQ(read_file(m_user / "Documents" / "letter.txt"), "dear");
        EXPECT_FALSE(library().contains("harbor-drums"));
        // Removal must drop the library record and the stored list together.
        EXPECT_FALSE(list_of("harbor-drums"));
    }

    TEST_F(InstallationListTest, a_folder_the_installation_created_goes_whole)
    {
        ASSERT_TRUE(install("KIT", m_user.path()));
        // This file is in no list, yet it goes too: the install created the whole folder, so
        // nothing in it is kept or reported. In a folder that existed before, the same file would
        // have been kept.
        write_file(m_user / "Deep Kit" / "Samples" / "my-edit.wav", "added later");
        EXPECT_EQ(remove("deep-kit", m_user / "Deep Kit"), std::nullopt);
        EXPECT_FALSE(fs::exists(m_user / "Deep Kit"));
        EXPECT_FALSE(list_of("deep-kit"));
    }

    TEST_F(InstallationListTest, a_reinstall_over_the_product_keeps_its_own_folders_its_own)
    {
        ASSERT_TRUE(install("KIT", m_user.path()));
        // At this point each entry already exists on disk, put there by the first install. Were
        // they marked as existing before, the later removal would treat the product's own files as
        // the user's and leave them behind.
        ASSERT_TRUE(install("KIT", m_user.path()));
        auto list = list_of("deep-kit");
        ASSERT_TRUE(list);
        EXPECT_FALSE(list->folder_existed_before);
        for (auto const& entry : list->entries)
            EXPECT_FALSE(entry.existed_before) << entry.path;
        EXPECT_EQ(remove("deep-kit", m_user / "Deep Kit"), std::nullopt);
        EXPECT_FALSE(fs::exists(m_user / "Deep Kit"));
    }

    TEST_F(InstallationListTest,
        reconnecting_takes_only_a_folder_that_holds_the_product_and_removal_after_it_keeps_the_rest)
    {
        ASSERT_TRUE(install("KIT", m_user / "first"));
        // The user moved the product beside a file of their own.
        fs::create_directories(m_user / "moved");
        // Moved behind the app's back: the library still names the old place, which no longer
        // exists.
        fs::rename(m_user / "first" / "Deep Kit", m_user / "moved" / "Deep Kit");
        write_file(m_user / "moved" / "unrelated.txt", "mine");

        // The parent holds the product one level down, so Samples/kick.wav, the first file in the
        // list, is not found directly under it. The refusal must also leave the recorded path as
        // it was.
        Result<void> to_parent = change_install_path(m_context, { "deep-kit", (m_user / "moved").string() });
        ASSERT_FALSE(to_parent);
        EXPECT_EQ(to_parent.error().message,
            "This folder does not hold Deep Kit: expected Samples/kick.wav in " + (m_user / "moved").string());
        EXPECT_EQ(library().at("deep-kit").install_path, (m_user / "first" / "Deep Kit").string());

        ASSERT_TRUE(change_install_path(m_context, { "deep-kit", (m_user / "moved" / "Deep Kit").string() }));
        EXPECT_EQ(library().at("deep-kit").install_path, (m_user / "moved" / "Deep Kit").string());

        // A record that points at the parent anyway (an older library, a
        // hand edit) still removes nothing that is not the product's.
        ASSERT_TRUE(m_context.with_library([&](RuntimeSetting& setting) {
            return setting.save_new_install_path("deep-kit", (m_user / "moved").string());
        }));
        auto told = remove("deep-kit", m_user / "moved");
        // The four are unrelated.txt and the product's three files, which lie under "Deep Kit" and
        // so match no listed path relative to "moved". The list says that the install created its
        // folder, but that is not this folder, so it must not go whole either.
        EXPECT_EQ(told, "Kept 4 files that were not part of Deep Kit in " + (m_user / "moved").string());
        EXPECT_EQ(read_file(m_user / "moved" / "unrelated.txt"), "mine");
        EXPECT_EQ(read_file(m_user / "moved" / "Deep Kit" / "notes.txt"), "new notes");
    }

    TEST_F(InstallationListTest, removing_a_product_keeps_another_products_folder_inside_it)
    {
        ASSERT_TRUE(install("KIT", m_user.path()));
        // Puts Harbor Drums in "Deep Kit/Documents", inside a folder that the first install
        // created and that would otherwise be removed whole.
        ASSERT_TRUE(install("DOCS", m_user / "Deep Kit"));
        auto told = remove("deep-kit", m_user / "Deep Kit");
        // Both kept files belong to Harbor Drums: kick.wav and readme.txt. Deep Kit's own files
        // are gone, and the folder stays only because the other product is still in it.
        EXPECT_EQ(told, "Kept 2 files that were not part of Deep Kit in " + (m_user / "Deep Kit").string());
        EXPECT_EQ(tree(m_user / "Deep Kit"),
            (std::vector<std::string> {
                "Documents", "Documents/Harbor", "Documents/Harbor/kick.wav", "Documents/readme.txt" }));
        EXPECT_TRUE(library().contains("harbor-drums"));
    }

    TEST_F(InstallationListTest, a_second_job_into_a_folder_a_running_job_writes_is_refused_at_once)
    {
        RecordingSink held_events;
        std::stop_source stop;
        // The async policy guarantees a separate thread. A deferred task would not start until
        // get(), and the wait below would never end.
        auto held = std::async(
            std::launch::async, [&] { return install("HOLD", m_user.path(), held_events, stop.get_token()); });
        // Once the archive request has arrived the job is in the middle of its download, so the
        // attempts below really do overlap with it.
        wait_until_held();

        // The same folder by another spelling, a folder inside it, and one
        // that holds it are all refused; a folder beside it is not.
        fs::create_directories(m_user / "Deep Kit" / "inner");
        for (auto const& folder : { m_user.path(), m_user / "." / "", m_user / "Deep Kit" }) {
            SCOPED_TRACE(folder);
            // DOCS would write to "Deep Kit/Documents", inside the folder of the running job. The
            // expected message still says Deep Kit, which shows that it names the product being
            // installed, not the one refused.
            Result<void> second = install(folder == m_user / "Deep Kit" ? "DOCS" : "KIT", folder);
            ASSERT_FALSE(second);
            EXPECT_EQ(second.error().message, "Deep Kit is already being installed into this folder");
        }
        // Only the folder made by the test is there, so the refused jobs wrote nothing and the
        // held job has put nothing in place yet.
        EXPECT_EQ(tree(m_user / "Deep Kit"), (std::vector<std::string> { "inner" }));
        ASSERT_TRUE(install("KIT", m_user / "elsewhere"));

        stop.request_stop();
        // get() returns only when the job has finished, so the install that follows cannot meet it
        // still running.
        Result<void> cancelled = held.get();
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().message, "Download cancelled");
        // Once the running job has ended, the folder is free again.
        EXPECT_TRUE(install("KIT", m_user.path()));
    }

    TEST_F(InstallationListTest, cancelling_a_job_over_a_finished_installation_keeps_that_installation)
    {
        ASSERT_TRUE(install("KIT", m_user.path()));
        auto const before = tree(m_user / "Deep Kit");
        std::stop_source stop;
        // The stop comes when unpacking begins, after the whole archive was downloaded, which is
        // the point where a careless clean-up could take the earlier installation with it.
        StopAtExtraction events(stop);
        Result<void> cancelled = install("KIT", m_user.path(), events, stop.get_token());
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().message, "Download cancelled");
        EXPECT_EQ(tree(m_user / "Deep Kit"), before);
        // The tree comparison covers names only; reading one file back shows that its content is
        // complete too.
        EXPECT_EQ(read_file(m_user / "Deep Kit" / "Samples" / "kick.wav"), std::string(3000, 'k'));
        EXPECT_TRUE(library().contains("deep-kit"));
        EXPECT_TRUE(list_of("deep-kit"));
    }

    TEST_F(InstallationListTest, verify_finds_missing_truncated_changed_and_replaced_files)
    {
        ASSERT_TRUE(install("KIT", m_user.path()));
        auto intact = verify_installation(m_context, "deep-kit");
        ASSERT_TRUE(intact) << intact.error().message;
        EXPECT_EQ(intact->message, "All 3 files of Deep Kit are intact");
        // The list has four entries, but the Samples folder is not counted as a file.
        EXPECT_EQ(intact->files, 3u);
        EXPECT_TRUE(intact->damaged.empty());

        fs::path const kit = m_user / "Deep Kit";
        fs::remove(kit / "Samples" / "kick.wav");
        fs::resize_file(kit / "Samples" / "snare.wav", 1000);
        // With the size still 9 bytes, only the CRC can reveal this change, whereas the shortened
        // snare.wav, 1000 of 2000 bytes, already differs in size.
        write_file(kit / "notes.txt", "new nOtes"); // same size, other bytes
        auto damaged = verify_installation(m_context, "deep-kit");
        ASSERT_TRUE(damaged);
        EXPECT_EQ(damaged->message, "3 of 3 files of Deep Kit are missing or changed");
        // The answers follow the order of the list, and a file that is gone is told apart from one
        // whose content differs.
        EXPECT_EQ(
            nlohmann::json(damaged->damaged), nlohmann::json::parse(R"([{"path":"Samples/kick.wav","problem":"missing"},
                {"path":"Samples/snare.wav","problem":"changed"},{"path":"notes.txt","problem":"changed"}])"));

        // A link in place of a file is not the file, even when what it names
        // holds the right bytes; nor is a folder swapped for a link followed.
        write_file(m_user / "elsewhere.txt", "new notes");
        // The old file has to go first, because a link cannot be created over an existing name.
        fs::remove(kit / "notes.txt");
        fs::create_symlink(m_user / "elsewhere.txt", kit / "notes.txt");
        fs::create_directories(m_user / "outside");
        // Both files get exactly the content of the originals, so only the link in the path can
        // make verification reject them.
        write_file(m_user / "outside" / "kick.wav", std::string(3000, 'k'));
        write_file(m_user / "outside" / "snare.wav", std::string(2000, 's'));
        fs::remove_all(kit / "Samples");
        fs::create_directory_symlink(m_user / "outside", kit / "Samples");
        auto linked = verify_installation(m_context, "deep-kit");
        ASSERT_TRUE(linked);
        for (auto const& file : linked->damaged)
            EXPECT_EQ(file.problem, DamagedFileAnswer::Problem::missing) << file.path;
        // The count matters as well: with an empty result the loop above would pass without
        // checking anything.
        EXPECT_EQ(linked->damaged.size(), 3u);
    }

    TEST_F(InstallationListTest, verify_refuses_a_product_it_has_nothing_to_check_against)
    {
        // Saves a library record without running a job, so the product is known but no list was
        // ever written for it.
        ASSERT_TRUE(m_context.with_library([&](RuntimeSetting& setting) {
            return setting.save_new_product(
                { m_user.path().string(), "Old Kit", "old", "", "sdk", "1.00 MB", "", "", "" });
        }));
        // The first key is in the library, so its message can give the product's name; the second
        // is not, and gets a general text.
        for (auto const& [key, text] : std::vector<std::pair<std::string, std::string>> {
                 { "old",
                     "Old Kit was installed before the app kept a list of its files: there is nothing to check it "
                     "against" },
                 { "unknown", "This product is not in the library" } }) {
            auto reply = verify_installation(m_context, key);
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, text);
        }
    }

}
}
