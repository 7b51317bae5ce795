#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/shell_config.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane {

// The read-only window and web view queries, maximise toggling and the
// developer tools toggle. The page never calls them; only automation builds
// have them, for the tests that drive the window. Sizes and positions are in
// physical pixels (logical × scale factor). Main thread; `window` and `view`
// must outlive the dispatcher's use of them.
void register_window_operations(
    BridgeDispatcher& dispatcher, WindowConfig const& config, GtkWindow* window, WebKitWebView* view);

}
