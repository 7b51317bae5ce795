#pragma once

#include <string>

namespace orvane {

// Whether `path` names an existing folder, symbolic links followed. Never
// fails: anything that prevents the answer is "no". Called for every product
// every two seconds, so it only asks for the path's status, never walks it.
// Thread-safe.
bool validate_path(std::string const& path);

}
