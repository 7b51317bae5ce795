#include "shell/gtk/app_operations.hpp"

#include <string>
#include <webkit2/webkit2.h>

namespace orvane {

namespace {

    gboolean destroy_window(gpointer window)
    {
        gtk_widget_destroy(GTK_WIDGET(window));
        return G_SOURCE_REMOVE;
    }

}

void register_app_operations(BridgeDispatcher& dispatcher, GtkWindow* window)
{
    dispatcher.add_operation("app:shell_version", [](nlohmann::json const&, ReplyFn reply) {
        reply(nlohmann::json(std::to_string(webkit_get_major_version()) + "."
            + std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version())));
    });

    // Closes the window without asking (the page has asked): the app ends as
    // it does when the window closes. The window goes on the next turn of the
    // loop, once the reply is on its way; the reference keeps a second call
    // from destroying a window that is already gone.
    dispatcher.add_operation("app:quit", [window](nlohmann::json const&, ReplyFn reply) {
        reply(nlohmann::json(nullptr));
        g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, destroy_window, g_object_ref(window), g_object_unref);
    });
}

}
