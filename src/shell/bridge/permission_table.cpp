#include "shell/bridge/permission_table.hpp"

#include <algorithm>

namespace orvane {

namespace {

    constexpr auto G = Permission::Granted;
    constexpr auto R = Permission::Refused;
    constexpr auto always = Availability::Always;

    // Only read-only queries and the few operations the page needs are granted.
    // Operations that would let a compromised page act on the machine without the
    // user (save or message dialogs, running programs) are listed as refused so
    // the page gets a clear "not allowed" instead of "unknown".
    constexpr PermissionEntry main_window_entries[] = {
        { "app:name", G, always },
        { "app:version", G, always },
        { "app:identifier", G, always },
        { "app:shell_version", G, always },
        { "app:quit", G, always },

        { "event:emit", G, always },
        { "event:listen", G, always },
        { "event:unlisten", G, always },

        { "dialog:open", G, always },
        { "dialog:save", R, always },
        { "dialog:message", R, always },
        { "dialog:ask", R, always },
        { "dialog:confirm", R, always },

        { "opener:open_url", G, always },
        { "notification:notify", G, always },
        { "opener:open_path", R, always },
        { "shell:execute", R, always },
        { "shell:spawn", R, always },
        { "shell:kill", R, always },
        { "shell:stdin_write", R, always },

#ifdef ORVANE_AUTOMATION
        // Queries the page never makes; the tests that drive the shell do.
        { "path:basename", G, Availability::AutomationOnly },
        { "path:dirname", G, Availability::AutomationOnly },
        { "path:extname", G, Availability::AutomationOnly },
        { "path:is_absolute", G, Availability::AutomationOnly },
        { "path:join", G, Availability::AutomationOnly },
        { "path:normalize", G, Availability::AutomationOnly },
        { "path:resolve", G, Availability::AutomationOnly },

        { "webview:get_all", G, Availability::AutomationOnly },
        { "webview:position", G, Availability::AutomationOnly },
        { "webview:size", G, Availability::AutomationOnly },
        { "webview:toggle_devtools", G, Availability::AutomationOnly },

        { "window:title", G, Availability::AutomationOnly },
        { "window:inner_size", G, Availability::AutomationOnly },
        { "window:outer_size", G, Availability::AutomationOnly },
        { "window:inner_position", G, Availability::AutomationOnly },
        { "window:outer_position", G, Availability::AutomationOnly },
        { "window:is_maximized", G, Availability::AutomationOnly },
        { "window:is_minimized", G, Availability::AutomationOnly },
        { "window:is_fullscreen", G, Availability::AutomationOnly },
        { "window:is_focused", G, Availability::AutomationOnly },
        { "window:is_decorated", G, Availability::AutomationOnly },
        { "window:is_resizable", G, Availability::AutomationOnly },
        { "window:is_visible", G, Availability::AutomationOnly },
        { "window:scale_factor", G, Availability::AutomationOnly },
        { "window:theme", G, Availability::AutomationOnly },
        { "window:current_monitor", G, Availability::AutomationOnly },
        { "window:available_monitors", G, Availability::AutomationOnly },
        { "window:toggle_maximize", G, Availability::AutomationOnly },

        { "test:set_next_folder", G, Availability::AutomationOnly },
        { "test:emit_events", G, Availability::AutomationOnly },
#endif
    };

}

PermissionTable const& PermissionTable::main_window()
{
    static PermissionTable const table { main_window_entries };
    return table;
}

std::optional<Permission> PermissionTable::check(std::string_view operation, AutomationMode mode) const
{
    auto it = std::find_if(
        m_entries.begin(), m_entries.end(), [&](auto const& entry) { return entry.operation == operation; });
    if (it == m_entries.end())
        return std::nullopt;
    if (it->availability == Availability::AutomationOnly && mode != AutomationMode::On)
        return std::nullopt;
    return it->permission;
}

}
