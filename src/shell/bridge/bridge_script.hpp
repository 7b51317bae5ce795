#pragma once

#include <string_view>

namespace orvane {

// Injected into the page at document start: defines window.orvane (invoke,
// listen), the batch receiver window.__orvane_deliver, and the click watcher
// that sends target="_blank" web, mail and telephone links to the default
// application instead of a new window.
std::string_view bridge_script();

}
