#pragma once

#include "shell/bridge/event_hub.hpp"

#include <atomic>
#include <webkit2/webkit2.h>

namespace orvane {

// Carries the EventHub's queue to the page: one idle callback per burst drains
// it on the main thread, handing each run of events to the page in a single
// script evaluation and resolving replies in queue order.
class EventDelivery {
public:
    EventDelivery();
    ~EventDelivery();
    EventDelivery(EventDelivery const&) = delete;
    EventDelivery& operator=(EventDelivery const&) = delete;

    EventHub& hub() { return m_hub; }

    // Main thread. Events are evaluated in `view` from now on; the view is
    // held weakly, so a flush after it is gone only resolves replies.
    void attach(WebKitWebView* view);

    // Any thread: makes sure one flush is pending.
    void schedule_flush();

    // Main thread: drains the queue now.
    void flush();

private:
    EventHub m_hub;
    WebKitWebView* m_view { nullptr };
};

}
