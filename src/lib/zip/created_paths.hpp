#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace orvane {

// The files and folders one job brought into existence, in the order it
// created them, so that a cancelled job can remove exactly those and leave
// everything that was there before it alone, and its installation list can
// tell what existed before. Thread-safe: extraction may record from several
// threads.
class CreatedPaths {
public:
    void add(std::filesystem::path path);

    std::vector<std::filesystem::path> paths() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_paths;
};

}
