/*
 * Hands out a function that reads the link anew at each call, so nothing is cached and each call
 * reports its own failure.
 */
#include "installer_context/executable_locator.hpp"

#include <system_error>

namespace orvane {

ExecutableLocator running_executable_locator()
{
    return []() -> Result<std::filesystem::path> {
        std::error_code error;
        auto path = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return Error { "Failed to get executable path: " + error.message() };
        return path;
    };
}

}
