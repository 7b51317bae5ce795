#pragma once

#include "shell/bridge/event_hub.hpp"

#include <cstddef>
#include <functional>

namespace orvane {

// How many downloads are running right now. Called on the main thread.
using RunningDownloadCount = std::function<std::size_t()>;

// Decides whether the window may close when the user closes it. With
// downloads running and a page that listens, the page is asked instead
// (`close-requested`) and quits through the shell if the user says so; a page
// that does not listen (still loading, or broken) must never keep the user
// from closing the window. Main thread.
class CloseGuard {
public:
    CloseGuard(EventHub& events, RunningDownloadCount running)
        : m_events(events)
        , m_running(std::move(running))
    {
    }

    // True when the window closes now; false when the page was asked.
    bool allow_close();

private:
    EventHub& m_events;
    RunningDownloadCount m_running;
};

}
