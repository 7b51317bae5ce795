// A window that offers one address to drag, as a file manager offers a file:
// the end-to-end suite drags from it onto the app with the real pointer.
// Prints "ready" once shown and, when the drag ends, "dropped" if a target
// took it or "refused" if none did; then quits.
//
//   orvane-x11-drag-source <address> <x> <y>

#include <cstdio>
#include <cstdlib>
#include <gtk/gtk.h>
#include <string>

namespace {

std::string g_address;
bool g_refused = false;

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer)
{
    char* uris[] = { g_address.data(), nullptr };
    gtk_selection_data_set_uris(data, uris);
}

gboolean on_drag_failed(GtkWidget*, GdkDragContext*, GtkDragResult, gpointer)
{
    g_refused = true;
    return TRUE;
}

void on_drag_end(GtkWidget*, GdkDragContext*, gpointer)
{
    std::printf("%s\n", g_refused ? "refused" : "dropped");
    std::fflush(stdout);
    gtk_main_quit();
}

}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <address> <x> <y>\n", argv[0]);
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    g_address = argv[1];
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Orvane drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 120, 80);
    gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_source_add_uri_targets(box);
    g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
    g_signal_connect(box, "drag-failed", G_CALLBACK(on_drag_failed), nullptr);
    g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    std::printf("ready\n");
    std::fflush(stdout);
    gtk_main();
    return 0;
}
