#pragma once

#include "common/result.hpp"
#include "lib/desktop.hpp"
#include "lib/event_sink.hpp"
#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/bridge/close_guard.hpp"
#include "shell/shell_config.hpp"

#include <memory>

namespace orvane {

// The desktop window around the page: one window "main", the private scheme
// serving the compiled-in assets, the bridge for calls and events, and the
// shell's own operations. One backend per platform (GTK/WebKitGTK here; a
// Cocoa/WKWebView one can implement the same interface).
class Shell {
public:
    virtual ~Shell() = default;

    // Where the native side sends events for the page. Usable from any thread
    // and before run(); events with no listener in the page are dropped.
    virtual EventSink& events() = 0;
    // Opening folders with the desktop's file manager. Any thread.
    virtual Desktop& desktop() = 0;

    // Opens the window and runs the event loop until the window closes.
    // Main thread only; `commands` and `running_downloads` are called on the
    // main thread. Closing the window while downloads run asks the page first.
    // Fails when the window system cannot be reached or the window cannot be
    // created.
    virtual Result<void> run(ShellConfig const& config, CommandHandler commands, RunningDownloadCount running_downloads)
        = 0;
};

// Automation is honoured only in builds made with ORVANE_AUTOMATION.
struct ShellOptions {
    AutomationMode automation { AutomationMode::Off };
};

// The backend of this platform. Call before any other thread starts: a
// backend may set the environment that its web engine's processes inherit.
std::unique_ptr<Shell> create_platform_shell(ShellOptions options);

}
