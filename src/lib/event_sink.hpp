#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

// Where the native side sends its two events (`download-progress`,
// `done_adding_product`). Thread-safe: emit() may be called from any thread;
// events of one thread are delivered in the order they were emitted. A failed
// delivery is dropped silently, never reported to the emitter.
class EventSink {
public:
    virtual ~EventSink() = default;
    virtual void emit(std::string const& name, nlohmann::json payload) = 0;
};

}
