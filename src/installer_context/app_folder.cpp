/*
 * Derives the app's folder from an executable's path. The running program's link target passes
 * through the same check as a path handed in, so both refuse alike.
 */
#include "installer_context/app_folder.hpp"

#include <system_error>

namespace orvane {

Result<AppFolder> AppFolder::of_running_executable()
{
    std::error_code error;
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return Error { "Failed to get executable path: " + error.message() };
    return of_executable(executable);
}

Result<AppFolder> AppFolder::of_executable(std::filesystem::path const& executable)
{
    // A bare name such as "app" has no parent, and "/opt/app/" has no file name.
    if (!executable.has_filename() || !executable.has_parent_path())
        return Error { "Failed to get parent directory" };
    return AppFolder(executable.parent_path());
}

}
