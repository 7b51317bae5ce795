/*
 * Pairs queued items with the page's waiting request, whichever comes first: both hold() and the
 * scheduled callback end in flush(), which sends a batch once the two are there.
 */
#include "shell/gtk/event_delivery.hpp"

#include "shell/gtk/scheme_response.hpp"

namespace orvane {

EventDelivery::EventDelivery()
    : m_hub([this] { schedule_flush(); })
{
}

void EventDelivery::schedule_flush()
{
    // Default priority, not idle priority: a busy page must not starve the
    // delivery of download progress.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer self) -> gboolean {
            static_cast<EventDelivery*>(self)->flush();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void EventDelivery::hold(WebKitURISchemeRequest* request)
{
    if (m_waiting)
        answer({});
    m_waiting.reset(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)));
    flush();
}

void EventDelivery::flush()
{
    // Leaves the items in the queue, since without a request there is nothing to carry them.
    if (!m_waiting)
        return;
    auto const items = m_hub.queue().take_all();
    if (!items.empty())
        answer(items);
}

void EventDelivery::answer(std::vector<DeliveryItem> const& items)
{
    // The local releases the held reference on return, after the request is finished.
    auto const request = std::move(m_waiting);
    finish_with_text(request.get(), 200, "application/json", render_delivery_batch(items));
}

}
