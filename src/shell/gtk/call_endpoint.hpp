#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/gtk/event_delivery.hpp"

#include <webkit2/webkit2.h>

namespace orvane {

// The page's channel to the native side, over requests of the page's own
// scheme: window.orvane.invoke() posts each call to the call path, where it
// is answered at once, accepted or refused; the page's bridge keeps one
// request for the events path waiting, which the delivery answers with
// everything queued for the page, events and calls' answers in queue order.
// No script runs in the page on the native side's behalf, so the window's
// process needs no script engine of its own, which script messages and
// script evaluations would make it start. Requests are taken only from the
// page's origin while the view shows the page's document. Main thread; the
// replies it hands out may be called from any thread.
class CallEndpoint {
public:
    CallEndpoint(BridgeDispatcher& dispatcher, EventDelivery& delivery);
    CallEndpoint(CallEndpoint const&) = delete;
    CallEndpoint& operator=(CallEndpoint const&) = delete;

    // Injects the bridge script into `view`; calls are taken from it alone.
    void install(WebKitWebView* view);

    // Takes `request`, a request for the call or the events path.
    void take(WebKitURISchemeRequest* request, std::string_view path);

private:
    BridgeDispatcher& m_dispatcher;
    EventDelivery& m_delivery;
    WebKitWebView* m_view { nullptr };
};

}
