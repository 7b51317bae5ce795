#include "shell/bridge/close_guard.hpp"

namespace orvane {

bool CloseGuard::allow_close()
{
    auto const running = m_running ? m_running() : 0;
    if (running == 0 || !m_events.has_listeners(close_requested_event))
        return true;
    m_events.emit(close_requested_event, { { "running", running } });
    return false;
}

}
