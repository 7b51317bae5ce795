#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace orvane {

// The files and folders one job brought into existence, in the order it
// created them, so that a cancelled job can remove exactly those and leave
// everything that was there before it alone. Thread-safe: extraction may
// record from several threads.
class CreatedPaths {
public:
    void add(std::filesystem::path path);

    // Removes what was recorded, newest first: files, then the folders that
    // held them. A folder that has gained content from elsewhere since it was
    // created is not empty and stays. Failures are ignored; the record is
    // empty afterwards.
    void remove_all();

    std::vector<std::filesystem::path> paths() const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::filesystem::path> m_paths;
};

}
