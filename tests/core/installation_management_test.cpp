/*
 * Runs the commands that relocate and delete installations through the router, and checks the
 * library in memory, the config file and the folders on disk after each. Deleting has two separate
 * halves: the folder may be kept or refused while the record still goes. A refusal is not an error
 * but a successful reply that carries text, where a plain success carries null. The removal guard
 * is also tested directly against a table of paths. Scope classes redirect environment variables
 * so that the home folder in these tests is a temporary one.
 */
#include "core/core_test_support.hpp"
#include "lib/installation/removal_guard.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>

namespace orvane {
namespace {

    using nlohmann::json;
    using testing::read_file;
    using testing::RouterHarness;
    using testing::TempFolder;
    using testing::write_file;

    // The reply is a JSON string that itself contains JSON text, hence the second parse. The
    // result is an object keyed by product key.
    json library_of(RouterHarness& harness) { return json::parse(harness.call("get_library")->get<std::string>()); }

    // The member names mix two styles, product_key beside installPath, while change_install_path
    // is sent productKey. They have to be kept exactly as spelled.
    json delete_args(std::string const& key, std::filesystem::path const& folder, bool delete_files)
    {
        return { { "params",
            { { "product_key", key }, { "installPath", folder.string() }, { "delete_files", delete_files } } } };
    }

    // Points HOME somewhere else for the scope.
    class HomeScope {
    public:
        // The old value is copied before setenv, which may invalidate the pointer that getenv
        // returned. The environment belongs to the whole process, so the pool's threads see the
        // change too, and scopes should open and close while no command is running.
        explicit HomeScope(std::filesystem::path const& home)
        {
            if (char const* old = std::getenv("HOME"))
                m_saved = old;
            ::setenv("HOME", home.c_str(), 1);
        }
        ~HomeScope()
        {
            // An unset variable is kept apart from an empty one: with nothing saved, HOME is
            // removed again instead of being set to "".
            if (m_saved)
                ::setenv("HOME", m_saved->c_str(), 1);
            else
                ::unsetenv("HOME");
        }

    private:
        std::optional<std::string> m_saved;
    };

    TEST(ChangeInstallPathTest, relocation_sets_exactly_the_sent_path_and_nothing_else)
    {
        RouterHarness harness;
        harness.add_product("a", "/old/a");
        harness.add_product("b", "/old/b");
        auto const before = library_of(harness);

        // The trailing slash, the space and the non-ASCII letters must come back unchanged, so the
        // path may not be normalised on its way into the library.
        auto reply = harness.call("change_install_path",
            { { "params", { { "productKey", "a" }, { "newInstallPath", "/mnt/Ünïcode dir/" } } } });
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(*reply, nullptr);

        // The expectation is the earlier snapshot with one field replaced, so a change to any
        // other field of either product fails the comparison. It is checked against the library in
        // memory and then against the saved file.
        auto expected = before;
        expected["a"]["install_path"] = "/mnt/Ünïcode dir/";
        EXPECT_EQ(library_of(harness), expected);
        EXPECT_EQ(json::parse(read_file(harness.config()))["product_library"], expected);
    }

    TEST(ChangeInstallPathTest, an_absent_key_changes_nothing_and_replies_null)
    {
        RouterHarness harness;
        harness.add_product("a", "/old/a");
        auto const before = library_of(harness);
        // An unknown key gets the same null reply as a successful change, so the reply alone does
        // not tell the caller whether anything was relocated.
        auto reply = harness.call(
            "change_install_path", { { "params", { { "productKey", "zz" }, { "newInstallPath", "/n" } } } });
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, nullptr);
        EXPECT_EQ(library_of(harness), before);
    }

    TEST(ManagementCommandsTest, a_deleted_library_file_fails_both_commands_and_is_not_recreated)
    {
        RouterHarness harness;
        harness.add_product("a", "/a");
        // With the file gone, the save behind each command has nothing to open, while the library
        // in memory is still complete.
        std::filesystem::remove(harness.config());
        json const calls[][2] = {
            { "change_install_path", { { "params", { { "productKey", "a" }, { "newInstallPath", "/n" } } } } },
            { "delete_installation", delete_args("a", "/nonexistent", false) },
        };
        for (auto const& call : calls) {
            // Each row holds the command name and its arguments. Both calls run on the same
            // harness, so the second also shows that the first failure left it usable.
            auto reply = harness.call(call[0].get<std::string>(), call[1]);
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, "Failed to open config file: No such file or directory");
        }
        EXPECT_FALSE(std::filesystem::exists(harness.config()));
        // The library still answers from memory with the old path, so neither the new path nor the
        // deletion was kept after the failed save.
        EXPECT_EQ(library_of(harness)["a"]["install_path"], "/a");
    }

    TEST(DeleteInstallationTest, the_folder_is_removed_only_when_asked_and_the_record_always)
    {
        RouterHarness harness;
        TempFolder products;
        auto const folder = products / "Kit";
        std::filesystem::create_directories(folder / "Samples");
        write_file(folder / "Samples" / "kick.wav", "RIFF");
        write_file(products / "cover.jpg", "jpeg");

        // Two products use this folder in turn. The first deletion leaves the files alone, which
        // is what gives the second one something to remove.
        harness.add_product("kept-folder", folder.string());
        ASSERT_TRUE(harness.call("delete_installation", delete_args("kept-folder", folder, false)));
        EXPECT_TRUE(std::filesystem::exists(folder / "Samples" / "kick.wav"));
        EXPECT_FALSE(library_of(harness).contains("kept-folder"));

        harness.add_product("gone", folder.string());
        harness.add_product("other", "/other");
        auto reply = harness.call("delete_installation", delete_args("gone", folder, true));
        ASSERT_TRUE(reply);
        EXPECT_EQ(*reply, nullptr);
        EXPECT_FALSE(std::filesystem::exists(folder));
        EXPECT_TRUE(std::filesystem::exists(products / "cover.jpg"));
        // Only "other" is left: "kept-folder" lost its record in the first deletion although its
        // files stayed.
        EXPECT_EQ(library_of(harness).size(), 1u);
        EXPECT_TRUE(library_of(harness).contains("other"));
    }

    TEST(DeleteInstallationTest, missing_folders_and_absent_keys_are_no_errors)
    {
        RouterHarness harness;
        TempFolder products;
        harness.add_product("a", "/a");

        // The record says /a, but the request names another path. The folder to delete is taken
        // from the request, and one that does not exist counts as already removed.
        auto reply = harness.call("delete_installation", delete_args("a", products / "never-existed", true));
        ASSERT_TRUE(reply);
        EXPECT_FALSE(library_of(harness).contains("a"));

        // The folder named in the request goes even when the key is unknown.
        std::filesystem::create_directory(products / "orphan");
        reply = harness.call("delete_installation", delete_args("unknown", products / "orphan", true));
        ASSERT_TRUE(reply);
        EXPECT_FALSE(std::filesystem::exists(products / "orphan"));
    }

    TEST(DeleteInstallationTest, links_inside_the_folder_are_removed_not_followed)
    {
        RouterHarness harness;
        TempFolder products;
        TempFolder outside;
        write_file(outside / "precious.wav", "keep me");
        std::filesystem::create_directory(outside / "library");
        write_file(outside / "library" / "a.wav", "keep me too");
        std::filesystem::create_directory(products / "Kit");
        std::filesystem::create_symlink(outside / "precious.wav", products / "Kit" / "file-link");
        std::filesystem::create_directory_symlink(outside / "library", products / "Kit" / "folder-link");
        // A link given as the folder itself is not a folder: it stays, and so
        // does what it names.
        std::filesystem::create_directory_symlink(outside / "library", products / "Kit-link");

        // No product "k" was ever added, so both calls are about the folder alone. Inside Kit the
        // links are deleted as links, and the files they name stay where they are.
        ASSERT_TRUE(harness.call("delete_installation", delete_args("k", products / "Kit", true)));
        // The refusal arrives as a successful reply, so the caller has to look at the value to
        // learn that the folder is still there.
        auto refused = harness.call("delete_installation", delete_args("k", products / "Kit-link", true));
        ASSERT_TRUE(refused);
        EXPECT_EQ(*refused, "Refused to delete " + (products / "Kit-link").string() + ": it is not a folder");
        EXPECT_FALSE(std::filesystem::exists(products / "Kit"));
        EXPECT_TRUE(std::filesystem::is_symlink(products / "Kit-link"));
        EXPECT_EQ(read_file(outside / "precious.wav"), "keep me");
        EXPECT_EQ(read_file(outside / "library" / "a.wav"), "keep me too");
    }

    TEST(DeleteInstallationTest, the_home_folder_itself_is_never_removed_but_the_record_is)
    {
        RouterHarness harness;
        TempFolder home;
        write_file(home / "notes.txt", "mine");
        std::filesystem::create_directory(home / "Kits");
        // Declared after the temporary home, so HOME is put back before that folder is deleted.
        HomeScope scope(home.path());
        harness.add_product("a", home.path().string());

        // Four spellings of one folder: plain, with a slash, with a dot, and down into Kits and up
        // again. Comparing the text alone would catch only the first.
        for (auto const& spelling : { home.path().string(), home.path().string() + "/", home.path().string() + "/.",
                 (home / "Kits" / "..").string() }) {
            SCOPED_TRACE(spelling);
            // A refused deletion still drops the record, so every round has to add the product
            // again.
            harness.add_product("a", spelling);
            auto reply = harness.call("delete_installation", delete_args("a", spelling, true));
            ASSERT_TRUE(reply);
            // The message quotes the path as it was sent, not the resolved one.
            EXPECT_EQ(
                *reply, "Refused to delete " + spelling + ": it is or holds the home folder or the app's own folder");
            EXPECT_FALSE(library_of(harness).contains("a"));
            EXPECT_EQ(read_file(home / "notes.txt"), "mine");
        }
        // A folder inside home is an ordinary installation folder.
        ASSERT_TRUE(harness.call("delete_installation", delete_args("a", home / "Kits", true)));
        EXPECT_FALSE(std::filesystem::exists(home / "Kits"));
    }

    // Points XDG_CONFIG_HOME somewhere else for the scope.
    class ConfigHomeScope {
    public:
        // Saves and restores in the same way as HomeScope. Redirecting HOME is not enough for the
        // standard folders: if the machine sets XDG_CONFIG_HOME, the folder settings of the real
        // user would be used in the test.
        explicit ConfigHomeScope(std::filesystem::path const& folder)
        {
            if (char const* old = std::getenv("XDG_CONFIG_HOME"))
                m_saved = old;
            ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        }
        ~ConfigHomeScope()
        {
            if (m_saved)
                ::setenv("XDG_CONFIG_HOME", m_saved->c_str(), 1);
            else
                ::unsetenv("XDG_CONFIG_HOME");
        }

    private:
        std::optional<std::string> m_saved;
    };

    // A mount point below the top-level folders, if this machine has one
    // (/dev/shm nearly always is).
    std::optional<std::string> some_mount_point()
    {
        std::ifstream mounts("/proc/self/mounts");
        // Each line starts with the device and the mount folder, and getline drops the rest:
        // "tmpfs /dev/shm tmpfs rw" gives the folder /dev/shm. Spaces in a folder name are written
        // as escapes in this file, so such a name fails the lstat below and is passed over.
        for (std::string device, folder, rest; mounts >> device >> folder && std::getline(mounts, rest);) {
            std::filesystem::path const path(folder);
            struct stat self {
            }, above {};
            // The path /dev/shm has three parts, "/", "dev" and "shm", and qualifies. A top-level
            // folder such as /boot has two and is left out, because the guard gives /usr and /etc
            // the system reason instead. A device number that differs from the parent's proves the
            // mount, so a bind mount from the same file system is not picked.
            if (std::distance(path.begin(), path.end()) > 2 && ::lstat(folder.c_str(), &self) == 0
                && S_ISDIR(self.st_mode) && ::stat(path.parent_path().c_str(), &above) == 0
                && above.st_dev != self.st_dev)
                return folder;
        }
        // Without a suitable mount the caller leaves out that row of its table, and the test still
        // runs.
        return std::nullopt;
    }

    TEST(DeleteInstallationTest, the_guard_refuses_every_folder_of_its_table_under_any_spelling)
    {
        // Checked on the guard itself: a failure here must never be a real removal.
        TempFolder base;
        auto const home = base / "users" / "me";
        auto const app = base / "apps" / "store";
        std::filesystem::create_directories(home / "Kits");
        std::filesystem::create_directories(home / "Music" / "Loops");
        std::filesystem::create_directories(home / "Stuff" / "Beats");
        std::filesystem::create_directories(base / "config");
        // One setting uses $HOME and the other an absolute path, so both forms must be understood.
        // Music is pointed at Stuff/Beats here, yet the table expects the default folder Music to
        // stay protected as well.
        write_file(base / "config" / "user-dirs.dirs",
            "# written by xdg-user-dirs-update\nXDG_MUSIC_DIR=\"$HOME/Stuff/Beats\"\nXDG_VIDEOS_DIR=\""
                + (base / "films").string() + "\"\n");
        std::filesystem::create_directories(base / "films");
        std::filesystem::create_directories(app / "tmp");
        write_file(app / "config.json", "{}");
        std::filesystem::create_directories(base / "products" / "Kit");
        std::filesystem::create_directories(base / "products" / "Other" / "Samples");
        write_file(base / "products" / "file.txt", "a file");
        // Each link is meant to be tried with and without a closing slash where that matters.
        // "root-link" names the link itself, which is not a folder, while "root-link/" names its
        // target "/", which is refused as a system folder.
        std::filesystem::create_directory_symlink("/", base / "root-link");
        std::filesystem::create_directory_symlink(app, base / "app-link");
        std::filesystem::create_directory_symlink(base / "users", base / "users-link");
        std::filesystem::create_directory_symlink(base / "products" / "Kit", base / "kit-link");
        HomeScope scope(home);
        ConfigHomeScope config_scope(base / "config");
        AppFolder const app_folder(app);
        // Only Other is registered as another product. Kit beside it is not, so it may be removed,
        // but their common parent may not.
        std::vector<std::string> const other_products { (base / "products" / "Other").string() };

        // These texts reach the user word for word inside the reply, so a change of wording in the
        // guard has to be made here too.
        std::string const holds_home = "it is or holds the home folder or the app's own folder";
        std::string const system = "it is a system folder";
        std::string const standard = "it is or holds one of your standard folders";
        std::string const inside_app = "it is inside the app's own folder";
        std::string const product = "it is or holds the folder of another product";
        std::string const not_folder = "it is not a folder";
        struct Case {
            std::string path;
            std::string why; // empty: allowed
        };
        // Where several reasons fit, the expected one shows which is reported. The temporary
        // folder holds the home, the app, a standard folder and another product, and the answer is
        // the home reason. Protection reaches upwards from a home, standard or product folder but
        // not down into it: Music is refused and Music/Loops is allowed. The app's folder is
        // closed in both directions, so its tmp is refused as well. An empty path and a folder
        // that never existed are allowed.
        std::vector<Case> cases {
            { "/", system },
            { "//", system },
            { "/.", system },
            { "/usr", system },
            { "/etc/", system },
            { "/home", system },
            { (base / "..").string() + "/..", system },
            { base.str(), holds_home },
            { (base / "users").string(), holds_home },
            { (base / "users" / ".." / "users" / ".").string(), holds_home },
            { home.string(), holds_home },
            { home.string() + "/", holds_home },
            { (home / "Kits" / "..").string(), holds_home },
            { (base / "apps").string(), holds_home },
            { app.string(), holds_home },
            { (app / "tmp" / "..").string(), holds_home },
            { (app / "tmp").string(), inside_app },
            { (base / "app-link").string() + "/tmp", inside_app },
            // The standard folders by default name and by the user's settings.
            { (home / "Music").string(), standard },
            { (home / "Stuff" / "Beats").string(), standard },
            { (home / "Stuff").string(), standard },
            { (base / "films").string(), standard },
            // Another product's folder, and what holds it.
            { (base / "products" / "Other").string(), product },
            { (base / "products").string(), product },
            // Not folders: a link (even to a folder) or a file.
            { (base / "root-link").string(), not_folder },
            { (base / "kit-link").string(), not_folder },
            { (base / "products" / "file.txt").string(), not_folder },
            { (base / "root-link").string() + "/", system },
            { (base / "app-link").string() + "/", holds_home },
            { (base / "users-link").string() + "/me/", holds_home },
            // Inside home, inside a standard folder, beside the app: ordinary
            // installation folders.
            { (home / "Kits").string(), "" },
            { (home / "Music" / "Loops").string(), "" },
            { (base / "products" / "Kit").string(), "" },
            { (base / "products" / "Other" / "Samples").string(), "" },
            { (base / "never-existed").string(), "" },
            { "", "" },
        };
        if (auto mount = some_mount_point())
            cases.push_back({ *mount, "it is a mount point" });
        // Service accounts may have a home folder that does not exist.
        std::string const account_home = ::getpwuid(::getuid())->pw_dir;
        // A home directly below "/", such as /root, is left out, since the table expects the
        // system reason for top-level folders like /usr and /home.
        if (std::filesystem::is_directory(account_home) && std::filesystem::path(account_home).parent_path() != "/") {
            cases.push_back({ account_home, holds_home });
            cases.push_back({ account_home + "/", holds_home });
        }
        for (auto const& c : cases) {
            SCOPED_TRACE(c.path);
            // The guard only gives a verdict and deletes nothing, so even the rows for "/" and the
            // real home can be passed to it.
            Result<void> allowed = check_removal_allowed(c.path, app_folder, other_products);
            // A row without a reason must be allowed and a row with one must be refused, so this
            // line checks both directions at once.
            EXPECT_EQ(!allowed, !c.why.empty());
            if (!allowed) {
                EXPECT_EQ(allowed.error().message, "Refused to delete " + c.path + ": " + c.why);
            }
        }
    }

    TEST(DeleteInstallationTest, a_refused_removal_keeps_the_folder_drops_the_record_and_replies_why)
    {
        RouterHarness harness;
        TempFolder base;
        auto const home = base / "users" / "me";
        std::filesystem::create_directories(home);
        write_file(home / "notes.txt", "mine");
        HomeScope scope(home);

        // The first folder holds the home, and the second is the app's own, where config.json
        // lives. Removing the second would take the library along with it.
        for (auto const& folder : { base / "users", harness.folder.path() }) {
            SCOPED_TRACE(folder);
            // Added again in every round because the refused deletion drops "a". The product "b"
            // is there to show that only the requested record goes.
            harness.add_product("a", folder.string());
            harness.add_product("b", "/b");
            auto reply = harness.call("delete_installation", delete_args("a", folder, true));
            ASSERT_TRUE(reply) << reply.error().message;
            ASSERT_TRUE(reply->is_string());
            // Only the start of the text is compared, since the table above already checks the
            // exact reasons.
            EXPECT_TRUE(reply->get<std::string>().starts_with("Refused to delete " + folder.string() + ": "));
            EXPECT_FALSE(library_of(harness).contains("a"));
            EXPECT_TRUE(library_of(harness).contains("b"));
        }
        EXPECT_EQ(read_file(home / "notes.txt"), "mine");
        // The record is gone from the saved file as well as from memory. That the file can still
        // be read also shows that the app's folder outlived the second round.
        EXPECT_FALSE(json::parse(read_file(harness.config()))["product_library"].contains("a"));
    }

}
}
