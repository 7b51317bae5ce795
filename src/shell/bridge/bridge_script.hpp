#pragma once

#include <string>

namespace orvane {

// Injected into the page at document start: defines window.orvane (invoke,
// listen), keeps a request for the next events and answers waiting, and
// watches clicks to send target="_blank" web, mail and telephone links to the
// default application instead of a new window.
std::string const& bridge_script();

}
