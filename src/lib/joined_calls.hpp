#pragma once

#include "lib/command_router.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

// Calls that are still running, by what they ask, so that asking the same
// again joins the running call instead of starting another: a folder check
// that hangs on a dead mount then holds one thread however often the page
// asks, not one more every poll. Thread-safe.
class JoinedCalls {
public:
    // True when the caller should run the call and then `finish` it; false
    // when one with this key is running already: `reply` gets its answer.
    bool start_or_join(std::string const& key, ReplyFn reply);

    // Answers every reply waiting for `key` (the starter's first), then
    // forgets the call: the next one with this key runs anew.
    void finish(std::string const& key, CommandReply const& answer);

private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<ReplyFn>, std::less<>> m_running;
};

}
