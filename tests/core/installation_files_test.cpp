/*
 * Checks the parts that decide which files an installation may delete: the saved list of what it
 * wrote, the claims that running jobs hold on folders, and the two removal routines that work from
 * this knowledge. The tests build real trees in temporary folders, often swap a folder for a link
 * or mount something inside it, and then look at which files survive. The user's files outside the
 * product folder serve as the witness that nothing was followed. A last test covers the wording of
 * counts in messages.
 */
#include "installer_context/folder_claims.hpp"
#include "lib/installation/count_text.hpp"
#include "lib/installation/created_removal.hpp"
#include "lib/installation/installation_list.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/installation/product_removal.hpp"
#include "library_store/library_store_test_support.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace orvane {
namespace {

    using testing::read_file;
    using testing::TempFolder;
    using testing::write_file;
    namespace fs = std::filesystem;

    // Device and inode together name the folder itself rather than its path, so another folder put
    // at the same path has a different identity. If stat fails, the expectation marks the test as
    // failed and zeros are returned, because the structure starts out cleared.
    FolderIdentity identity(fs::path const& folder)
    {
        struct stat status { };
        EXPECT_EQ(::stat(folder.c_str(), &status), 0);
        return { static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino) };
    }

    // The sizes 4 and 5 fit the texts "kick" and "notes" that the removal tests write. The
    // checksum 0xfffffffe lies above the signed 32-bit range, so a round trip through a signed
    // type would show up as a difference. The list says that the installation made the folder, yet
    // it marks notes.txt as there before.
    InstallationList kit_list(fs::path const& folder)
    {
        return { "kit", identity(folder), false,
            { { "Samples", true, 0, 0, false }, { "Samples/kick.wav", false, 4, 0x1234, false },
                { "notes.txt", false, 5, 0xfffffffe, true } },
            "" };
    }

    // Reading has three outcomes that callers must tell apart: a list, a success that holds
    // nothing, and an error.
    TEST(InstallationListTest, a_saved_list_reads_back_as_it_was_and_only_for_its_own_product)
    {
        TempFolder app;
        AppFolder const app_folder(app.path());
        fs::create_directories(app / "Kit");
        InstallationList const list = kit_list(app / "Kit");
        ASSERT_TRUE(write_installation_list(app_folder, list));
        auto read = read_installation_list(app_folder, "kit");
        ASSERT_TRUE(read) << read.error().message;
        EXPECT_EQ(*read, list);
        // No temporary file is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(app / "installations"), fs::directory_iterator {}), 1);

        // A product without a list is a success with an empty value, so both the result and the
        // value inside it have to be tested.
        auto none = read_installation_list(app_folder, "other");
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);
        // A file that names another product (a hash collision) is not this one's.
        fs::copy_file(installation_list_file(app.path(), "kit"), installation_list_file(app.path(), "other"));
        none = read_installation_list(app_folder, "other");
        ASSERT_TRUE(none);
        EXPECT_FALSE(*none);

        remove_installation_list(app_folder, "kit");
        auto removed = read_installation_list(app_folder, "kit");
        ASSERT_TRUE(removed);
        EXPECT_FALSE(*removed);
    }

    TEST(InstallationListTest, a_list_that_could_name_anything_outside_its_folder_is_refused)
    {
        // Wraps one entry in an otherwise valid document, so a refusal can only come from the
        // entry itself.
        auto const with_entry = [](std::string const& entry) {
            return R"({"product_key":"k","device":1,"inode":2,"folder_existed_before":false,"entries":[)" + entry
                + "]}";
        };
        // The accepted case proves that the wrapper parses. It also shows that an entry without a
        // "folder" member counts as a file.
        EXPECT_TRUE(
            parse_installation_list(with_entry(R"({"path":"a/b.wav","size":1,"crc32":2,"existed_before":false})")));
        // The first seven entries have paths that climb out, start at the root, hold empty or dot
        // parts, are empty, or contain a NUL, at which a C call would cut "a\0b" down to "a". The
        // next ones have bad values: 4294967296 is 2^32, one more than a 32-bit checksum can hold.
        // After those come missing members and a wrong entry type, and the last five break the
        // document around the entries.
        for (std::string const& text : std::vector<std::string> {
                 with_entry(R"({"path":"../b.wav","size":1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"a/../../b","size":1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"/etc/passwd","size":1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"a//b","size":1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"./a","size":1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"","folder":true,"existed_before":false})"),
                 with_entry(R"({"path":"a\u0000b","size":1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"a","size":-1,"crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"a","size":1,"crc32":4294967296,"existed_before":false})"),
                 with_entry(R"({"path":"a","size":"1","crc32":2,"existed_before":false})"),
                 with_entry(R"({"path":"a","folder":false,"existed_before":false})"),
                 with_entry(R"({"path":"a","size":1,"crc32":2})"),
                 with_entry(R"(["a",1,2,false])"),
                 std::string(R"({"product_key":"k","device":1,"inode":2,"folder_existed_before":false})"),
                 std::string(R"({"product_key":7,"device":1,"inode":2,"folder_existed_before":false,"entries":[]})"),
                 std::string("[]"),
                 std::string("{"),
             }) {
            SCOPED_TRACE(text);
            // Broken JSON and a well-formed but unacceptable list give the same message, so
            // callers have one failure to handle.
            auto parsed = parse_installation_list(text);
            ASSERT_FALSE(parsed);
            EXPECT_EQ(parsed.error().message, "The installation list is unreadable");
        }
    }

    TEST(FolderClaimsTest, a_folder_that_is_inside_or_holds_a_claimed_one_is_refused_under_any_spelling)
    {
        TempFolder base;
        fs::create_directories(base / "install" / "Kit" / "inner");
        fs::create_directory_symlink(base / "install", base / "install-link");
        FolderClaims claims;
        // The claim lasts as long as this object holds it, so it must stay alive through the whole
        // table below.
        auto held = claims.claim(base / "install" / "Kit", "Harbor Drums");
        ASSERT_TRUE(held);

        struct Case {
            fs::path folder;
            bool refused;
        };
        // A claim conflicts in both directions: "inner" lies inside Kit, and "install" holds it.
        // Links and dots are resolved first, and "not-yet" shows that a folder need not exist to
        // be refused. Kit2 begins with the same letters as Kit but is a sibling, so the comparison
        // has to go by whole path parts and not by text prefix.
        for (auto const& c : std::vector<Case> {
                 { base / "install" / "Kit", true },
                 { base / "install" / "Kit" / "", true },
                 { base / "install" / "." / "Kit", true },
                 { base / "install-link" / "Kit", true },
                 { base / "install" / "Kit" / "inner", true },
                 { base / "install" / "Kit" / "not-yet", true },
                 { base / "install", true },
                 { base / "install" / "Kit2", false },
                 { base / "install" / "Other", false },
             }) {
            SCOPED_TRACE(c.folder);
            auto second = claims.claim(c.folder, "Other Kit");
            // An accepted claim belongs to this round only and goes out of scope with it, so it
            // cannot disturb the next case.
            EXPECT_EQ(!second, c.refused);
            if (!second) {
                EXPECT_EQ(second.error().message, "Harbor Drums is already being installed into this folder");
            }
        }
        // With a null claim, any holder counts as another. With the job's own claim passed in, the
        // same path is free for it, so a job is not blocked by itself.
        EXPECT_TRUE(claims.claimed_by_other(base / "install" / "Kit" / "a.wav", nullptr));
        EXPECT_FALSE(claims.claimed_by_other(base / "install" / "Kit" / "a.wav", held->get()));
        // Giving up the claim frees the folder at once: the request that was refused in the table
        // now succeeds.
        held->reset();
        EXPECT_TRUE(claims.claim(base / "install" / "Kit", "Other Kit"));
    }

    TEST(CreatedRemovalTest, a_folder_swapped_for_a_link_before_the_cleanup_redirects_nothing)
    {
        TempFolder base;
        fs::path const install = base / "install";
        fs::create_directories(install / "Kit" / "Samples");
        write_file(install / "Kit" / "Samples" / "kick.wav", "job's");
        write_file(install / "Kit" / "notes.txt", "job's");
        // The list holds paths, not open files. After the swap below, the entry for
        // Samples/kick.wav leads through the link to outside/kick.wav, so deleting simply by path
        // would destroy the user's file.
        std::vector<fs::path> const created { install / "Kit", install / "Kit" / "Samples",
            install / "Kit" / "Samples" / "kick.wav", install / "Kit" / "notes.txt" };
        // Between the job and its cleanup, Samples becomes a link to the user's files.
        fs::create_directories(base / "outside");
        write_file(base / "outside" / "kick.wav", "the user's");
        fs::remove_all(install / "Kit" / "Samples");
        fs::create_directory_symlink(base / "outside", install / "Kit" / "Samples");

        // No callback is passed, so only the link can be what protects the user's file. That
        // notes.txt is gone shows that the cleanup still does its work beside the swapped folder.
        remove_created_paths(install, created, {});
        EXPECT_EQ(read_file(base / "outside" / "kick.wav"), "the user's");
        EXPECT_FALSE(fs::exists(install / "Kit" / "notes.txt"));
    }

    TEST(CreatedRemovalTest, what_another_running_job_claims_and_what_existed_before_stays)
    {
        TempFolder base;
        fs::path const install = base / "missing" / "install";
        fs::create_directories(install / "Kit");
        fs::create_directories(install / "Other");
        write_file(install / "Kit" / "a.wav", "job's");
        write_file(install / "Other" / "b.wav", "other job's");
        write_file(install / "earlier.txt", "earlier");
        // The job's list also names the two folders above its product, and one file that now
        // belongs to the other job. The file earlier.txt is not in it.
        std::vector<fs::path> const created { base / "missing", install, install / "Kit", install / "Kit" / "a.wav",
            install / "Other" / "b.wav" };
        // A true answer means that a running job claims the path, and the cleanup has to leave it
        // alone.
        remove_created_paths(install, created, [&](fs::path const& path) {
            return path.lexically_normal().string().starts_with((install / "Other").string());
        });
        // Kit goes because everything in it was the job's. The folders "install" and "missing" are
        // listed too, but they still hold earlier.txt and the other job's file, so they have to
        // stay.
        EXPECT_FALSE(fs::exists(install / "Kit"));
        EXPECT_EQ(read_file(install / "Other" / "b.wav"), "other job's");
        EXPECT_EQ(read_file(install / "earlier.txt"), "earlier");
    }

    TEST(ProductRemovalTest, a_product_folder_swapped_for_a_link_deletes_nothing_outside)
    {
        TempFolder base;
        AppFolder const app_folder(base / "app");
        fs::create_directories(base / "app");
        fs::path const kit = base / "products" / "Kit";
        fs::create_directories(kit / "Samples");
        write_file(kit / "Samples" / "kick.wav", "kick");
        write_file(kit / "notes.txt", "notes");
        // The list is taken before the swap. The product folder keeps its identity, and only
        // Samples inside it is replaced.
        InstallationList const list = kit_list(kit);
        fs::create_directories(base / "outside");
        write_file(base / "outside" / "kick.wav", "the user's");
        fs::remove_all(kit / "Samples");
        fs::create_directory_symlink(base / "outside", kit / "Samples");

        // The return value is text for the user, and empty means there is nothing to tell. The
        // link itself is removed without touching its target. The file notes.txt goes too,
        // although its entry says it existed before, because the list says the installation made
        // the whole folder.
        std::string const told = remove_product_files({ kit.string(), "Kit", list, {} }, app_folder);
        EXPECT_EQ(read_file(base / "outside" / "kick.wav"), "the user's");
        EXPECT_EQ(told, "");
        EXPECT_FALSE(fs::exists(kit));

        // The whole product folder swapped for a link: not a folder, refused.
        fs::create_directory_symlink(base / "outside", kit);
        EXPECT_EQ(remove_product_files({ kit.string(), "Kit", list, {} }, app_folder),
            "Refused to delete " + kit.string() + ": it is not a folder");
        EXPECT_EQ(read_file(base / "outside" / "kick.wav"), "the user's");
    }

    // Unmounts what a test mounted, however the test ends.
    class Mounted {
    public:
        // The folder member has to be declared before the flag, since the mount call in the second
        // initializer reads it. A failed mount is kept as false instead of thrown, which lets the
        // test skip itself.
        explicit Mounted(fs::path folder)
            : m_folder(std::move(folder))
            , m_mounted(::mount("tmpfs", m_folder.c_str(), "tmpfs", 0, "size=1m") == 0)
        {
        }
        ~Mounted()
        {
            // Detaching takes the mount out of the tree at once, even if a file on it is still
            // open.
            if (m_mounted)
                ::umount2(m_folder.c_str(), MNT_DETACH);
        }
        // A copy would unmount the same folder a second time.
        Mounted(Mounted const&) = delete;
        Mounted& operator=(Mounted const&) = delete;
        explicit operator bool() const { return m_mounted; }

    private:
        fs::path m_folder;
        bool m_mounted;
    };

    TEST(ProductRemovalTest, a_file_system_mounted_inside_the_product_folder_is_never_entered)
    {
        TempFolder base;
        AppFolder const app_folder(base / "app");
        fs::create_directories(base / "app");
        fs::path const kit = base / "products" / "Kit";
        fs::create_directories(kit / "Samples");
        write_file(kit / "Samples" / "kick.wav", "kick");
        fs::create_directories(kit / "backup-drive");
        // Declared after the temporary folder, so it is destroyed first and the mount is gone
        // before that folder is cleaned up.
        Mounted const drive(kit / "backup-drive");
        if (!drive)
            GTEST_SKIP() << "mounting needs root";
        // Written after mounting, so the file lives on the mounted file system and not in the
        // folder underneath.
        write_file(kit / "backup-drive" / "precious.wav", "the user's");

        // Whole (the installation made the folder) and without a list alike.
        for (auto const& list : { std::optional<InstallationList>(kit_list(kit)), std::optional<InstallationList>() }) {
            // The first round deletes Samples and leaves the mount. The second starts from that
            // remainder without a list and must report the same single kept file.
            std::string const told = remove_product_files({ kit.string(), "Kit", list, {} }, app_folder);
            EXPECT_EQ(told, "Kept 1 file in " + kit.string() + " that could not be deleted");
            EXPECT_EQ(read_file(kit / "backup-drive" / "precious.wav"), "the user's");
            EXPECT_FALSE(fs::exists(kit / "Samples"));
        }
        // The mount point itself is refused as a product folder.
        EXPECT_EQ(remove_product_files({ (kit / "backup-drive").string(), "Kit", std::nullopt, {} }, app_folder),
            "Refused to delete " + (kit / "backup-drive").string() + ": it is a mount point");
        EXPECT_EQ(read_file(kit / "backup-drive" / "precious.wav"), "the user's");
    }

    TEST(CountTextTest, counts_are_grouped_and_nouns_agree)
    {
        // Only one takes the singular, so zero reads "0 files". 999 is the largest number without
        // a separator, and 1224 is the first case here that needs one.
        EXPECT_EQ(count_of(0, "file"), "0 files");
        EXPECT_EQ(count_of(1, "file"), "1 file");
        EXPECT_EQ(count_of(999, "file"), "999 files");
        EXPECT_EQ(count_of(1224, "file"), "1,224 files");
        EXPECT_EQ(grouped_number(1234567), "1,234,567");
    }

}
}
