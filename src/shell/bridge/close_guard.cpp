/*
 * Refuses a close only while downloads run and the page listens; without a count callback, none
 * run.
 */
#include "shell/bridge/close_guard.hpp"

#include "lib/protocol/events.hpp"

namespace orvane {

bool CloseGuard::allow_close()
{
    auto const running = m_running ? m_running() : 0;
    if (running == 0 || !m_events.has_listeners(CloseRequestedEvent::name))
        return true;
    send_event(m_events, CloseRequestedEvent { running });
    return false;
}

}
