/*
 * Builds the window, the web view and the objects that answer the page, then runs the GTK main
 * loop until the window is destroyed. Calls travel from the page scheme through CallEndpoint to
 * the dispatcher, whose operations are registered before the loop starts. Closing takes two ways:
 * the user's goes through the close guard, while the view's own request destroys the window
 * directly. Handlers refer to locals of run() by address, so those must live until gtk_main()
 * returns.
 */
#include "shell/gtk/gtk_shell.hpp"

#include "shell/bridge/common_operations.hpp"
#include "shell/bridge/page_origin.hpp"
#include "shell/gtk/app_icons.hpp"
#include "shell/gtk/app_operations.hpp"
#include "shell/gtk/call_endpoint.hpp"
#include "shell/gtk/desktop_notifications.hpp"
#include "shell/gtk/folder_picker.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/navigation_guard.hpp"
#include "shell/gtk/scheme_handler.hpp"
#include "shell/gtk/web_process_environment.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#ifdef ORVANE_AUTOMATION
#include "shell/bridge/path_operations.hpp"
#include "shell/bridge/test_operations.hpp"
#include "shell/gtk/automation.hpp"
#include "shell/gtk/window_operations.hpp"
#endif

namespace orvane {

namespace {

    // Commit is the point at which the new document takes the old one's place, on a reload as
    // well.
    void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer hub)
    {
        // Subscriptions belong to the document that made them.
        if (event == WEBKIT_LOAD_COMMITTED)
            static_cast<EventHub*>(hub)->forget_listeners();
    }

    // The view asks to close when an automation session ends; closing the only
    // window ends the program.
    void on_view_close(WebKitWebView*, gpointer window) { gtk_widget_destroy(GTK_WIDGET(window)); }

    // The user closes the window: it stays while the page asks about the
    // running downloads (TRUE stops the default destroy).
    gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer guard)
    {
        // The signal's result is inverted: a permitted close returns FALSE, and the default
        // handler then destroys the window.
        return static_cast<CloseGuard*>(guard)->allow_close() ? FALSE : TRUE;
    }

    std::string start_address(WindowConfig const& window)
    {
        return std::string(page_origin) + std::string(window.page);
    }

}

std::unique_ptr<Shell> create_platform_shell(ShellOptions options)
{
    // Has to come before run() creates the web context, because a process takes its environment
    // when it starts.
    prepare_web_process_environment();
    return std::make_unique<GtkShell>(options);
}

Result<void> GtkShell::run(ShellConfig const& config, CommandHandler commands, RunningDownloadCount running_downloads)
{
    auto const identity = config.identity;
    // The notifications read both names back later, as their desktop entry and application name.
    g_set_prgname(std::string(identity.product_name).c_str());
    g_set_application_name(std::string(config.window.title).c_str());
    if (!gtk_init_check(nullptr, nullptr))
        return Error { "cannot open the display" };
    install_app_icons();

    bool const automation = m_options.automation == AutomationMode::On;
    BridgeDispatcher dispatcher(*config.permissions, m_options.automation, std::move(commands));
    // Holds the dispatcher by reference, so it is declared after it and destroyed before it.
    CallEndpoint calls(dispatcher, m_delivery);
    GObjectPtr<WebKitWebContext> context { webkit_web_context_new() };
    register_page_scheme(context.get(), config, calls);

    GObjectPtr<WebKitUserContentManager> content { webkit_user_content_manager_new() };

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), std::string(config.window.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), config.window.width, config.window.height);
    GdkGeometry smallest {};
    // Only the minimum fields count, as the hint mask names no others.
    smallest.min_width = config.window.min_width;
    smallest.min_height = config.window.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &smallest, GDK_HINT_MIN_SIZE);
    // Ends gtk_main() below, whichever way the window is destroyed.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    CloseGuard close_guard(m_delivery.hub(), std::move(running_downloads));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &close_guard);

    // These three properties can be set only at construction, hence g_object_new and no setters
    // afterwards.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
        "user-content-manager", content.get(), "is-controlled-by-automation", automation, nullptr));
    // The page draws only 2D canvases; a WebGL context that the animation
    // runtime would create up front costs the web process about 24 MB.
    webkit_settings_set_enable_webgl(webkit_web_view_get_settings(view), FALSE);
    if (automation) {
        // The end-to-end suite reads the page's console, policy violations
        // included, from the app's output.
        webkit_settings_set_enable_write_console_messages_to_stdout(webkit_web_view_get_settings(view), TRUE);
    }
    // Done before the load further down, so that the first document already gets the bridge script
    // and the navigation rules.
    calls.install(view);
    guard_navigation(view);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &m_delivery.hub());
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), window);
#ifdef ORVANE_AUTOMATION
    if (automation)
        enable_automation(context.get(), view, identity);
    add_test_operations(dispatcher, m_delivery.hub());
    add_path_operations(dispatcher);
    register_window_operations(dispatcher, config.window, GTK_WINDOW(window), view);
#endif

    add_common_operations(dispatcher, m_delivery.hub(), identity);
    GioDesktop::register_operations(dispatcher);
    FolderPicker picker(GTK_WINDOW(window));
    picker.register_operations(dispatcher);
    DesktopNotifications notifications(GTK_WINDOW(window));
    notifications.register_operations(dispatcher);
    register_app_operations(dispatcher, GTK_WINDOW(window));

    webkit_web_view_load_uri(view, start_address(config.window).c_str());
    gtk_widget_show_all(window);
    gtk_widget_grab_focus(GTK_WIDGET(view));
    gtk_main();
    // A closed window is the normal end; the one error run() returns itself is a display that
    // cannot be opened.
    return {};
}

}
