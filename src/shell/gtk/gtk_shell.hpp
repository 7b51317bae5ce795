#pragma once

#include "shell/gtk/event_delivery.hpp"
#include "shell/gtk/gio_desktop.hpp"
#include "shell/shell.hpp"

namespace orvane {

// The Linux backend: GTK 3 window with a WebKitGTK view. run() on the main
// thread; events() and desktop() from any thread.
class GtkShell final : public Shell {
public:
    explicit GtkShell(ShellOptions options)
        : m_options(options)
    {
    }

    EventSink& events() override { return m_delivery.hub(); }
    Desktop& desktop() override { return m_desktop; }
    Result<void> run(
        ShellConfig const& config, CommandHandler commands, RunningDownloadCount running_downloads) override;

private:
    ShellOptions m_options;
    GioDesktop m_desktop;
    EventDelivery m_delivery;
};

}
