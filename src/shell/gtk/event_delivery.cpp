#include "shell/gtk/event_delivery.hpp"

#include "shell/gtk/scheme_response.hpp"

namespace orvane {

EventDelivery::EventDelivery()
    : m_hub([this] { schedule_flush(); })
{
}

EventDelivery::~EventDelivery()
{
    if (m_waiting)
        g_object_unref(m_waiting);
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
    m_waiting = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
    flush();
}

void EventDelivery::flush()
{
    if (!m_waiting)
        return;
    auto const items = m_hub.queue().take_all();
    if (!items.empty())
        answer(items);
}

void EventDelivery::answer(std::vector<DeliveryItem> const& items)
{
    auto* request = std::exchange(m_waiting, nullptr);
    finish_with_text(request, 200, "application/json", render_delivery_batch(items));
    g_object_unref(request);
}

}
