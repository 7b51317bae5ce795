#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"

#include <gtk/gtk.h>

namespace orvane {

// The shell's version and quitting, which closes `window` without asking (the
// page has asked). Main thread; `window` must outlive the dispatcher's use
// of it.
void register_app_operations(BridgeDispatcher& dispatcher, GtkWindow* window);

}
