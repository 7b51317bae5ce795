/*
 * Keeps a list of waiting replies per running call: start_or_join adds to it, and finish takes it
 * out under the lock and then answers.
 */
#include "lib/joined_calls.hpp"

namespace orvane {

bool JoinedCalls::start_or_join(std::string const& key, ReplyFn reply)
{
    std::lock_guard lock(m_mutex);
    // try_emplace leaves an existing list as it is, so `started` is true just for the first caller
    // of a key.
    auto [running, started] = m_running.try_emplace(key);
    running->second.push_back(std::move(reply));
    return started;
}

void JoinedCalls::finish(std::string const& key, CommandReply const& answer)
{
    std::vector<ReplyFn> waiting;
    {
        std::lock_guard lock(m_mutex);
        auto const running = m_running.find(key);
        if (running == m_running.end())
            return;
        waiting = std::move(running->second);
        m_running.erase(running);
    }
    // Outside the lock: a reply may start the same call again.
    for (auto& reply : waiting)
        reply(answer);
}

}
