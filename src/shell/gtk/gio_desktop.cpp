#include "shell/gtk/gio_desktop.hpp"

#include "shell/bridge/open_pattern.hpp"

#include <future>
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

namespace {

    Result<void> open_folder_here(std::string const& path)
    {
        GError* error = nullptr;
        char* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
        if (!uri) {
            std::string message = error ? error->message : "cannot name the folder " + path;
            g_clear_error(&error);
            return Error { message };
        }
        auto opened = GioDesktop::open_uri(uri);
        g_free(uri);
        return opened;
    }

    struct OpenRequest {
        std::string path;
        std::promise<Result<void>> done;
    };

}

Result<void> GioDesktop::open_folder(std::string const& path)
{
    // Launching belongs on the main thread. Called there, it runs at once;
    // from a worker it is handed over and its outcome awaited (the main
    // thread never waits for workers, so this cannot deadlock).
    if (g_main_context_is_owner(g_main_context_default()))
        return open_folder_here(path);
    OpenRequest request { path, {} };
    auto outcome = request.done.get_future();
    g_main_context_invoke(
        nullptr,
        [](gpointer data) -> gboolean {
            auto* request = static_cast<OpenRequest*>(data);
            request->done.set_value(open_folder_here(request->path));
            return G_SOURCE_REMOVE;
        },
        &request);
    return outcome.get();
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
