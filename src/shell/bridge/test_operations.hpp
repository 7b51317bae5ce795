#pragma once

#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/bridge/event_hub.hpp"

namespace orvane {

// "test:emit_events" {event, count, from?}: emits `count` events
// {"n": 0..count-1} from a worker thread (or, with from "main", inline on the
// main thread), then replies null, so a test can check that every event
// reached its listener, in order, before the reply. The permission table
// grants it only to automation runs. Main thread.
void add_test_operations(BridgeDispatcher& dispatcher, EventHub& events);

}
