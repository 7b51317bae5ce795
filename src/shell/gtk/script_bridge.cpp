/*
 * Carries calls from the page to the dispatcher and settles their promises. install() injects the
 * script and connects on_message(), which wraps the WebKit reply with make_reply() before it
 * checks the document's address and the message's type. Refusals, thrown errors and the
 * dispatcher's results all go through that wrapper, which queues the answer on the delivery's hub
 * instead of settling it in place.
 */
#include "shell/gtk/script_bridge.hpp"

#include "shell/bridge/bridge_script.hpp"
#include "shell/bridge/page_origin.hpp"

#include <atomic>
#include <memory>

namespace orvane {

namespace {

    // One pending promise. Whoever answers first wins; a reply that is dropped
    // unanswered still settles the promise, so the page never waits forever.
    class PendingReply {
    public:
        // The reply's value is made in the context the message arrived in, so
        // the shell needs no JavaScript engine of its own.
        PendingReply(WebKitScriptMessageReply* reply, EventHub& hub, JSCContext* js_context)
            : m_reply(webkit_script_message_reply_ref(reply))
            , m_hub(hub)
            , m_js_context(JSC_CONTEXT(g_object_ref(js_context)))
        {
        }
        // Does nothing after a real answer, since m_answered is already true. As it may still push
        // to the hub, the hub must outlive the last copy of the reply function.
        ~PendingReply() { answer(Error { "the call ended without a reply" }); }
        PendingReply(PendingReply const&) = delete;
        PendingReply& operator=(PendingReply const&) = delete;

        void answer(CommandReply outcome)
        {
            // exchange returns the old value, so of two threads answering at once exactly one sees
            // false and goes on.
            if (m_answered.exchange(true))
                return;
            // Captures the pointers by value and not `this`: the PendingReply may be gone before
            // the hub runs the closure.
            m_hub.push_reply([reply = m_reply, js_context = m_js_context, outcome = std::move(outcome)]() {
                settle(reply, js_context, outcome);
            });
        }

    private:
        static void settle(WebKitScriptMessageReply* reply, JSCContext* js_context, CommandReply const& outcome)
        {
            if (outcome) {
                // With the replace handler invalid UTF-8 becomes U+FFFD; by default dump() would
                // throw here and leave the promise unsettled.
                auto const text = outcome.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                JSCValue* value = jsc_value_new_from_json(js_context, text.c_str());
                webkit_script_message_reply_return_value(reply, value);
                g_object_unref(value);
            } else {
                webkit_script_message_reply_return_error_message(reply, outcome.error().message.c_str());
            }
            // Gives back the reference the constructor took; m_answered lets only one settle() be
            // queued, so it is dropped once.
            webkit_script_message_reply_unref(reply);
        }

        WebKitScriptMessageReply* m_reply;
        EventHub& m_hub;
        JSCContext* m_js_context;
        std::atomic<bool> m_answered { false };
    };

}

ScriptBridge::ScriptBridge(BridgeDispatcher& dispatcher, EventDelivery& delivery)
    : m_dispatcher(dispatcher)
    , m_delivery(delivery)
{
}

void ScriptBridge::install(WebKitWebView* view)
{
    // Stored before the signal is connected, since on_message() reads it. The signal keeps `this`
    // as a raw pointer, so the bridge must outlive the connection.
    m_view = view;
    WebKitUserContentManager* content_manager = webkit_web_view_get_user_content_manager(view);
    auto const source = std::string(bridge_script());
    // Runs at document start, ahead of the page's own scripts, and in the top frame only, so
    // embedded frames do not get the bridge.
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_manager, script);
    webkit_user_script_unref(script);

    webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, "orvane", nullptr);
    g_signal_connect(content_manager, "script-message-with-reply-received::orvane", G_CALLBACK(on_message), this);
}

ReplyFn ScriptBridge::make_reply(WebKitScriptMessageReply* reply, JSCContext* js_context)
{
    // Copies of the returned function share this one object, so its destructor runs only when the
    // last copy is gone.
    auto pending = std::make_shared<PendingReply>(reply, m_delivery.hub(), js_context);
    return [pending](CommandReply outcome) { pending->answer(std::move(outcome)); };
}

gboolean ScriptBridge::on_message(
    WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self)
{
    auto& bridge = *static_cast<ScriptBridge*>(self);
    // Made before the checks, so that each return below leaves the promise answered or in the
    // dispatcher's hands.
    auto answer = bridge.make_reply(reply, jsc_value_get_context(message));
    char const* document = webkit_web_view_get_uri(bridge.m_view);
    if (!is_page_address(document ? document : "")) {
        answer(Error { foreign_document_message });
        return TRUE;
    }
    if (!jsc_value_is_string(message)) {
        answer(Error { "malformed call: expected the JSON text of {\"name\", \"args\"}" });
        return TRUE;
    }
    char* text = jsc_value_to_string(message);
    std::string const call(text);
    g_free(text);
    try {
        // If the dispatcher answers and then throws, the answer in the catch block comes second
        // and is ignored.
        bridge.m_dispatcher.handle_message(call, answer);
    } catch (std::exception const& error) {
        answer(Error { error.what() });
    }
    return TRUE;
}

}
