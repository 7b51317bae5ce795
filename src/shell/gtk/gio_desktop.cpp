#include "shell/gtk/gio_desktop.hpp"

#include "lib/protocol/argument_decoding.hpp"
#include "shell/bridge/open_pattern.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/web_process_environment.hpp"

#include <future>
#include <gio/gio.h>

namespace orvane {

namespace {

    // A browser or file manager started from the app runs with the user's
    // environment, not with the settings meant for the app's own web engine:
    // a browser built on the same engine would otherwise run without its
    // script compilers.
    GObjectPtr<GAppLaunchContext> launch_context()
    {
        GObjectPtr<GAppLaunchContext> context { g_app_launch_context_new() };
        for (auto const& name : web_process_variables())
            g_app_launch_context_unsetenv(context.get(), name.c_str());
        return context;
    }

    std::string message_of(GError* error, std::string fallback)
    {
        std::string message = error ? error->message : std::move(fallback);
        g_clear_error(&error);
        return message;
    }

    // One folder to open, on the waiting worker's stack: it outlives the
    // launch, whose callback settles `done` as its last touch of it.
    struct OpenRequest {
        std::string path;
        std::promise<Result<void>> done;
    };

    void launch_finished(GObject*, GAsyncResult* result, gpointer data)
    {
        auto* request = static_cast<OpenRequest*>(data);
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error))
            request->done.set_value(Result<void> {});
        else
            request->done.set_value(Error { message_of(error, "cannot open the folder " + request->path) });
    }

    gboolean start_launch(gpointer data)
    {
        auto* request = static_cast<OpenRequest*>(data);
        GError* error = nullptr;
        char* uri = g_filename_to_uri(request->path.c_str(), nullptr, &error);
        if (!uri) {
            request->done.set_value(Error { message_of(error, "cannot name the folder " + request->path) });
            return G_SOURCE_REMOVE;
        }
        g_app_info_launch_default_for_uri_async(uri, launch_context().get(), nullptr, launch_finished, request);
        g_free(uri);
        return G_SOURCE_REMOVE;
    }

}

Result<void> GioDesktop::open_uri(std::string const& uri)
{
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), launch_context().get(), &error))
        return {};
    std::string message = error ? error->message : "cannot open " + uri;
    g_clear_error(&error);
    return Error { message };
}

Result<void> GioDesktop::open_folder(std::string const& path)
{
    // Launching belongs on the main thread, but finding the folder's handler
    // asks the file system about the folder, which may hang on a dead mount:
    // the asynchronous launch asks from GIO's own threads while the window's
    // thread goes on, and only this worker waits for the outcome. Called on
    // the main thread it would wait for itself.
    if (g_main_context_is_owner(g_main_context_default()))
        return Error { "a folder cannot be opened from the window's thread" };
    OpenRequest request { path, {} };
    auto outcome = request.done.get_future();
    g_main_context_invoke(nullptr, start_launch, &request);
    return outcome.get();
}

void GioDesktop::register_operations(BridgeDispatcher& dispatcher)
{
    dispatcher.add_operation("opener:open_url", [](nlohmann::json const& args, ReplyFn reply) {
        auto url = string_argument("opener:open_url", args, "url");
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
