#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/gtk/gobject_ptr.hpp"

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <set>
#include <string>

namespace orvane {

// "notification:notify" {title, body}: shows a desktop notification through
// the desktop's notification service (org.freedesktop.Notifications on the
// session bus), but only while the window is not focused; a focused window's
// toast is enough. Answers whether one was sent. Clicking the notification
// raises the window. Without a session bus or a notification service nothing
// is shown and nothing is printed: that is a desktop without notifications,
// not a fault. Main thread.
class DesktopNotifications {
public:
    explicit DesktopNotifications(GtkWindow* window)
        : m_window(window)
    {
    }
    ~DesktopNotifications();

    DesktopNotifications(DesktopNotifications const&) = delete;
    DesktopNotifications& operator=(DesktopNotifications const&) = delete;

    void register_operations(BridgeDispatcher& dispatcher);

private:
    void notify(nlohmann::json const& args, ReplyFn reply);
    // The session bus, connected at the first notification; null without one.
    GDBusConnection* bus();
    static void on_signal(GDBusConnection*, char const*, char const*, char const*, char const* signal,
        GVariant* parameters, gpointer self);

    GtkWindow* m_window;
    GObjectPtr<GDBusConnection> m_bus;
    bool m_bus_tried { false };
    unsigned m_subscription { 0 };
    // Ids the service gave our notifications that it has not closed yet.
    std::set<guint32> m_shown;
};

}
