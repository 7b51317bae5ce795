#include "shell/gtk/scheme_handler.hpp"

#include "shell/shell_config.hpp"

#include "shell/assets/mime_types.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/gtk/gobject_ptr.hpp"

#include <cstdint>
#include <gio/gio.h>
#include <libsoup/soup.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace orvane {

namespace {

    void finish_with_error(WebKitURISchemeRequest* request, int code, std::string const& message)
    {
        GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
    }

    std::string request_path(WebKitURISchemeRequest* request)
    {
        char const* raw = webkit_uri_scheme_request_get_path(request);
        if (!raw || !*raw)
            return "/";
        std::unique_ptr<char, decltype(&g_free)> decoded(g_uri_unescape_string(raw, nullptr), &g_free);
        return decoded ? std::string(decoded.get()) : std::string(raw);
    }

    // The compressed bytes sit in the program's read-only data and are read
    // once per load; the kernel reads the pages back from the program file if
    // they are ever needed again, so the window need not keep them resident.
    void release_stored_pages(AssetEntry const& entry)
    {
        auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        auto const start = reinterpret_cast<std::uintptr_t>(entry.compressed);
        auto const first = (start + page - 1) & ~(page - 1);
        auto const last = (start + entry.compressed_size) & ~(page - 1);
        if (last > first)
            madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

    // The web engine lets go of an expanded asset once it has read it. glibc
    // keeps the freed space of a large one in the heap for later use, and no
    // later use comes: the page loads its files once.
    void free_expanded_asset(gpointer text)
    {
        delete static_cast<std::string*>(text);
        malloc_trim(0);
    }

    struct PageScheme {
        ShellConfig const& config;
        CallEndpoint& calls;
    };

    void serve_asset(WebKitURISchemeRequest* request, ShellConfig const& config, std::string const& path)
    {
        auto const entry = config.assets.resolve(path);
        if (!entry)
            return finish_with_error(request, G_IO_ERROR_NOT_FOUND, "the page has no document");
        auto bytes = AssetTable::decompress(*entry);
        if (!bytes)
            return finish_with_error(request, G_IO_ERROR_INVALID_DATA, bytes.error().message);
        release_stored_pages(*entry);

        auto* owned = new std::string(std::move(*bytes));
        GBytes* body = g_bytes_new_with_free_func(owned->data(), owned->size(), free_expanded_asset, owned);
        GObjectPtr<GInputStream> stream { g_memory_input_stream_new_from_bytes(body) };
        auto const length = static_cast<gint64>(g_bytes_get_size(body));
        g_bytes_unref(body);

        auto const mime = std::string(mime_type_for_path(entry->path));
        GObjectPtr<WebKitURISchemeResponse> response { webkit_uri_scheme_response_new(stream.get(), length) };
        webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(), mime.substr(0, mime.find(';')).c_str());
        // fetch() only sees a Content-Type that travels as a header as well.
        SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_replace(headers, "Content-Type", mime.c_str());
        if (mime.starts_with("text/html"))
            soup_message_headers_replace(headers, "Content-Security-Policy", config.page_policy.c_str());
        webkit_uri_scheme_response_set_http_headers(response.get(), headers);
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    void serve(WebKitURISchemeRequest* request, gpointer user_data)
    {
        auto const& scheme = *static_cast<PageScheme const*>(user_data);
        auto const path = request_path(request);
        if (path == page_call_path || path == page_events_path)
            return scheme.calls.take(request, path);
        serve_asset(request, scheme.config, path);
    }

}

void register_page_scheme(WebKitWebContext* context, ShellConfig const& config, CallEndpoint& calls)
{
    std::string const scheme(asset_scheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, new PageScheme { config, calls },
        [](gpointer routes) { delete static_cast<PageScheme*>(routes); });
    auto* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}
