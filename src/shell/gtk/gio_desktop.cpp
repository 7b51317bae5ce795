#include "shell/gtk/gio_desktop.hpp"

#include "shell/bridge/open_pattern.hpp"

#include <gio/gio.h>

namespace orvane {

Result<void> GioDesktop::open_uri(std::string const& uri)
{
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return {};
    std::string message = error ? error->message : "cannot open " + uri;
    g_clear_error(&error);
    return Error { message };
}

void GioDesktop::open_folder(std::string const& path)
{
    // Launching belongs on the main thread, but finding the folder's handler
    // asks the file system about the folder, which may hang on a dead mount:
    // the asynchronous launch asks from GIO's own threads. Failures are not
    // reported.
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            auto const* folder = static_cast<std::string const*>(data);
            if (char* uri = g_filename_to_uri(folder->c_str(), nullptr, nullptr)) {
                g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
                g_free(uri);
            }
            return G_SOURCE_REMOVE;
        },
        new std::string(path), [](gpointer data) { delete static_cast<std::string*>(data); });
}

void GioDesktop::register_operations(BridgeDispatcher& dispatcher)
{
    dispatcher.add_operation("opener:open_url", [](nlohmann::json const& args, ReplyFn reply) {
        auto url = string_argument(args, "url", "opener:open_url");
        if (!url)
            return reply(url.error());
        // Naming a program to open with would be running other programs.
        if (auto with = args.find("with"); with != args.end() && !with->is_null())
            return reply(Error { "opening with a named program is not allowed in the window \"main\"" });
        if (!is_openable_address(*url))
            return reply(Error { "the address \"" + *url + "\" is not allowed to be opened" });
        auto opened = open_uri(*url);
        if (!opened)
            return reply(opened.error());
        reply(nlohmann::json(nullptr));
    });
}

}
