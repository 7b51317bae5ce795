/*
 * Collects events and replies in one mutex-guarded list, gives the whole list away in a single
 * take and renders it as a JSON array of arrays. Both kinds of push go through push(), so one lock
 * fixes their relative order, and rendering works on the taken items without holding that lock.
 */
#include "shell/bridge/delivery_queue.hpp"

namespace orvane {

bool DeliveryQueue::push_event(std::string name, nlohmann::json payload)
{
    return push(QueuedEvent { std::move(name), std::move(payload) });
}

bool DeliveryQueue::push_reply(QueuedReply reply) { return push(std::move(reply)); }

bool DeliveryQueue::push(DeliveryItem item)
{
    std::lock_guard guard(m_mutex);
    // Read under the same lock as the append, so when several threads push into an empty queue
    // exactly one of them gets true.
    bool const was_empty = m_items.empty();
    m_items.push_back(std::move(item));
    return was_empty;
}

std::vector<DeliveryItem> DeliveryQueue::take_all()
{
    std::lock_guard guard(m_mutex);
    return std::exchange(m_items, {});
}

namespace {

    nlohmann::json rendered(QueuedEvent const& event)
    {
        return nlohmann::json::array({ "event", event.name, event.payload });
    }

    nlohmann::json rendered(QueuedReply const& reply)
    {
        if (reply.outcome)
            return nlohmann::json::array({ "reply", reply.call_id, true, reply.outcome.value() });
        return nlohmann::json::array({ "reply", reply.call_id, false, reply.outcome.error().message });
    }

}

std::string render_delivery_batch(std::vector<DeliveryItem> const& items)
{
    nlohmann::json batch = nlohmann::json::array();
    for (auto const& item : items)
        batch.push_back(std::visit([](auto const& each) { return rendered(each); }, item));
    return batch.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}
