#pragma once

#include <string>
#include <vector>

namespace orvane {

// The web engine's helper processes take some of their settings only from the
// environment they inherit from the window's process. These are set here for
// them, and kept out of the programs the app opens for the user, which would
// otherwise inherit them too.

// Sets each engine setting the user has not set already. Call before any
// thread starts: the environment is not safe to change while threads run.
void prepare_web_process_environment();

// The names of the variables prepare_web_process_environment() set, not
// those the user had set. Any thread, once it has run.
std::vector<std::string> const& web_process_variables();

}
