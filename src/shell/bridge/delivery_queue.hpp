#pragma once

#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

struct QueuedEvent {
    std::string name;
    nlohmann::json payload;
};

// Resolves one command's promise in the page; run on the main thread.
using QueuedReply = std::function<void()>;

using DeliveryItem = std::variant<QueuedEvent, QueuedReply>;

// Everything that goes from the native side to the page, in one queue so that
// an event emitted before a command replies always reaches the page first.
// push_*() are thread-safe; take_all() is called by the main thread's flush.
class DeliveryQueue {
public:
    // True when the queue was empty, i.e. the caller must schedule a flush;
    // later pushes ride along with that flush.
    bool push_event(std::string name, nlohmann::json payload);
    bool push_reply(QueuedReply resolve);

    std::vector<DeliveryItem> take_all();

private:
    bool push(DeliveryItem item);

    std::mutex m_mutex;
    std::vector<DeliveryItem> m_items;
};

// The script that hands a run of events to the page's bridge in one
// evaluation. Invalid UTF-8 in a payload is replaced, never thrown.
std::string render_event_batch(std::vector<QueuedEvent> const& events);

// Walks a flushed batch in order: consecutive events are handed to
// `deliver_events` as one run, and each reply is resolved only after every
// event queued before it has been handed on.
void drain_in_order(
    std::vector<DeliveryItem>& items, std::function<void(std::vector<QueuedEvent> const&)> const& deliver_events);

}
