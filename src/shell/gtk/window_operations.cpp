/*
 * Registers named operations that report the state of the GTK window and its web view as JSON,
 * plus two toggles that answer null. add_query() wraps a function without arguments into a
 * dispatcher operation that replies before it returns, so a handler reads GTK at the moment of the
 * call and on the caller's thread. Sizes and positions pass through size_json() and
 * position_json(), which turn GTK's logical numbers into physical ones.
 */
#include "shell/gtk/window_operations.hpp"

#include <string>

namespace orvane {

namespace {

    // A logical 1000 by 600 at scale 2 is reported as 2000 by 1200.
    nlohmann::json size_json(int width, int height, int scale)
    {
        return { { "width", width * scale }, { "height", height * scale } };
    }

    nlohmann::json position_json(int x, int y, int scale) { return { { "x", x * scale }, { "y", y * scale } }; }

    bool has_state(GtkWindow* window, GdkWindowState state)
    {
        // The GdkWindow is null until the widget is realized, and each state then reads as false.
        // The state is a bit mask, so & finds one flag whatever others are set, such as maximized
        // and focused together.
        GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
        return surface && (gdk_window_get_state(surface) & state);
    }

    nlohmann::json monitor_json(GdkMonitor* monitor)
    {
        if (!monitor)
            return nullptr;
        GdkRectangle area;
        // The geometry is in logical pixels; it is scaled by this monitor's own factor, which may
        // differ from that of the window's monitor.
        gdk_monitor_get_geometry(monitor, &area);
        int const scale = gdk_monitor_get_scale_factor(monitor);
        // GDK may not know the model. The name is then JSON null, because a string cannot be built
        // from a null pointer.
        char const* model = gdk_monitor_get_model(monitor);
        return {
            { "name", model ? nlohmann::json(model) : nlohmann::json(nullptr) },
            { "size", size_json(area.width, area.height, scale) },
            { "position", position_json(area.x, area.y, scale) },
            { "scaleFactor", scale },
        };
    }

    using Query = std::function<nlohmann::json()>;

    // The operation ignores its arguments, so a query cannot be refused for them. Whatever the
    // query captured must stay valid for as long as the dispatcher may call it.
    void add_query(BridgeDispatcher& dispatcher, std::string name, Query query)
    {
        dispatcher.add_operation(
            std::move(name), [query = std::move(query)](nlohmann::json const&, ReplyFn reply) { reply(query()); });
    }

}

void register_window_operations(
    BridgeDispatcher& dispatcher, WindowConfig const& config, GtkWindow* window, WebKitWebView* view)
{
    auto* widget = GTK_WIDGET(window);
    // Asked at each call and not once at registration, because the factor can change when the
    // window moves to another monitor.
    auto scale = [widget] { return gtk_widget_get_scale_factor(widget); };

    add_query(dispatcher, "window:title", [window] {
        char const* title = gtk_window_get_title(window);
        return nlohmann::json(title ? title : "");
    });
    // The inner size is the space given to the web view, which leaves out anything else the window
    // lays out around it.
    add_query(dispatcher, "window:inner_size", [view, scale] {
        GtkAllocation area;
        gtk_widget_get_allocation(GTK_WIDGET(view), &area);
        return size_json(area.width, area.height, scale());
    });
    add_query(dispatcher, "window:outer_size", [window, scale] {
        int width = 0, height = 0;
        gtk_window_get_size(window, &width, &height);
        return size_json(width, height, scale());
    });
    // Both names answer with the same GTK position, so a caller sees no frame offset between them.
    for (auto const* name : { "window:inner_position", "window:outer_position" }) {
        add_query(dispatcher, name, [window, scale] {
            int x = 0, y = 0;
            gtk_window_get_position(window, &x, &y);
            return position_json(x, y, scale());
        });
    }
    // gboolean is an int: without != 0 the JSON would hold the number 1 and not true. The
    // yes-or-no queries below compare the same way or get a real bool from has_state().
    add_query(
        dispatcher, "window:is_maximized", [window] { return nlohmann::json(gtk_window_is_maximized(window) != 0); });
    add_query(dispatcher, "window:is_minimized",
        [window] { return nlohmann::json(has_state(window, GDK_WINDOW_STATE_ICONIFIED)); });
    add_query(dispatcher, "window:is_fullscreen",
        [window] { return nlohmann::json(has_state(window, GDK_WINDOW_STATE_FULLSCREEN)); });
    add_query(dispatcher, "window:is_focused", [window] { return nlohmann::json(gtk_window_is_active(window) != 0); });
    add_query(
        dispatcher, "window:is_decorated", [window] { return nlohmann::json(gtk_window_get_decorated(window) != 0); });
    add_query(
        dispatcher, "window:is_resizable", [window] { return nlohmann::json(gtk_window_get_resizable(window) != 0); });
    add_query(
        dispatcher, "window:is_visible", [widget] { return nlohmann::json(gtk_widget_get_visible(widget) != 0); });
    add_query(dispatcher, "window:scale_factor", [scale] { return nlohmann::json(scale()); });
    // Reads whether the application prefers a dark theme, not the name of the theme in use.
    add_query(dispatcher, "window:theme", [] {
        gboolean dark = FALSE;
        g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
        return nlohmann::json(dark ? "dark" : "light");
    });
    add_query(dispatcher, "window:current_monitor", [widget] {
        // Before the window is realized it is on no monitor yet, and the answer is null.
        GdkWindow* surface = gtk_widget_get_window(widget);
        if (!surface)
            return nlohmann::json(nullptr);
        return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(surface), surface));
    });
    add_query(dispatcher, "window:available_monitors", [widget] {
        GdkDisplay* display = gtk_widget_get_display(widget);
        nlohmann::json monitors = nlohmann::json::array();
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
            monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
        return monitors;
    });
    // The window manager carries out the change later, so window:is_maximized asked right after
    // this reply may still give the old state.
    add_query(dispatcher, "window:toggle_maximize", [window] {
        if (gtk_window_is_maximized(window))
            gtk_window_unmaximize(window);
        else
            gtk_window_maximize(window);
        return nlohmann::json(nullptr);
    });

    // The label is copied into a string, because config is only a reference here while the lambda
    // stays with the dispatcher.
    add_query(dispatcher, "webview:get_all", [label = std::string(config.label)] {
        return nlohmann::json::array({ { { "label", label }, { "windowLabel", label } } });
    });
    add_query(dispatcher, "webview:position", [view, window, scale] {
        int x = 0, y = 0;
        // Maps the view's top left corner into the window's coordinates, so the answer is an
        // offset inside the window and not a place on the screen.
        gtk_widget_translate_coordinates(GTK_WIDGET(view), GTK_WIDGET(window), 0, 0, &x, &y);
        return position_json(x, y, scale());
    });
    add_query(dispatcher, "webview:size", [view, scale] {
        GtkAllocation area;
        gtk_widget_get_allocation(GTK_WIDGET(view), &area);
        return size_json(area.width, area.height, scale());
    });
    add_query(dispatcher, "webview:toggle_devtools", [view] {
        // The inspector works only with developer extras on; they stay on after it is closed
        // again.
        webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
        WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
        // The inspector has a web view of its own only while it is loaded, so null means closed
        // and the toggle opens it.
        if (webkit_web_inspector_get_web_view(inspector))
            webkit_web_inspector_close(inspector);
        else
            webkit_web_inspector_show(inspector);
        return nlohmann::json(nullptr);
    });
}

}
