#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/gtk/event_delivery.hpp"

#include <webkit2/webkit2.h>

namespace orvane {

// The page's call channel: receives window.orvane.invoke() messages through
// the "orvane" script message handler and answers each promise through the
// delivery queue, after every event emitted before the reply. A message is
// routed only while the view shows a document of the page's origin; any
// other document is refused before its call is even read. Main thread; the
// replies it hands out may be called from any thread.
class ScriptBridge {
public:
    ScriptBridge(BridgeDispatcher& dispatcher, EventDelivery& delivery);
    ScriptBridge(ScriptBridge const&) = delete;
    ScriptBridge& operator=(ScriptBridge const&) = delete;

    // Injects the bridge script into `view` and registers the message handler.
    void install(WebKitWebView* view);

private:
    static gboolean on_message(
        WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer self);
    ReplyFn make_reply(WebKitScriptMessageReply* reply, JSCContext* js_context);

    BridgeDispatcher& m_dispatcher;
    EventDelivery& m_delivery;
    WebKitWebView* m_view { nullptr };
};

}
