// Saves the whole X screen (or one window by id) as a PNG. Used by the run
// script and the start-up benchmark on machines without a desktop, where no
// screenshot program is installed.
//
//   orvane-x11-screenshot <output.png> [window id]

#include <cstdio>
#include <cstdlib>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s <output.png> [window id]\n", argv[0]);
        return 2;
    }
    gdk_set_allowed_backends("x11");
    if (!gdk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    GdkWindow* window = gdk_get_default_root_window();
    if (argc == 3) {
        auto const id = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
        window = gdk_x11_window_foreign_new_for_display(gdk_display_get_default(), id);
        if (!window) {
            std::fprintf(stderr, "no window %s\n", argv[2]);
            return 1;
        }
    }
    int const width = gdk_window_get_width(window);
    int const height = gdk_window_get_height(window);
    GdkPixbuf* pixels = gdk_pixbuf_get_from_window(window, 0, 0, width, height);
    GError* error = nullptr;
    if (!pixels || !gdk_pixbuf_save(pixels, argv[1], "png", &error, nullptr)) {
        std::fprintf(stderr, "cannot save %s: %s\n", argv[1], error ? error->message : "no pixels");
        return 1;
    }
    g_object_unref(pixels);
    return 0;
}
