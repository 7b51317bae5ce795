#pragma once

#include <filesystem>
#include <functional>
#include <vector>

namespace orvane {

// Removes what a cancelled job brought into existence (`created`, as the
// extraction recorded it) through folder handles opened from the nearest
// folder above the install folder that the job did not create: deepest
// first, files and links unlinked, folders only when empty, no link
// followed, so a folder swapped for a link meanwhile redirects nothing.
// Paths for which `claimed_elsewhere` holds (another running job writes
// there now) stay. Failures leave the path where it is. Blocking.
void remove_created_paths(std::filesystem::path const& install_dir, std::vector<std::filesystem::path> const& created,
    std::function<bool(std::filesystem::path const&)> const& claimed_elsewhere);

}
