#include "shell/bridge/delivery_queue.hpp"

namespace orvane {

bool DeliveryQueue::push_event(std::string name, nlohmann::json payload)
{
    return push(QueuedEvent { std::move(name), std::move(payload) });
}

bool DeliveryQueue::push_reply(QueuedReply resolve) { return push(std::move(resolve)); }

bool DeliveryQueue::push(DeliveryItem item)
{
    std::lock_guard guard(m_mutex);
    bool const was_empty = m_items.empty();
    m_items.push_back(std::move(item));
    return was_empty;
}

std::vector<DeliveryItem> DeliveryQueue::take_all()
{
    std::lock_guard guard(m_mutex);
    return std::exchange(m_items, {});
}

std::string render_event_batch(std::vector<QueuedEvent> const& events)
{
    nlohmann::json batch = nlohmann::json::array();
    for (auto const& event : events)
        batch.push_back(nlohmann::json::array({ event.name, event.payload }));
    return "window.__orvane_deliver && window.__orvane_deliver("
        + batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

void drain_in_order(
    std::vector<DeliveryItem>& items, std::function<void(std::vector<QueuedEvent> const&)> const& deliver_events)
{
    std::vector<QueuedEvent> run;
    for (auto& item : items) {
        if (auto* event = std::get_if<QueuedEvent>(&item)) {
            run.push_back(std::move(*event));
            continue;
        }
        if (!run.empty()) {
            deliver_events(run);
            run.clear();
        }
        std::get<QueuedReply>(item)();
    }
    if (!run.empty())
        deliver_events(run);
}

}
