/*
 * Filters events by subscription before queueing them, while replies are queued whether or not
 * anything listens. m_wake runs after the listener lock and the queue lock are both released, so a
 * wake that takes either one cannot deadlock here.
 */
#include "shell/bridge/event_hub.hpp"

namespace orvane {

void EventHub::emit(std::string const& name, nlohmann::json payload)
{
    // Nobody listening: the event is dropped, as a failed delivery would be.
    if (!has_listeners(name))
        return;
    if (m_queue.push_event(name, std::move(payload)))
        m_wake();
}

void EventHub::push_reply(QueuedReply reply)
{
    if (m_queue.push_reply(std::move(reply)))
        m_wake();
}

std::uint64_t EventHub::listen(std::string const& event)
{
    std::lock_guard guard(m_listeners_mutex);
    auto const id = m_next_listener_id++;
    m_listeners[event].insert(id);
    return id;
}

void EventHub::unlisten(std::string const& event, std::uint64_t id)
{
    std::lock_guard guard(m_listeners_mutex);
    auto it = m_listeners.find(event);
    if (it == m_listeners.end())
        return;
    it->second.erase(id);
    // The emptied set must go too: has_listeners() tests only for the key, so a leftover set would
    // keep events queueing.
    if (it->second.empty())
        m_listeners.erase(it);
}

void EventHub::forget_listeners()
{
    std::lock_guard guard(m_listeners_mutex);
    m_listeners.clear();
}

bool EventHub::has_listeners(std::string const& event)
{
    std::lock_guard guard(m_listeners_mutex);
    return m_listeners.contains(event);
}

}
