// A stand-in for the desktop's notification service, for the end-to-end
// suite: it owns org.freedesktop.Notifications on the session bus given by
// DBUS_SESSION_BUS_ADDRESS, prints one JSON line per notification it is asked
// to show, and clicks a notification when a line "click <id>" arrives on its
// input. It prints "ready" once it owns the name.

#include "shell/gtk/gobject_ptr.hpp"

#include <gio/gio.h>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// GLib checks calls against this description before on_call sees them, so a call with the wrong
// argument types never gets that far. The Notify types here must match the format string that
// unpacks them.
constexpr char const* interface_xml = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
  </interface>
</node>)";

constexpr char const* path = "/org/freedesktop/Notifications";
constexpr char const* name = "org.freedesktop.Notifications";

// Raised before use, so the first id is 1; in the notification protocol 0 is not a valid id.
guint32 last_id = 0;
// Borrowed from bus in main, which keeps the reference. Set before the main loop runs, as on_input
// sends through it.
GDBusConnection* connection = nullptr;

void on_call(GDBusConnection*, char const*, char const*, char const*, char const* method, GVariant* parameters,
    GDBusMethodInvocation* invocation, gpointer)
{
    std::string_view const called = method;
    if (called == "Notify") {
        char const* app = nullptr;
        guint32 replaces = 0;
        char const* icon = nullptr;
        char const* summary = nullptr;
        char const* body = nullptr;
        GVariantIter* actions = nullptr;
        GVariantIter* hints = nullptr;
        gint32 timeout = 0;
        // The & forms borrow strings from parameters, valid only while it lives, whereas the two
        // iterators are allocated and must be freed. replaces, timeout and hints are unpacked but
        // leave no trace in the output.
        g_variant_get(
            parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body, &actions, &hints, &timeout);
        nlohmann::json action_list = nlohmann::json::array();
        char const* action = nullptr;
        while (g_variant_iter_next(actions, "&s", &action))
            action_list.push_back(action);
        g_variant_iter_free(actions);
        g_variant_iter_free(hints);
        guint32 const id = ++last_id;
        // std::endl flushes, so a reader at the other end of a pipe sees the line at once.
        std::cout << nlohmann::json {
            { "id", id }, { "app", app }, { "icon", icon }, { "summary", summary }, { "body", body },
            { "actions", action_list }
        }.dump() << std::endl;
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    } else if (called == "GetCapabilities") {
        char const* capabilities[] = { "actions", "body", nullptr };
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (called == "GetServerInformation") {
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "stand-in", "orvane", "1", "1.2"));
    } else {
        // CloseNotification ends up here; null stands for a reply without values.
        g_dbus_method_invocation_return_value(invocation, nullptr);
    }
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer)
{
    char* line = nullptr;
    // End of input or an error removes this watch but does not stop the main loop, so
    // notifications are still served.
    if (g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
        g_free(line);
        return G_SOURCE_REMOVE;
    }
    guint32 id = 0;
    // "click 3" gives id 3. The id is not compared with those handed out, and lines of another
    // form are ignored.
    if (std::sscanf(line, "click %u", &id) == 1) {
        // A null destination broadcasts the signal, and "default" is the action key for a click on
        // the notification itself.
        g_dbus_connection_emit_signal(
            connection, nullptr, path, name, "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
        // Flushed before the line is printed, so whoever reads "clicked" knows the signal has left
        // this process.
        g_dbus_connection_flush_sync(connection, nullptr, nullptr);
        std::cout << nlohmann::json { { "clicked", id } }.dump() << std::endl;
    }
    g_free(line);
    return G_SOURCE_CONTINUE;
}

}

int main()
{
    GError* error = nullptr;
    orvane::GObjectPtr<GDBusConnection> bus { g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) };
    if (!bus) {
        std::cerr << "no session bus: " << (error ? error->message : "?") << std::endl;
        return 1;
    }
    connection = bus.get();
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
    GDBusInterfaceVTable const vtable { on_call, nullptr, nullptr, {} };
    // The object is registered before the name is requested, so a client that sees the name finds
    // the object behind it.
    g_dbus_connection_register_object(connection, path, node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    // Both callbacks run from the main loop. If the name cannot be had, or is lost later, the loop
    // quits and the program ends with 0.
    g_bus_own_name_on_connection(
        connection, name, G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, char const*, gpointer) { std::cout << "ready" << std::endl; },
        [](GDBusConnection*, char const*, gpointer loop) { g_main_loop_quit(static_cast<GMainLoop*>(loop)); }, loop,
        nullptr);
    GIOChannel* input = g_io_channel_unix_new(0);
    g_io_add_watch(input, G_IO_IN, on_input, nullptr);
    g_main_loop_run(loop);
    g_io_channel_unref(input);
    g_main_loop_unref(loop);
    g_dbus_node_info_unref(node);
    return 0;
}
