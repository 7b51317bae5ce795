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

        { "path:basename", G, always },
        { "path:dirname", G, always },
        { "path:extname", G, always },
        { "path:is_absolute", G, always },
        { "path:join", G, always },
        { "path:normalize", G, always },
        { "path:resolve", G, always },

        { "webview:get_all", G, always },
        { "webview:position", G, always },
        { "webview:size", G, always },
        { "webview:toggle_devtools", G, always },

        { "window:title", G, always },
        { "window:inner_size", G, always },
        { "window:outer_size", G, always },
        { "window:inner_position", G, always },
        { "window:outer_position", G, always },
        { "window:is_maximized", G, always },
        { "window:is_minimized", G, always },
        { "window:is_fullscreen", G, always },
        { "window:is_focused", G, always },
        { "window:is_decorated", G, always },
        { "window:is_resizable", G, always },
        { "window:is_visible", G, always },
        { "window:scale_factor", G, always },
        { "window:theme", G, always },
        { "window:current_monitor", G, always },
        { "window:available_monitors", G, always },
        { "window:toggle_maximize", G, always },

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
