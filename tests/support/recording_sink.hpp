/*
 * Stands in for an event sink in tests: it stores what is emitted so that a test can look at it
 * afterwards. One mutex guards the list for writers and readers alike.
 */
#pragma once

#include "lib/event_sink.hpp"

#include <mutex>
#include <string>
#include <vector>

namespace orvane::testing {

struct RecordedEvent {
    std::string name;
    nlohmann::json payload;
};

// Keeps every event in the order it was emitted, from any thread.
class RecordingSink final : public EventSink {
public:
    void emit(std::string const& name, nlohmann::json payload) override
    {
        std::lock_guard guard(m_mutex);
        m_events.push_back({ name, std::move(payload) });
    }

    // Returns a copy made under the lock, so the caller can walk through it while other threads go
    // on emitting.
    std::vector<RecordedEvent> events() const
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

    // Payloads of the events with exactly this name, in emission order; empty when there were
    // none.
    std::vector<nlohmann::json> payloads(std::string const& name) const
    {
        std::lock_guard guard(m_mutex);
        std::vector<nlohmann::json> found;
        for (auto const& event : m_events) {
            if (event.name == name)
                found.push_back(event.payload);
        }
        return found;
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex m_mutex;
    std::vector<RecordedEvent> m_events;
};

}
