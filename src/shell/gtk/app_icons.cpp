#include "shell/gtk/app_icons.hpp"

#include <gtk/gtk.h>

namespace orvane {

void install_app_icons()
{
    GList* icons = nullptr;
    for (auto const& entry : app_icon_assets()) {
        auto bytes = AssetTable::decompress(entry);
        if (!bytes)
            continue;
        GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
        if (gdk_pixbuf_loader_write(loader, reinterpret_cast<guchar const*>(bytes->data()), bytes->size(), nullptr)
            && gdk_pixbuf_loader_close(loader, nullptr)) {
            if (GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader))
                icons = g_list_append(icons, g_object_ref(pixbuf));
        } else {
            gdk_pixbuf_loader_close(loader, nullptr);
        }
        g_object_unref(loader);
    }
    if (icons)
        gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

}
