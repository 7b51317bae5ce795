/*
 * Keeps a mutex-guarded list and hands out copies of it.
 */
#include "lib/zip/created_paths.hpp"

namespace orvane {

void CreatedPaths::add(std::filesystem::path path)
{
    std::lock_guard guard(m_mutex);
    // Runs before `path` is moved away; an observer that calls back into this object would
    // deadlock.
    if (m_observer)
        m_observer(path);
    m_paths.push_back(std::move(path));
}

std::vector<std::filesystem::path> CreatedPaths::paths() const
{
    std::lock_guard guard(m_mutex);
    return m_paths;
}

}
