#pragma once

#include "shell/bridge/event_hub.hpp"
#include "shell/gtk/gobject_ptr.hpp"

#include <webkit2/webkit2.h>

namespace orvane {

// Carries the EventHub's queue to the page: the page's bridge keeps one
// request for the events path waiting, and one idle callback per burst
// answers it on the main thread with everything queued, events and calls'
// answers in queue order. While the page has no request waiting (it is
// handling the last answer) the queue fills, and the next request takes it
// all at once.
class EventDelivery {
public:
    EventDelivery();
    EventDelivery(EventDelivery const&) = delete;
    EventDelivery& operator=(EventDelivery const&) = delete;

    EventHub& hub() { return m_hub; }

    // Main thread: `request` waits for the next items, or takes those queued
    // already. A request still waiting from before (a document that was
    // replaced) is answered with nothing.
    void hold(WebKitURISchemeRequest* request);

private:
    // Any thread: makes sure one flush is pending.
    void schedule_flush();
    // Main thread: answers the waiting request with the queue, if both are there.
    void flush();
    void answer(std::vector<DeliveryItem> const& items);

    EventHub m_hub;
    GObjectPtr<WebKitURISchemeRequest> m_waiting;
};

}
