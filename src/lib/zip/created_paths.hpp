#pragma once

#include <filesystem>
#include <functional>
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
    // Told of every path as it is added, in order, under the same lock: a
    // copy of the list that outlives the process keeps to the same order.
    using Observer = std::function<void(std::filesystem::path const&)>;

    CreatedPaths() = default;
    explicit CreatedPaths(Observer observer)
        : m_observer(std::move(observer))
    {
    }

    void add(std::filesystem::path path);

    std::vector<std::filesystem::path> paths() const;

private:
    Observer const m_observer;
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_paths;
};

}
