/*
 * Runs whole download jobs against a local server and checks that entries are unpacked while the
 * archive is still arriving, and that pauses, kills, changed archives and bad entries leave the
 * right files behind. product() builds an archive together with the files it should produce,
 * offer_product() hands it to the server, run() carries out the job, and the install folder is
 * then compared with tree_of_files(). Tests that hold the server midway run the job on a second
 * thread. They replace the held offer with an uncut one before opening m_gate, so that the
 * follow-up request is not held again. The offer is shared with the server's handlers under
 * m_mutex.
 */
#include "job_fixture.hpp"
#include "lib/delete_installation.hpp"
#include "lib/delivery/created_journal.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/zip_archive.hpp"

#include <csignal>
#include <cstdlib>
#include <gtest/gtest.h>

namespace orvane {
namespace {

    using testing::PartialDownloadJobTest;
    using testing::pattern;
    using testing::read_file;
    using testing::text_of;
    using testing::tree_of;
    using testing::write_file;
    using vendor_sim::BodyVersion;
    using vendor_sim::Interruption;
    using vendor_sim::RangeSupport;
    using zip_writer::Method;

    namespace fs = std::filesystem;

    // An archive and the files it puts into the product folder.
    struct Product {
        std::vector<std::uint8_t> bytes;
        // Maps an entry name to its content, without folders. Tests erase a name here when the
        // entry should not reach the disk.
        std::map<std::string, std::string> files;

        std::shared_ptr<std::vector<std::uint8_t> const> shared() const
        {
            // A copy, so the server can keep serving it after this Product is gone.
            return std::make_shared<std::vector<std::uint8_t> const>(bytes);
        }
        // Where entry `index`'s local header starts.
        std::uint64_t entry_offset(std::size_t index) const
        {
            // The index counts the folder entry that product() writes first: in two_samples, 0 is
            // "Deep Kit/", 1 the first sample, 2 snare.wav and 3 the text. An index past the end
            // throws from at().
            auto archive = zip::ZipArchive::open(bytes);
            EXPECT_TRUE(archive) << archive.error().message;
            return archive->entries().at(index).local_header_offset;
        }
    };

    Product product(std::vector<zip_writer::FileSpec> const& files)
    {
        Product made;
        zip_writer::ZipWriter writer;
        // Takes index 0, which shifts the files to 1 and up. The offsets and the damaged header
        // index used in the tests rely on this.
        writer.add_folder("Deep Kit/");
        for (auto const& file : files) {
            writer.add_file(file.name, file.content, file.options);
            // Records the real content even when the options make the archive misstate its size or
            // checksum.
            made.files[file.name] = file.content;
        }
        made.bytes = writer.finish_to_bytes();
        return made;
    }

    // Two stored files of 300 kB and a short text: the first file is whole
    // on disk long before the archive is.
    Product two_samples(unsigned seed, std::string const& first = "kick.wav")
    {
        // Stored entries take up their full size in the archive, so a byte offset tells exactly
        // how much of a sample has arrived. Seeds with the same number of digits and first names
        // of the same length give archives of the same length; seed 10 in place of 9 would make
        // the text one byte longer.
        return product({ { "Deep Kit/" + first, pattern(300000, seed), { .method = Method::stored } },
            { "Deep Kit/snare.wav", pattern(300000, seed + 1), { .method = Method::stored } },
            { "Deep Kit/Read me.txt", "Made for tests " + std::to_string(seed) } });
    }

    // Has to produce the same text form as tree_of(), as the two maps are compared directly. "Deep
    // Kit/kick.wav" yields one entry with size and hash, and "Deep Kit/" with an empty value. Both
    // hashes are computed in the same run, which matters because std::hash promises no stable
    // value between runs.
    std::map<std::string, std::string> tree_of_files(std::map<std::string, std::string> const& files)
    {
        std::map<std::string, std::string> tree;
        for (auto const& [name, content] : files) {
            tree[name]
                = std::to_string(content.size()) + " bytes, hash " + std::to_string(std::hash<std::string> {}(content));
            // Climbs until the parent is empty, which a relative name reaches. An absolute name
            // would stay at the root and loop forever.
            for (fs::path folder = fs::path(name).parent_path(); !folder.empty(); folder = folder.parent_path())
                tree[folder.string() + "/"] = "";
        }
        return tree;
    }

    // Adds to the job fixture the means to change what the server offers between jobs, or while
    // one is running.
    class StreamedExtractionTest : public PartialDownloadJobTest {
    protected:
        void SetUp() override
        {
            PartialDownloadJobTest::SetUp();
            // A dropped transfer is asked again at once.
            m_transfers.resume_pauses.assign(4, std::chrono::milliseconds(0));
        }

        // The cut stays in force until the next offer. Leaving it out clears it, so offering the
        // same product again is how a held transfer is allowed to finish.
        void offer_product(Product const& product, std::string const& etag, Interruption cut = {})
        {
            std::lock_guard lock(m_mutex);
            m_body = { product.shared(), etag, "" };
            m_cut = cut;
        }
        void offer_tail(Product const& product)
        {
            std::lock_guard lock(m_mutex);
            // Carries the same tag the tests give the body, so a tail from another archive cannot
            // be told apart by its tag.
            m_tail = BodyVersion { product.shared(), "\"v1\"", "" };
        }

        // Everything in the install folder, as tree_of_files describes a product.
        std::map<std::string, std::string> installed() const { return tree_of(m_install); }

        bool holds(fs::path const& path, std::string const& content) const
        {
            std::error_code ignored;
            // For a file that is not there yet, file_size reports the largest possible value
            // instead of throwing. That differs from the content's size, so polling gets false and
            // the read is skipped.
            return fs::file_size(path, ignored) == content.size() && read_file(path) == content;
        }

        // No "Unzipping..." event came before the last "Downloading..." one.
        void expect_two_phases()
        {
            bool unzipping = false;
            for (auto const& payload : m_events.payloads("download-progress")) {
                if (payload.at("statusMessage") == "Unzipping...")
                    unzipping = true;
                else
                    EXPECT_FALSE(unzipping) << "a download event after the unzipping began";
            }
            // A job that reported no unzipping would pass the loop, so one such event is required.
            EXPECT_TRUE(unzipping);
        }
    };

    TEST_F(StreamedExtractionTest, an_entry_is_unpacked_while_the_server_still_holds_the_rest_of_the_archive)
    {
        Product const kit = two_samples(1);
        // Held just past the second sample's header: the first one is whole.
        std::uint64_t const held_at = kit.entry_offset(2) + 10;
        // Ten bytes of entry 2 are less than the 30 fixed bytes of a ZIP local header, so kick.wav
        // has arrived whole and none of snare.wav's data has.
        offer_product(kit, "\"v1\"", { Interruption::Kind::Stall, held_at, std::chrono::minutes(10) });
        UnfinishedDownloads unfinished(record_file());
        // run() returns when the job ends, so it needs its own thread while the server is held.
        // The job refers to unfinished, which therefore has to outlive it.
        auto job = std::async(std::launch::async, [&] { return run("dl-1", unfinished); });

        // Kept in a variable and checked after job.get(). A failed ASSERT at this point would
        // return and wait in the future's destructor with the gate still closed.
        bool const unpacked_early
            = wait_until([&] { return holds(m_install / "Deep Kit" / "kick.wav", kit.files.at("Deep Kit/kick.wav")); });
        // The rest is still on the server: the partial file is short of the archive.
        std::uint64_t const on_disk = PartialFile::size_on_disk(m_install.string(), archive_name).value_or(0);
        // Before the gate opens, or the next request could meet the same stall again.
        offer_product(kit, "\"v1\"");
        m_gate.open();
        Result<void> done = job.get();
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_TRUE(unpacked_early);
        EXPECT_LT(on_disk, kit.bytes.size());
        EXPECT_EQ(installed(), tree_of_files(kit.files));
        EXPECT_FALSE(fs::exists(partial_path()));
        EXPECT_TRUE(unfinished.list().downloads.empty());
        // The second request begins at held_at, so the bytes on disk are kept, and the tag guards
        // against joining them to a changed archive.
        EXPECT_EQ(body_requests(),
            (std::vector<Asked> { { "", "" }, { "bytes=" + std::to_string(held_at) + "-", "\"v1\"" } }));
        expect_two_phases();
        ASSERT_EQ(m_events.payloads("done_adding_product").size(), 1u);
        EXPECT_EQ(m_events.payloads("done_adding_product")[0].at("status"), 200);
    }

    TEST_F(StreamedExtractionTest, archives_of_every_shape_arrive_in_pieces_and_unpack_to_their_files)
    {
        // The extra 17 bytes keep the length off a round block size, so the last piece is a
        // partial one.
        std::string const big = pattern(3 * 1024 * 1024 + 17, 7);
        std::vector<zip_writer::FileSpec> many;
        // About 700 bytes each, with the index in both name and content, so entries swapped or cut
        // at a wrong boundary would show in the comparison.
        for (int index = 0; index < 300; ++index)
            many.push_back({ "Deep Kit/preset " + std::to_string(index) + ".txt",
                "preset " + std::to_string(index) + pattern(700, static_cast<unsigned>(index)) });
        struct Case {
            char const* name;
            std::vector<zip_writer::FileSpec> files;
        };
        // The last case covers entries whose sizes follow the data or sit in ZIP64 fields, where
        // the plain size fields of a local header do not tell an unpacker where the entry ends.
        std::vector<Case> const cases {
            { "one entry spread over many of the server's pieces",
                { { "Deep Kit/long.wav", big, { .method = Method::stored } } } },
            { "hundreds of small entries, many within one piece", many },
            { "every method the reader decodes",
                { { "Deep Kit/stored.wav", pattern(200000, 1), { .method = Method::stored } },
                    { "Deep Kit/deflate.wav", pattern(200000, 2), { .method = Method::deflate } },
                    { "Deep Kit/deflate64.wav", pattern(200000, 3), { .method = Method::deflate64 } },
                    { "Deep Kit/bzip2.wav", pattern(200000, 4), { .method = Method::bzip2 } },
                    { "Deep Kit/lzma.wav", pattern(200000, 5), { .method = Method::lzma } },
                    { "Deep Kit/zstd.wav", pattern(200000, 6), { .method = Method::zstd } },
                    { "Deep Kit/xz.wav", pattern(200000, 7), { .method = Method::xz } } } },
            { "data descriptors and ZIP64 fields",
                { { "Deep Kit/described.wav", pattern(250000, 8),
                      { .method = Method::deflate, .descriptor = zip_writer::Descriptor::after_data } },
                    { "Deep Kit/zip64.wav", pattern(250000, 9),
                        { .method = Method::stored, .zip64 = zip_writer::Zip64::always } } } },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            // installed() lists whatever is in the folder, so files of the previous case would
            // count as extras.
            fs::remove_all(m_install);
            fs::create_directories(m_install);
            Product const kit = product(c.files);
            offer_product(kit, "\"v1\"");
            UnfinishedDownloads unfinished(record_file());
            Result<void> done = run("dl-1", unfinished);
            ASSERT_TRUE(done) << done.error().message;
            EXPECT_EQ(installed(), tree_of_files(kit.files));
            EXPECT_FALSE(fs::exists(partial_path()));
        }
    }

    TEST_F(StreamedExtractionTest, a_pause_in_the_middle_of_an_entry_keeps_the_bytes_and_a_resume_unpacks_it_all_again)
    {
        Product const kit = two_samples(2);
        // Held in the middle of the second sample.
        std::uint64_t const held_at = kit.entry_offset(2) + 150000;
        offer_product(kit, "\"v1\"", { Interruption::Kind::Stall, held_at, std::chrono::minutes(10) });
        write_file(m_install / "mine.txt", "the user's own file");
        {
            // The scope ends before the record is read again, so what follows sees just what was
            // saved on disk, as after a restart.
            UnfinishedDownloads unfinished(record_file());
            std::string const reply = stop_when(
                [&] {
                    // Both conditions are needed: the first shows that there is something to undo,
                    // the second that the partial file has reached held_at, which the exact
                    // comparison of its bytes depends on.
                    return holds(m_install / "Deep Kit" / "kick.wav", kit.files.at("Deep Kit/kick.wav"))
                        && PartialFile::size_on_disk(m_install.string(), archive_name).value_or(0) >= held_at;
                },
                unfinished);
            EXPECT_EQ(reply, download_paused);
        }
        // Paused: the bytes and the record stay; what was unpacked went.
        EXPECT_EQ(read_file(partial_path()), text_of(kit.bytes).substr(0, held_at));
        // The folder was made by the job, so it goes together with the finished kick.wav, while
        // mine.txt next to it stays.
        EXPECT_FALSE(fs::exists(m_install / "Deep Kit"));
        EXPECT_EQ(UnfinishedDownloads(record_file()).list().downloads.size(), 1u);

        // Same tag and no cut, so the server can answer the resumed range with the rest.
        offer_product(kit, "\"v1\"");
        UnfinishedDownloads restarted(record_file());
        Result<void> resumed = run("dl-1", restarted);
        ASSERT_TRUE(resumed) << resumed.error().message;
        EXPECT_EQ(body_requests(),
            (std::vector<Asked> { { "", "" }, { "bytes=" + std::to_string(held_at) + "-", "\"v1\"" } }));
        auto expected = tree_of_files(kit.files);
        // The archive does not know this file, so its line is taken from the folder itself; its
        // content is checked separately below.
        expected["mine.txt"] = tree_of(m_install).at("mine.txt");
        EXPECT_EQ(installed(), expected);
        EXPECT_EQ(read_file(m_install / "mine.txt"), "the user's own file");
        EXPECT_FALSE(fs::exists(partial_path()));
        EXPECT_TRUE(restarted.list().downloads.empty());
    }

    // A job killed outright (kill -9, a crash) has no chance to undo what it
    // unpacked. The next start must still know those files as the download's:
    // otherwise a resume counts them as the user's, so a removal of the
    // product leaves them behind, and a cancel of the paused card keeps them.
    TEST_F(StreamedExtractionTest, what_a_killed_job_unpacked_is_the_downloads_when_it_is_resumed_or_cancelled)
    {
        // The fast style forks without running the test program again, so the child starts with
        // the state set up here and talks to the server that keeps running in the parent.
        GTEST_FLAG_SET(death_test_style, "fast");
        Product const kit = two_samples(7);
        std::uint64_t const held_at = kit.entry_offset(2) + 150000;
        fs::path const kick = m_install / "Deep Kit" / "kick.wav";
        // Written once for both rounds, so it has to survive the removal in the first and the
        // discard in the second.
        write_file(m_install / "mine.txt", "the user's own file");
        for (bool const resume : { true, false }) {
            SCOPED_TRACE(resume ? "resumed after the restart" : "cancelled after the restart");
            // Set in the parent before the fork, as the parent's server is what answers the child.
            offer_product(kit, "\"v1\"", { Interruption::Kind::Stall, held_at, std::chrono::minutes(10) });
            // The child process runs the job and dies at once, as kill -9 ends an app.
            EXPECT_EXIT(
                {
                    UnfinishedDownloads unfinished(record_file());
                    auto job = std::async(std::launch::async, [&] { return run("dl-1", unfinished); });
                    if (wait_until([&] {
                            // The kill comes after kick.wav is whole and the partial file has
                            // reached held_at. SIGKILL lets no destructor or handler run. If the
                            // wait gives up, the child leaves through _Exit(1), which does not
                            // match the expected signal, and the test fails.
                            return holds(kick, kit.files.at("Deep Kit/kick.wav"))
                                && PartialFile::size_on_disk(m_install.string(), archive_name).value_or(0) >= held_at;
                        }))
                        std::raise(SIGKILL);
                    std::_Exit(1);
                },
                ::testing::KilledBySignal(SIGKILL), "");
            // Without a leftover file the checks below would pass with nothing to prove.
            ASSERT_TRUE(holds(kick, kit.files.at("Deep Kit/kick.wav"))) << "the killed job had unpacked a file";

            offer_product(kit, "\"v1\"");
            UnfinishedDownloads restarted(record_file());
            // The record was written before the kill, so the download is still known after it.
            ASSERT_EQ(restarted.list().downloads.size(), 1u);
            if (resume) {
                Result<void> resumed = run("dl-1", restarted);
                ASSERT_TRUE(resumed) << resumed.error().message;
                auto list = read_installation_list(AppFolder(m_app.path()), "deep-kit");
                // Two levels: the read has to succeed, and it has to find a list.
                ASSERT_TRUE(list && *list);
                EXPECT_FALSE((*list)->folder_existed_before);
                // An entry marked as existing before would count as the user's and be left behind
                // by the removal that follows.
                for (auto const& entry : (*list)->entries)
                    EXPECT_FALSE(entry.existed_before) << entry.path;
                auto told = delete_installation(m_context, { "deep-kit", (m_install / "Deep Kit").string(), true });
                ASSERT_TRUE(told) << told.error().message;
                EXPECT_EQ(*told, std::nullopt);
            } else {
                // No job runs in this round, so discard() itself has to find and remove what the
                // killed one unpacked.
                restarted.discard("dl-1", {});
                EXPECT_TRUE(restarted.list().downloads.empty());
            }
            // Only the user's own file is left, and nothing names the download any more.
            EXPECT_EQ(installed(),
                (std::map<std::string, std::string> { { "mine.txt", tree_of(m_install).at("mine.txt") } }));
            EXPECT_EQ(read_file(m_install / "mine.txt"), "the user's own file");
            // The journal has to go on both paths, since the second round uses the same download
            // id.
            EXPECT_FALSE(fs::exists(CreatedJournal::file_for(m_app.path(), "dl-1")));
        }
    }

    TEST_F(StreamedExtractionTest, an_archive_that_is_not_the_one_looked_at_is_unpacked_from_the_finished_file_alone)
    {
        // The same layout and length, other names and contents: only the
        // directories tell them apart.
        Product const looked_at = two_samples(3, "kick.wav");
        Product const served = two_samples(4, "kicx.wav");
        // With equal lengths the size gives nothing away, and the first case really depends on the
        // directories differing.
        ASSERT_EQ(looked_at.bytes.size(), served.bytes.size());
        // The longer name is written in both the local header and the central directory, so this
        // archive's length differs from that of looked_at.
        Product const longer = two_samples(5, "kick-longer-name.wav");
        struct Case {
            char const* name;
            // The tail is what the job sees when it looks ahead; the body is what it then
            // downloads, and what has to end up on disk.
            Product tail;
            Product body;
        };
        std::vector<Case> const cases {
            { "a server whose tail lies about the body", looked_at, served },
            { "a body of another length than the tail's", looked_at, longer },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            fs::remove_all(m_install);
            fs::create_directories(m_install);
            offer_tail(c.tail);
            offer_product(c.body, "\"v1\"");
            UnfinishedDownloads unfinished(record_file());
            Result<void> done = run("dl-1", unfinished);
            ASSERT_TRUE(done) << done.error().message;
            // Nothing of the archive looked at is left beside the served one.
            EXPECT_EQ(installed(), tree_of_files(c.body.files));
            EXPECT_FALSE(fs::exists(partial_path()));
        }
    }

    TEST_F(StreamedExtractionTest, an_archive_that_changed_while_paused_leaves_nothing_of_the_bytes_read_before)
    {
        Product const before = two_samples(6, "kick.wav");
        Product const after = two_samples(7, "kicx.wav");
        // A different length could reveal the change early; equal lengths let the old bytes be
        // unpacked along the new directory first.
        ASSERT_EQ(before.bytes.size(), after.bytes.size());
        std::uint64_t const held_at = before.entry_offset(2) + 10;
        offer_product(before, "\"v1\"", { Interruption::Kind::Stall, held_at, std::chrono::minutes(10) });
        {
            UnfinishedDownloads unfinished(record_file());
            // The job is stopped with at least the whole first sample of the old archive on disk,
            // so there are old bytes to resume from.
            EXPECT_EQ(stop_at(held_at, unfinished), download_paused);
        }
        // Of the same length, so the resumed job unpacks the old bytes
        // along the new directory until the server sends the new archive whole.
        offer_product(after, "\"v2\"");
        UnfinishedDownloads restarted(record_file());
        Result<void> resumed = run("dl-1", restarted);
        ASSERT_TRUE(resumed) << resumed.error().message;
        // The resume sends the old tag, because the bytes on disk belong to it. The server now has
        // "v2", so it answers with the whole archive and not a range.
        EXPECT_EQ(body_requests(),
            (std::vector<Asked> { { "", "" }, { "bytes=" + std::to_string(held_at) + "-", "\"v1\"" } }));
        // The first samples have different names, so a file left over from the old archive would
        // appear as an extra entry.
        EXPECT_EQ(installed(), tree_of_files(after.files));
    }

    TEST_F(StreamedExtractionTest, a_server_without_range_is_downloaded_whole_before_anything_is_unpacked)
    {
        Product const kit = two_samples(8);
        std::uint64_t const held_at = kit.entry_offset(2) + 10;
        {
            std::lock_guard lock(m_mutex);
            // Set before the job starts, so the look ahead meets a server without ranges as well.
            m_support = RangeSupport::Ignored;
        }
        offer_product(kit, "\"v1\"", { Interruption::Kind::Stall, held_at, std::chrono::minutes(10) });
        UnfinishedDownloads unfinished(record_file());
        auto job = std::async(std::launch::async, [&] { return run("dl-1", unfinished); });
        // The stall lies beyond the first sample, so kick.wav could have been unpacked by now if
        // its place in the archive were known.
        bool const held = wait_until(
            [&] { return PartialFile::size_on_disk(m_install.string(), archive_name).value_or(0) >= held_at; });
        // The first entry's bytes are on disk, but no directory was read ahead.
        bool const unpacked_early = fs::exists(m_install / "Deep Kit");
        offer_product(kit, "\"v1\"");
        m_gate.open();
        Result<void> done = job.get();
        ASSERT_TRUE(done) << done.error().message;
        // Shows that the bytes had arrived; otherwise the absence of the folder would mean
        // nothing.
        EXPECT_TRUE(held);
        EXPECT_FALSE(unpacked_early);
        EXPECT_EQ(installed(), tree_of_files(kit.files));
        // The look cost one request; the body came whole, twice, as the
        // server cannot send the rest.
        EXPECT_EQ(body_requests().size(), 2u);
        expect_two_phases();
    }

    // Damages the local header signature of entry `index`.
    std::vector<std::uint8_t> with_damaged_header(Product const& product, std::size_t index)
    {
        std::vector<std::uint8_t> bytes = product.bytes;
        // Flips the first signature byte, 0x50 to 0xAF. The length and the central directory stay
        // as they were, so the entry is still listed and the damage shows when its local header is
        // read.
        bytes[product.entry_offset(index)] ^= 0xFF;
        return bytes;
    }

    TEST_F(StreamedExtractionTest, a_hostile_entry_late_in_the_archive_fails_the_job_as_it_fails_a_whole_extraction)
    {
        std::string const sample = pattern(300000, 9);
        // Two good entries come first, so unpacking is already under way when the bad one arrives
        // and there are files to undo.
        std::vector<zip_writer::FileSpec> const honest_start {
            { "Deep Kit/kick.wav", sample, { .method = Method::stored } },
            { "Deep Kit/snare.wav", pattern(300000, 10), { .method = Method::deflate } },
        };
        auto with = [&](std::vector<zip_writer::FileSpec> late) {
            // A copy, so the late entries of one case do not carry over into the next.
            auto files = honest_start;
            files.insert(files.end(), late.begin(), late.end());
            return product(files).bytes;
        };
        struct Case {
            char const* name;
            std::vector<std::uint8_t> archive;
        };
        // In the shared-bytes case a.wav claims 5000 stored bytes but has 1000, so its range runs
        // into b.wav. In the damaged case index 3 is last.wav, after the folder and the two good
        // files.
        std::vector<Case> const cases {
            { "a last entry whose checksum is wrong",
                with({ { "Deep Kit/last.wav", pattern(1000, 11), { .crc = 0x12345678 } } }) },
            { "a last entry longer than it says",
                with({ { "Deep Kit/last.wav", pattern(1000, 12),
                    { .method = Method::stored, .uncompressed_size = 10 } } }) },
            { "two last entries that share bytes",
                with({ { "Deep Kit/a.wav", pattern(1000, 13), { .method = Method::stored, .compressed_size = 5000 } },
                    { "Deep Kit/b.wav", pattern(1000, 14), { .method = Method::stored } } }) },
            { "a last entry that is encrypted",
                with({ { "Deep Kit/locked.wav", pattern(1000, 15), { .extra_flags = 1 } } }) },
            { "a last entry of an unknown method",
                with({ { "Deep Kit/odd.wav", pattern(1000, 16), { .method_id = 77 } } }) },
            { "a last entry whose local header is damaged",
                with_damaged_header(
                    product({ honest_start[0], honest_start[1], { "Deep Kit/last.wav", pattern(1000, 17) } }), 3) },
        };
        for (Case const& c : cases) {
            SCOPED_TRACE(c.name);
            // What extracting the whole archive says of it.
            fs::path const reference = m_app.path() / "reference";
            fs::remove_all(reference);
            fs::create_directories(reference);
            // The whole extraction supplies the expected message, so the streamed job is held to
            // the same wording without it being repeated here.
            Result<std::string> whole = extract_zip(c.archive, reference.string(), archive_name, [](auto, auto) {});
            ASSERT_FALSE(whole);

            fs::remove_all(m_install);
            fs::create_directories(m_install);
            // The file list stays empty because this test does not compare the installed tree.
            offer_product({ c.archive, {} }, "\"v1\"");
            UnfinishedDownloads unfinished(record_file());
            Result<void> done = run("dl-1", unfinished);
            ASSERT_FALSE(done);
            EXPECT_EQ(done.error().message, whole.error().message);
            // Unlike a pause, a bad archive is not worth resuming, so both the partial file and
            // the record have to go.
            EXPECT_FALSE(fs::exists(partial_path()));
            EXPECT_TRUE(unfinished.list().downloads.empty());
            EXPECT_TRUE(m_events.payloads("done_adding_product").empty());
        }
    }

    TEST_F(StreamedExtractionTest, a_name_that_would_leave_the_install_folder_is_skipped_as_it_arrives)
    {
        // The second bad name starts inside the product folder and then climbs two levels, so
        // looking at the start of the name would not catch it.
        Product kit = product({ { "Deep Kit/kick.wav", pattern(300000, 18), { .method = Method::stored } },
            { "../outside.txt", "escaped" }, { "Deep Kit/../../outside2.txt", "escaped too" } });
        // Skipped entries are not an error: the job has to succeed with the one honest file.
        kit.files.erase("../outside.txt");
        kit.files.erase("Deep Kit/../../outside2.txt");
        offer_product(kit, "\"v1\"");
        UnfinishedDownloads unfinished(record_file());
        Result<void> done = run("dl-1", unfinished);
        ASSERT_TRUE(done) << done.error().message;
        EXPECT_EQ(installed(), tree_of_files(kit.files));
        // installed() sees just the install folder, so an escaped file has to be looked for
        // outside it. From there both names climb one level in total, "Deep Kit/../../" being one
        // step in and two out.
        EXPECT_FALSE(fs::exists(m_app.path() / "outside.txt"));
        EXPECT_FALSE(fs::exists(m_app.path() / "outside2.txt"));
    }

}
}
