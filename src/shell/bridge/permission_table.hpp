#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace orvane {

// Whether the shell may answer a shell operation for the window "main".
enum class Permission { Granted, Refused };

// Test-only operations exist only in automation builds started with
// --automation; everywhere else they are as unknown as any made-up name.
enum class Availability { Always, AutomationOnly };
enum class AutomationMode { Off, On };

// Whether this build was made with automation (ORVANE_AUTOMATION): only such a
// build contains the test-only operations at all.
#ifdef ORVANE_AUTOMATION
inline constexpr bool automation_build = true;
#else
inline constexpr bool automation_build = false;
#endif

struct PermissionEntry {
    std::string_view operation;
    Permission permission;
    Availability availability;
};

// The compiled-in permission table of the window "main". The program's own
// commands are not in it: they are allowed without restriction. Immutable,
// thread-safe.
class PermissionTable {
public:
    static PermissionTable const& main_window();

    explicit PermissionTable(std::span<PermissionEntry const> entries)
        : m_entries(entries)
    {
    }

    // Empty when the operation is not in the table (an unknown command).
    std::optional<Permission> check(std::string_view operation, AutomationMode mode) const;

    std::span<PermissionEntry const> entries() const { return m_entries; }

private:
    std::span<PermissionEntry const> m_entries;
};

}
