#pragma once

#include "common/result.hpp"

#include <string>

namespace orvane {

class InstallerContext;

// The whole in-memory library as compact JSON text ("{}" when empty), read
// under the library lock. Thread-safe.
Result<std::string> get_library(InstallerContext& context);

}
