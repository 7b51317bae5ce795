#pragma once

#include "lib/event_sink.hpp"

#include <atomic>

namespace orvane::bench {

// Builds and counts every event as the app would, and drops it, so a run pays
// for its events without a page to deliver them to.
class CountingSink final : public EventSink {
public:
    void emit(std::string const&, nlohmann::json) override { ++m_count; }
    long count() const { return m_count; }

private:
    std::atomic<long> m_count { 0 };
};

}
