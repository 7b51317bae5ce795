#pragma once

#include <atomic>
#include <memory>
#include <stop_token>

namespace orvane {

// How a running download job is asked to end: its stop token, and whether
// the request was a pause (keep what was downloaded) rather than a cancel.
// Thread-safe.
struct JobStop {
    std::stop_token token;
    std::shared_ptr<std::atomic<bool> const> pausing;

    JobStop() = default;
    JobStop(std::stop_token stop, std::shared_ptr<std::atomic<bool> const> pause = {})
        : token(std::move(stop))
        , pausing(std::move(pause))
    {
    }
    operator std::stop_token() const { return token; }

    bool stop_requested() const { return token.stop_requested(); }
    bool pause_requested() const { return pausing && pausing->load(); }
};

}
