#include "shell/gtk/call_endpoint.hpp"

#include "shell/bridge/bridge_script.hpp"
#include "shell/bridge/page_call.hpp"
#include "shell/gtk/gobject_ptr.hpp"
#include "shell/gtk/scheme_response.hpp"

#include <atomic>
#include <libsoup/soup.h>
#include <memory>

namespace orvane {

namespace {

    // One call waiting for its answer. Whoever answers first wins; a reply
    // that is dropped unanswered still answers, so the page never waits
    // forever.
    class PendingCall {
    public:
        PendingCall(std::string id, EventHub& hub)
            : m_id(std::move(id))
            , m_hub(hub)
        {
        }
        ~PendingCall() { answer(Error { "the call ended without a reply" }); }
        PendingCall(PendingCall const&) = delete;
        PendingCall& operator=(PendingCall const&) = delete;

        void answer(CommandReply outcome)
        {
            if (m_answered.exchange(true))
                return;
            m_hub.push_reply(QueuedReply { m_id, std::move(outcome) });
        }

    private:
        std::string m_id;
        EventHub& m_hub;
        std::atomic<bool> m_answered { false };
    };

    void finish(WebKitURISchemeRequest* request, int status, std::string text)
    {
        finish_with_text(request, status, "text/plain; charset=utf-8", std::move(text));
    }

    // The page posts a string, which the engine hands over from memory; a
    // body past the limit is refused without reading the rest.
    std::optional<std::string> read_body(WebKitURISchemeRequest* request)
    {
        GObjectPtr<GInputStream> stream { webkit_uri_scheme_request_get_http_body(request) };
        std::string body;
        if (!stream)
            return body;
        char buffer[64 * 1024];
        for (;;) {
            gssize const read = g_input_stream_read(stream.get(), buffer, sizeof buffer, nullptr, nullptr);
            if (read < 0)
                return std::nullopt;
            if (read == 0)
                return body;
            if (body.size() + static_cast<std::size_t>(read) > page_call_limit)
                return std::nullopt;
            body.append(buffer, static_cast<std::size_t>(read));
        }
    }

}

CallEndpoint::CallEndpoint(BridgeDispatcher& dispatcher, EventDelivery& delivery)
    : m_dispatcher(dispatcher)
    , m_delivery(delivery)
{
}

void CallEndpoint::install(WebKitWebView* view)
{
    m_view = view;
    WebKitUserContentManager* content_manager = webkit_web_view_get_user_content_manager(view);
    WebKitUserScript* script = webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager, script);
    webkit_user_script_unref(script);
}

void CallEndpoint::take(WebKitURISchemeRequest* request, std::string_view path)
{
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    auto header = [headers](char const* name) -> std::string_view {
        char const* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
        return value ? value : "";
    };
    char const* method = webkit_uri_scheme_request_get_http_method(request);
    // Only the window's own view shows the page; a request of any other view
    // is judged as coming from no document at all.
    char const* document = m_view && webkit_uri_scheme_request_get_web_view(request) == m_view
        ? webkit_web_view_get_uri(m_view)
        : nullptr;
    if (auto refusal = judge_page_call(
            { method ? method : "", header("Content-Type"), header("Referer"), document ? document : "" }))
        return finish(request, refusal->status, refusal->message);
    if (path == page_events_path)
        return m_delivery.hold(request);

    auto const body = read_body(request);
    if (!body)
        return finish(request, 413, "the call is larger than a call of the page can be");
    auto id = page_call_id(*body);
    if (!id)
        return finish(request, 400, id.error().message);
    finish(request, 202, "");

    auto pending = std::make_shared<PendingCall>(std::move(id.value()), m_delivery.hub());
    ReplyFn answer = [pending](CommandReply outcome) { pending->answer(std::move(outcome)); };
    try {
        m_dispatcher.handle_message(*body, answer);
    } catch (std::exception const& error) {
        answer(Error { error.what() });
    }
}

}
