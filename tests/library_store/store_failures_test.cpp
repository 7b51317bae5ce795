/*
 * Drives the changing operations of RuntimeSetting against a config file that is removed, spoiled,
 * write-protected or cut short. Each failure must return an exact error text and leave both the
 * file and the in-memory library untouched. The helper expect_every_change_fails starts a fresh
 * setting from a good record, lets the test damage the file, then runs one change. The damage has
 * to come after start-up, so that memory still holds the good record while the disk does not.
 * Tests of start-up itself call RuntimeSetting::create or AppFolder directly.
 */
#include "installer_context/settings/runtime_setting.hpp"
#include "library_store/library_store_test_support.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace orvane {
namespace {

    using testing::FileSizeLimitScope;
    using testing::read_file;
    using testing::TempFolder;
    using testing::UnprivilegedScope;
    using testing::write_file;

    // Holds each field as a string, because a record with a missing or non-string field makes the
    // whole library unreadable, as the "specs" and "size" cases below show.
    constexpr char const* one_record
        = R"({"product_library":{"a":{"install_path":"/opt/a","product_name":"Alpha","product_key":"a",)"
          R"("image_path":"","tag":"sdk","size":"1.00 MB","specs":"s","description":"d","release_date":"r"}}})";

    using Change = std::function<Result<void>(RuntimeSetting&)>;

    struct NamedChange {
        char const* name;
        Change run;
    };

    // Each change would be valid on an intact file: "a" exists in one_record and "b" does not. A
    // failure can therefore only come from the state of the file or folder.
    std::vector<NamedChange> const every_change {
        { "save_new_install_path", [](RuntimeSetting& s) { return s.save_new_install_path("a", "/new"); } },
        { "delete_product", [](RuntimeSetting& s) { return s.delete_product("a"); } },
        { "save_new_product",
            [](RuntimeSetting& s) {
                return s.save_new_product({ "/opt/b", "Beta", "b", "", "plugin", "", "", "", "" });
            } },
    };

    class StoreFailureTest : public ::testing::Test {
    protected:
        std::filesystem::path config() const { return m_folder / "config.json"; }

        RuntimeSetting started_with(std::string const& text)
        {
            // Written before create() so that start-up loads this text instead of writing a
            // default config. Calling it again also resets what an earlier change or `spoil` left
            // behind.
            write_file(config(), text);
            auto setting = RuntimeSetting::create(AppFolder(m_folder.path()));
            if (!setting)
                ADD_FAILURE() << setting.error().message;
            return std::move(setting).value();
        }

        // Every changing operation fails with `message`, leaving the file as
        // `file_after` (nullopt: absent) and memory as it was.
        enum class As { owner, unprivileged_user };

        // `file_after` is the content expected once `spoil` has run, so it equals one_record only
        // when `spoil` leaves the bytes alone. An empty `spoil` damages nothing.
        void expect_every_change_fails(std::string const& message, std::optional<std::string> const& file_after,
            std::function<void()> const& spoil = {}, As as = As::owner)
        {
            for (auto const& change : every_change) {
                SCOPED_TRACE(change.name);
                auto setting = started_with(one_record);
                // A copy, not a reference, so a change that touched the library before failing
                // would show up in the comparison below.
                auto const memory = setting.product_library;
                if (spoil)
                    spoil();
                // The lambda limits how long the rights are dropped: the scope ends on return, so
                // the checks afterwards read the file with the original rights. The optional
                // allows a scope object to exist in one case only.
                auto result = [&] {
                    std::optional<UnprivilegedScope> unprivileged;
                    if (as == As::unprivileged_user)
                        unprivileged.emplace();
                    return change.run(setting);
                }();
                // Needed before error() is read. It leaves this helper only, so the calling test
                // carries on after it.
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().message, message);
                EXPECT_EQ(setting.product_library, memory);
                if (file_after)
                    EXPECT_EQ(read_file(config()), *file_after);
                else
                    EXPECT_FALSE(std::filesystem::exists(config()));
            }
        }

        TempFolder m_folder;
    };

    TEST_F(StoreFailureTest, a_file_deleted_while_running_is_never_recreated)
    {
        // With nullopt the helper checks that the file is still absent, so an operation that
        // opened it in a mode that creates files would fail here.
        expect_every_change_fails("Failed to open config file: No such file or directory", std::nullopt,
            [&] { std::filesystem::remove(config()); });
    }

    TEST_F(StoreFailureTest, a_file_spoiled_while_running_fails_to_parse_and_stays_as_it_is)
    {
        // The text is 19 characters long: the brace, 17 for the quoted name and the colon. The
        // parser therefore meets the end of input at column 20.
        expect_every_change_fails("Failed to parse JSON from file: parse error at line 1, column 20: syntax error "
                                  "while parsing value - unexpected end of input; expected '[', '{', or a literal",
            "{\"product_library\":", [&] { write_file(config(), "{\"product_library\":"); });
    }

    TEST_F(StoreFailureTest, a_library_that_cannot_be_read_as_records_is_never_overwritten)
    {
        struct Case {
            std::string text;
            std::string reason;
        };
        // All of these are valid JSON, so they get past the parser and fail one level deeper each
        // time: the library, a record, a missing field, a field's type. The key k"1 shows that
        // names are quoted in the message with JSON escapes.
        Case const cases[] = {
            { R"({"product_library":[1]})", "\"product_library\" is not an object" },
            { R"({"product_library":{"k\"1":"text"}})", "record \"k\\\"1\" is not an object" },
            { R"({"product_library":{"a":{"install_path":"/a","product_name":"A","product_key":"a","image_path":"",)"
              R"("tag":"sdk","size":"1 MB","description":"d","release_date":"r"}}})",
                "record \"a\" has no \"specs\" field" },
            { R"({"product_library":{"a":{"install_path":"/a","product_name":"A","product_key":"a","image_path":"",)"
              R"("tag":"sdk","size":12,"specs":"s","description":"d","release_date":"r"}}})",
                "field \"size\" of record \"a\" is not a string" },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.text);
            expect_every_change_fails("Config file holds an unreadable product library: " + c.reason, c.text,
                [&] { write_file(config(), c.text); });
            // Start-up still shows the library as empty rather than failing.
            auto setting = started_with(c.text);
            EXPECT_TRUE(setting.product_library.empty());
        }
    }

    TEST_F(StoreFailureTest, a_file_or_folder_that_cannot_be_written_is_refused_before_anything_changes)
    {
        // The replacement is written beside the file, so a read-only folder
        // refuses the change just as a read-only file does.
        struct Case {
            char const* name;
            std::filesystem::perms file;
            std::filesystem::perms folder;
        };
        // Each row blocks one thing only. With 0444 in 0777 just the file refuses, and with 0666
        // in 0555 just the folder refuses a new name.
        Case const cases[] = {
            { "read-only file", std::filesystem::perms(0444), std::filesystem::perms(0777) },
            { "read-only folder", std::filesystem::perms(0666), std::filesystem::perms(0555) },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            // Run without privileges because root is not held back by permission bits, and the
            // change would then succeed.
            expect_every_change_fails(
                "Failed to open config file for writing: Permission denied", one_record,
                [&] {
                    std::filesystem::permissions(config(), c.file);
                    std::filesystem::permissions(m_folder.path(), c.folder);
                },
                As::unprivileged_user);
            // Gives the owner write access to the folder again, without which an ordinary user
            // could neither create nor remove entries in it.
            std::filesystem::permissions(m_folder.path(), std::filesystem::perms(0700));
        }
    }

    TEST_F(StoreFailureTest, a_write_failing_part_way_leaves_the_complete_old_file)
    {
        auto setting = started_with(one_record);
        auto const memory = setting.product_library;
        {
            // Set after started_with, which has to write one_record in full. That record alone is
            // well over 100 bytes, so a save that adds a second one passes 40 bytes and breaks off
            // part way.
            FileSizeLimitScope limit(40);
            auto result = setting.save_new_product({ "/opt/b", "Beta", "b", "", "plugin", "", "", "", "" });
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message, "Failed to write updated config to file: File too large");
        }
        EXPECT_EQ(read_file(config()), one_record);
        EXPECT_EQ(setting.product_library, memory);
        // The one entry left is config.json, so the partly written replacement has been removed as
        // well.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder.path()), {}), 1);
    }

    TEST_F(StoreFailureTest, first_start_failures_are_reported_with_their_cause)
    {
        {
            // No config exists yet, so create() has to write the default one, and the limit stops
            // it after 10 bytes.
            FileSizeLimitScope limit(10);
            auto setting = RuntimeSetting::create(AppFolder(m_folder.path()));
            ASSERT_FALSE(setting);
            EXPECT_EQ(setting.error().message, "Failed to write default config to file!: File too large");
        }
        // A half-written file would stop every later start, so none is left.
        EXPECT_FALSE(std::filesystem::exists(config()));

        std::filesystem::permissions(m_folder.path(), std::filesystem::perms(0555));
        // Comes after the permissions call, since only the owner or root may change a folder's
        // mode. This time creating the file fails, not writing to it, hence the other message.
        UnprivilegedScope unprivileged;
        auto setting = RuntimeSetting::create(AppFolder(m_folder.path()));
        ASSERT_FALSE(setting);
        EXPECT_EQ(setting.error().message, "Failed to create config file!: Permission denied");
    }

    TEST_F(StoreFailureTest, an_executable_path_without_a_folder_fails_at_start_up)
    {
        // The parent path of a bare name is empty and that of "/" is "/" itself, so neither has a
        // folder above it.
        for (char const* executable : { "storeinstaller", "/" }) {
            auto folder = AppFolder::of_executable(executable);
            ASSERT_FALSE(folder) << executable;
            EXPECT_EQ(folder.error().message, "Failed to get parent directory");
        }
        auto folder = AppFolder::of_executable(m_folder / "storeinstaller");
        ASSERT_TRUE(folder);
        EXPECT_EQ(folder->path(), m_folder.path());
    }

}
}
