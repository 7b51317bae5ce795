#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"

namespace orvane {

// The path helpers (base name, folder name, extension, absolute test, join,
// normalise, resolve). The page never calls them; only automation builds
// have them, for the tests that drive the shell. Main thread.
void add_path_operations(BridgeDispatcher& dispatcher);

}
