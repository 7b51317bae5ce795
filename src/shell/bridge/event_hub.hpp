#pragma once

#include "lib/event_sink.hpp"
#include "shell/bridge/delivery_queue.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace orvane {

// The native side's EventSink for the page: keeps the page's subscriptions and
// queues events that someone listens to. The backend supplies `wake`, which
// must arrange one flush on the main thread (it is called from any thread, once
// per burst, never for every event).
// emit(), listen(), unlisten(), has_listeners() and queue() are thread-safe.
class EventHub final : public EventSink {
public:
    explicit EventHub(std::function<void()> wake)
        : m_wake(std::move(wake))
    {
    }

    void emit(std::string const& name, nlohmann::json payload) override;

    // Queues a call's answer behind every event emitted so far.
    void push_reply(QueuedReply reply);

    std::uint64_t listen(std::string const& event);
    void unlisten(std::string const& event, std::uint64_t id);
    // A new document has no subscriptions yet: drops them all.
    void forget_listeners();
    // Whether the page subscribed to `event`.
    bool has_listeners(std::string const& event);

    DeliveryQueue& queue() { return m_queue; }

private:
    std::function<void()> m_wake;
    DeliveryQueue m_queue;
    std::mutex m_listeners_mutex;
    std::map<std::string, std::set<std::uint64_t>> m_listeners;
    std::uint64_t m_next_listener_id { 1 };
};

}
