#include "core/core_test_support.hpp"
#include "lib/delete_installation.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <pwd.h>

namespace orvane {
namespace {

    using nlohmann::json;
    using testing::read_file;
    using testing::RouterHarness;
    using testing::TempFolder;
    using testing::write_file;

    json library_of(RouterHarness& harness) { return json::parse(harness.call("get_library")->get<std::string>()); }

    json delete_args(std::string const& key, std::filesystem::path const& folder, bool delete_files)
    {
        return { { "params",
            { { "product_key", key }, { "installPath", folder.string() }, { "delete_files", delete_files } } } };
    }

    // Points HOME somewhere else for the scope.
    class HomeScope {
    public:
        explicit HomeScope(std::filesystem::path const& home)
        {
            if (char const* old = std::getenv("HOME"))
                m_saved = old;
            ::setenv("HOME", home.c_str(), 1);
        }
        ~HomeScope()
        {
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

        auto reply = harness.call("change_install_path",
            { { "params", { { "productKey", "a" }, { "newInstallPath", "/mnt/Ünïcode dir/" } } } });
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(*reply, nullptr);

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
        std::filesystem::remove(harness.config());
        json const calls[][2] = {
            { "change_install_path", { { "params", { { "productKey", "a" }, { "newInstallPath", "/n" } } } } },
            { "delete_installation", delete_args("a", "/nonexistent", false) },
        };
        for (auto const& call : calls) {
            auto reply = harness.call(call[0].get<std::string>(), call[1]);
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, "Failed to open config file: No such file or directory");
        }
        EXPECT_FALSE(std::filesystem::exists(harness.config()));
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
        EXPECT_EQ(library_of(harness).size(), 1u);
        EXPECT_TRUE(library_of(harness).contains("other"));
    }

    TEST(DeleteInstallationTest, missing_folders_and_absent_keys_are_no_errors)
    {
        RouterHarness harness;
        TempFolder products;
        harness.add_product("a", "/a");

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
        // A link given as the folder itself: the link goes, its target stays.
        std::filesystem::create_directory_symlink(outside / "library", products / "Kit-link");

        ASSERT_TRUE(harness.call("delete_installation", delete_args("k", products / "Kit", true)));
        ASSERT_TRUE(harness.call("delete_installation", delete_args("k", products / "Kit-link", true)));
        EXPECT_FALSE(std::filesystem::exists(products / "Kit"));
        EXPECT_FALSE(std::filesystem::is_symlink(products / "Kit-link"));
        EXPECT_EQ(read_file(outside / "precious.wav"), "keep me");
        EXPECT_EQ(read_file(outside / "library" / "a.wav"), "keep me too");
    }

    TEST(DeleteInstallationTest, the_home_folder_itself_is_never_removed_but_the_record_is)
    {
        RouterHarness harness;
        TempFolder home;
        write_file(home / "notes.txt", "mine");
        std::filesystem::create_directory(home / "Kits");
        HomeScope scope(home.path());
        harness.add_product("a", home.path().string());

        for (auto const& spelling : { home.path().string(), home.path().string() + "/", home.path().string() + "/.",
                 (home / "Kits" / "..").string() }) {
            SCOPED_TRACE(spelling);
            harness.add_product("a", spelling);
            auto reply = harness.call("delete_installation", delete_args("a", spelling, true));
            ASSERT_TRUE(reply);
            EXPECT_EQ(*reply, nullptr);
            EXPECT_FALSE(library_of(harness).contains("a"));
            EXPECT_EQ(read_file(home / "notes.txt"), "mine");
        }
        // A folder inside home is an ordinary installation folder.
        ASSERT_TRUE(harness.call("delete_installation", delete_args("a", home / "Kits", true)));
        EXPECT_FALSE(std::filesystem::exists(home / "Kits"));
    }

    TEST(DeleteInstallationTest, what_holds_home_or_the_app_is_refused_under_any_spelling)
    {
        // Checked on the guard itself: a failure here must never be a real removal.
        TempFolder base;
        auto const home = base / "users" / "me";
        auto const app = base / "apps" / "store";
        std::filesystem::create_directories(home / "Kits");
        std::filesystem::create_directories(app / "tmp");
        write_file(app / "config.json", "{}");
        std::filesystem::create_directories(base / "products" / "Kit");
        std::filesystem::create_directory_symlink("/", base / "root-link");
        std::filesystem::create_directory_symlink(app, base / "app-link");
        std::filesystem::create_directory_symlink(base / "users", base / "users-link");
        HomeScope scope(home);
        ExecutableLocator const locator = testing::locator_in(app);

        struct Case {
            std::string path;
            bool refused;
        };
        std::vector<Case> cases {
            { "/", true },
            { "//", true },
            { "/.", true },
            { (base / "..").string() + "/..", true },
            { base.str(), true },
            { (base / "users").string(), true },
            { (base / "users" / ".." / "users" / ".").string(), true },
            { home.string(), true },
            { home.string() + "/", true },
            { (home / "Kits" / "..").string(), true },
            { (base / "apps").string(), true },
            { app.string(), true },
            { (app / "tmp" / "..").string(), true },
            // A link is removed as a link; through it, the folder it names is refused.
            { (base / "root-link").string(), false },
            { (base / "root-link").string() + "/", true },
            { (base / "app-link").string(), false },
            { (base / "app-link").string() + "/", true },
            { (base / "users-link").string() + "/me/", true },
            // Inside home and beside the app: ordinary installation folders.
            { (home / "Kits").string(), false },
            { (app / "tmp").string(), false },
            { (base / "products").string(), false },
            { (base / "products" / "Kit").string(), false },
            { (base / "never-existed").string(), false },
            { "", false },
        };
        // Service accounts may have a home folder that does not exist.
        std::string const account_home = ::getpwuid(::getuid())->pw_dir;
        if (std::filesystem::is_directory(account_home)) {
            cases.push_back({ account_home, true });
            cases.push_back({ account_home + "/", true });
            cases.push_back({ std::filesystem::path(account_home).parent_path().string(), true });
        }
        for (auto const& c : cases) {
            SCOPED_TRACE(c.path);
            Result<void> allowed = check_removal_allowed(c.path, locator);
            EXPECT_EQ(!allowed, c.refused);
            if (!allowed) {
                EXPECT_EQ(allowed.error().message,
                    "Refused to delete " + c.path + ": it is or holds the home folder or the app's own folder");
            }
        }
    }

    TEST(DeleteInstallationTest, without_the_executable_no_folder_may_be_removed)
    {
        TempFolder products;
        ExecutableLocator const lost
            = []() -> Result<std::filesystem::path> { return Error { "Failed to get executable path" }; };
        Result<void> allowed = check_removal_allowed(products.str(), lost);
        ASSERT_FALSE(allowed);
        EXPECT_EQ(
            allowed.error().message, "Refused to delete " + products.str() + ": the app's own folder cannot be found");
        EXPECT_TRUE(check_removal_allowed((products / "never-existed").string(), lost));
    }

    TEST(DeleteInstallationTest, a_refused_removal_keeps_the_folder_drops_the_record_and_replies_null)
    {
        RouterHarness harness;
        TempFolder base;
        auto const home = base / "users" / "me";
        std::filesystem::create_directories(home);
        write_file(home / "notes.txt", "mine");
        HomeScope scope(home);

        for (auto const& folder : { base / "users", harness.folder.path() }) {
            SCOPED_TRACE(folder);
            harness.add_product("a", folder.string());
            harness.add_product("b", "/b");
            auto reply = harness.call("delete_installation", delete_args("a", folder, true));
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(*reply, nullptr);
            EXPECT_FALSE(library_of(harness).contains("a"));
            EXPECT_TRUE(library_of(harness).contains("b"));
        }
        EXPECT_EQ(read_file(home / "notes.txt"), "mine");
        EXPECT_FALSE(json::parse(read_file(harness.config()))["product_library"].contains("a"));
    }

}
}
