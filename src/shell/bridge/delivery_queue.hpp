#pragma once

#include "common/result.hpp"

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

// The answer to one call of the page, under the id the page gave the call.
struct QueuedReply {
    std::string call_id;
    Result<nlohmann::json> outcome;
};

using DeliveryItem = std::variant<QueuedEvent, QueuedReply>;

// Everything that goes from the native side to the page, in one queue so that
// an event emitted before a command replies always reaches the page first.
// push_*() are thread-safe; take_all() is called by the main thread's flush.
class DeliveryQueue {
public:
    // True when the queue was empty, i.e. the caller must schedule a flush;
    // later pushes ride along with that flush.
    bool push_event(std::string name, nlohmann::json payload);
    bool push_reply(QueuedReply reply);

    std::vector<DeliveryItem> take_all();

private:
    bool push(DeliveryItem item);

    std::mutex m_mutex;
    std::vector<DeliveryItem> m_items;
};

// The JSON text that hands a flushed run of items to the page's bridge, in
// queue order: ["event", name, payload] for an event, ["reply", call id,
// true, value] or ["reply", call id, false, error text] for an answer.
// Invalid UTF-8 is replaced, never thrown.
std::string render_delivery_batch(std::vector<DeliveryItem> const& items);

}
