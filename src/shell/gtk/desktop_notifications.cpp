/*
 * Sends notifications over D-Bus and keeps the ids the service returns, so that a later signal can
 * be matched to one of them. notify() checks the arguments and the window's focus before it asks
 * bus() for the connection, which is made on first need together with the signal subscription. The
 * answer arrives asynchronously, adds its id to m_shown and settles the page's call; on_signal()
 * reads that set on a click and removes the id on closing.
 */
#include "shell/gtk/desktop_notifications.hpp"

#include "lib/protocol/argument_decoding.hpp"

namespace orvane {

namespace {

    constexpr char const* service_name = "org.freedesktop.Notifications";
    constexpr char const* service_path = "/org/freedesktop/Notifications";
    // Texts are the page's plain sentences; a runaway one is cut, not refused.
    constexpr std::size_t longest_text = 1000;

    // The limit counts bytes, not characters, and the ellipsis is added on top of it.
    std::string cut(std::string text)
    {
        if (text.size() <= longest_text)
            return text;
        text.resize(longest_text);
        // No half of a UTF-8 sequence at the end.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        // The loop leaves the sequence's lead byte, which goes here. A whole character at the end
        // is dropped too: if bytes 999 and 1000 form a complete two-byte letter, 998 bytes remain
        // before the ellipsis.
        if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80))
            text.pop_back();
        return text + "…";
    }

    // User data of the D-Bus call, deleted in its completion callback. `shown` points into the
    // DesktopNotifications object, which must still exist when the answer arrives.
    struct PendingNotify {
        std::set<guint32>* shown;
        ReplyFn reply;
    };

}

DesktopNotifications::~DesktopNotifications()
{
    // The subscription carries `this` as its data, so it has to end with the object. It is 0 when
    // no bus was reached.
    if (m_bus && m_subscription)
        g_dbus_connection_signal_unsubscribe(m_bus.get(), m_subscription);
}

void DesktopNotifications::register_operations(BridgeDispatcher& dispatcher)
{
    dispatcher.add_operation(
        "notification:notify", [this](nlohmann::json const& args, ReplyFn reply) { notify(args, std::move(reply)); });
}

GDBusConnection* DesktopNotifications::bus()
{
    // One attempt only: after a failure m_bus stays null, and later calls get null at once without
    // another blocking connect.
    if (m_bus_tried)
        return m_bus.get();
    m_bus_tried = true;
    GError* error = nullptr;
    m_bus = GObjectPtr<GDBusConnection> { g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error) };
    g_clear_error(&error);
    if (m_bus) {
        m_subscription = g_dbus_connection_signal_subscribe(m_bus.get(), service_name, service_name, nullptr,
            service_path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &DesktopNotifications::on_signal, this, nullptr);
    }
    return m_bus.get();
}

void DesktopNotifications::on_signal(
    GDBusConnection*, char const*, char const*, char const*, char const* signal, GVariant* parameters, gpointer data)
{
    auto* self = static_cast<DesktopNotifications*>(data);
    std::string_view const name = signal;
    // The type is checked first because g_variant_get requires a value that matches its format
    // string.
    if (name == "ActionInvoked" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
        guint32 id = 0;
        char const* action = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &action);
        // Another program's notification is none of ours.
        if (self->m_shown.contains(id) && std::string_view(action) == "default")
            gtk_window_present(self->m_window);
    } else if (name == "NotificationClosed" && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
        guint32 id = 0;
        guint32 reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        self->m_shown.erase(id);
    }
}

void DesktopNotifications::notify(nlohmann::json const& args, ReplyFn reply)
{
    auto title = string_argument("notification:notify", args, "title");
    if (!title)
        return reply(title.error());
    auto body = string_argument("notification:notify", args, "body");
    if (!body)
        return reply(body.error());
    if (gtk_window_is_active(m_window))
        return reply(nlohmann::json(false));
    GDBusConnection* connection = bus();
    if (!connection)
        return reply(nlohmann::json(false));

    // The early returns all lie above: from here g_variant_new uses up both builders and the D-Bus
    // call takes the floating result, so none of them is freed by hand.
    GVariantBuilder actions;
    g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
    // "default" is the click on the notification itself.
    g_variant_builder_add(&actions, "s", "default");
    g_variant_builder_add(&actions, "s", "Show");
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(g_get_prgname()));
    // Id 0 asks for a new notification instead of replacing one, and the closing -1 leaves the
    // display time to the service.
    GVariant* parameters = g_variant_new("(susssasa{sv}i)", g_get_application_name(), guint32 { 0 }, g_get_prgname(),
        cut(*title).c_str(), cut(*body).c_str(), &actions, &hints, gint32 { -1 });

    auto* pending = new PendingNotify { &m_shown, std::move(reply) };
    g_dbus_connection_call(
        connection, service_name, service_path, service_name, "Notify", parameters, G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<PendingNotify*>(data);
            GError* error = nullptr;
            GVariant* answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (answer) {
                guint32 id = 0;
                g_variant_get(answer, "(u)", &id);
                pending->shown->insert(id);
                g_variant_unref(answer);
                pending->reply(nlohmann::json(true));
            } else {
                // A bus without a notification service: nothing to show.
                g_clear_error(&error);
                pending->reply(nlohmann::json(false));
            }
            delete pending;
        },
        pending);
}

}
