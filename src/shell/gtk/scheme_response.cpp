/*
 * Turns a string into a complete scheme response: the text becomes a stream that owns it, the
 * status and type go on the response, and the request is finished with that.
 */
#include "shell/gtk/scheme_response.hpp"

#include "shell/gtk/gobject_ptr.hpp"

#include <libsoup/soup.h>

namespace orvane {

void finish_with_text(WebKitURISchemeRequest* request, int status, std::string const& content_type, std::string body)
{
    // Read before the move below, which leaves the size of body unspecified.
    auto const length = static_cast<gint64>(body.size());
    auto* owned = new std::string(std::move(body));
    // The free function deletes the string with the last reference to the bytes, so the stream can
    // read the text after this function has returned.
    GBytes* bytes = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, owned);
    GObjectPtr<GInputStream> stream { g_memory_input_stream_new_from_bytes(bytes) };
    g_bytes_unref(bytes);
    GObjectPtr<WebKitURISchemeResponse> response { webkit_uri_scheme_response_new(stream.get(), length) };
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    // "text/html; charset=utf-8" gives "text/html" here; with no semicolon, find returns npos and
    // substr keeps the whole type.
    webkit_uri_scheme_response_set_content_type(response.get(), content_type.substr(0, content_type.find(';')).c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}
