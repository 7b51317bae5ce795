#include "lib/zip/created_paths.hpp"

#include <algorithm>

namespace orvane {

void CreatedPaths::add(std::filesystem::path path)
{
    std::lock_guard guard(m_mutex);
    m_paths.push_back(std::move(path));
}

void CreatedPaths::remove_all()
{
    std::vector<std::filesystem::path> paths;
    {
        std::lock_guard guard(m_mutex);
        paths.swap(m_paths);
    }
    // Newest first, so a folder is emptied before it is removed. (Not through
    // std::views::reverse: clang 14, which the fuzz build uses, cannot compile
    // it over libstdc++ 12's ranges.)
    std::reverse(paths.begin(), paths.end());
    for (auto const& path : paths) {
        // Never remove_all: a recorded folder may have been given files by
        // another job or by the user while this one ran.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
}

std::vector<std::filesystem::path> CreatedPaths::paths() const
{
    std::lock_guard guard(m_mutex);
    return m_paths;
}

}
