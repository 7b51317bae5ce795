#pragma once

#include "common/result.hpp"

#include <filesystem>
#include <functional>

namespace orvane {

// Finds the running executable. The library file and the cover cache live
// beside it; tests substitute a path inside a temporary folder.
// Thread-safe (it is called at the start of every store operation).
using ExecutableLocator = std::function<Result<std::filesystem::path>()>;

// The real locator: /proc/self/exe on Linux.
ExecutableLocator running_executable_locator();

}
