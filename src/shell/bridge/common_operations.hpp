#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/shell_config.hpp"

namespace orvane {

// Registers the shell operations that need no window system: application
// identity and event subscription. Main thread.
void add_common_operations(BridgeDispatcher& dispatcher, EventHub& events, AppIdentity const& identity);

}
