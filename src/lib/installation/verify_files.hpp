#pragma once

#include "lib/installation/installation_list.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace orvane {

// A listed file that is not as the installation wrote it.
struct DamagedFile {
    enum class Problem {
        // Not there, or not a file (a folder or a link stands in its place).
        missing,
        // There, but its size or its CRC-32 differs from the archive's.
        changed,
    };
    std::string path; // as listed
    Problem problem;

    bool operator==(DamagedFile const&) const = default;
};

struct VerifyReport {
    std::size_t files { 0 }; // listed files checked
    std::vector<DamagedFile> damaged; // in list order
};

// Checks every listed file below `folder` through folder handles, no link
// followed: first each file's presence and size (cheap), then the CRC-32 of
// those whose size matched, largest first on as many threads as the machine
// has cores. Blocking; thread-safe.
VerifyReport verify_files(std::string const& folder, InstallationList const& list);

}
