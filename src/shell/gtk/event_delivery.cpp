#include "shell/gtk/event_delivery.hpp"

namespace orvane {

EventDelivery::EventDelivery()
    : m_hub([this] { schedule_flush(); })
{
}

EventDelivery::~EventDelivery()
{
    if (m_view)
        g_object_remove_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
}

void EventDelivery::attach(WebKitWebView* view)
{
    if (m_view)
        g_object_remove_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
    m_view = view;
    g_object_add_weak_pointer(G_OBJECT(m_view), reinterpret_cast<gpointer*>(&m_view));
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

void EventDelivery::flush()
{
    auto items = m_hub.queue().take_all();
    drain_in_order(items, [this](std::vector<QueuedEvent> const& events) {
        if (!m_view)
            return;
        auto const script = render_event_batch(events);
        webkit_web_view_evaluate_javascript(
            m_view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr, nullptr);
    });
}

}
