/*
 * Checks the table that decides which operations the main window may call. check() takes an
 * operation name and the automation mode and has three outcomes: granted, refused, or an empty
 * optional for a name that does not exist for this caller. The tests go through the normal grants,
 * the operations reserved for automation, and the uniqueness of the entries.
 */
#include "shell/bridge/permission_table.hpp"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using namespace orvane;

TEST(PermissionTable, main_window_grants_and_refuses_as_configured)
{
    auto const& table = PermissionTable::main_window();
    struct Case {
        char const* operation;
        // Empty means unknown, which is distinct from Refused: the misspelt "dialog:opem" is
        // unknown, while "dialog:save" is known and refused.
        std::optional<Permission> expected;
    } const cases[] = {
        { "dialog:open", Permission::Granted },
        { "opener:open_url", Permission::Granted },
        { "notification:notify", Permission::Granted },
        { "event:listen", Permission::Granted },
        { "event:unlisten", Permission::Granted },
        { "app:version", Permission::Granted },
        { "app:quit", Permission::Granted },
        { "dialog:save", Permission::Refused },
        { "dialog:message", Permission::Refused },
        { "dialog:ask", Permission::Refused },
        { "dialog:confirm", Permission::Refused },
        { "shell:execute", Permission::Refused },
        { "dialog:opem", std::nullopt },
        { "window:close", std::nullopt },
        { "window:set_title", std::nullopt },
        { "get_library", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases)
        EXPECT_EQ(table.check(c.operation, AutomationMode::Off), c.expected) << c.operation;
}

TEST(PermissionTable, test_and_window_query_operations_exist_only_for_automation_runs_of_automation_builds)
{
    auto const& table = PermissionTable::main_window();
    // The expectation follows the build, so the same test holds in both kinds: granted in an
    // automation build, unknown in any other.
    auto const in_automation_runs = automation_build ? std::optional(Permission::Granted) : std::nullopt;
    for (auto const* operation : { "test:set_next_folder", "test:emit_events", "path:join", "window:is_maximized",
             "window:toggle_maximize", "webview:get_all" }) {
        // With the mode off these operations are unknown even in an automation build, so both
        // conditions are needed for a grant.
        EXPECT_EQ(table.check(operation, AutomationMode::Off), std::nullopt) << operation;
        EXPECT_EQ(table.check(operation, AutomationMode::On), in_automation_runs) << operation;
    }
}

TEST(PermissionTable, operations_are_listed_once)
{
    std::set<std::string> seen;
    // insert() reports false in second when the name was already there, and the message then names
    // the duplicate.
    for (auto const& entry : PermissionTable::main_window().entries())
        EXPECT_TRUE(seen.insert(std::string(entry.operation)).second) << entry.operation;
}

}
