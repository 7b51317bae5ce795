#pragma once

#include "common/result.hpp"

#include <filesystem>
#include <string_view>

namespace orvane {

// The folder that holds the running executable: the library file, the cover
// cache, the installation lists and the record of unfinished downloads live
// in it. Found once at start-up and handed to everything that keeps files
// there; tests name a temporary folder. Immutable, thread-safe.
class AppFolder {
public:
    explicit AppFolder(std::filesystem::path path)
        : m_path(std::move(path))
    {
    }

    // The folder of /proc/self/exe; fails with "Failed to get executable
    // path" and the system's description, or as of_executable().
    static Result<AppFolder> of_running_executable();
    // The folder that holds `executable`; "Failed to get parent directory"
    // for a path without one.
    static Result<AppFolder> of_executable(std::filesystem::path const& executable);

    std::filesystem::path const& path() const { return m_path; }
    // The file or folder `name` in it.
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};

}
