#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"

#include <string>
#include <vector>

namespace orvane {

// Whether a removal may take the folder `path` away whole. Refused, with the
// text naming why, for anything that is not a folder (a link included), `/`
// and the folders directly below it, a mount point, the home folder (the
// account's and HOME), the user's standard folders (Desktop, Documents,
// Downloads, Music, Pictures, Videos, Templates, Public, where the user's
// folder settings put them or where they are by default), the app's folder
// and everything in it, the folders in `other_product_folders` (other
// installed products), and any folder that holds one of these. Compared by
// device and inode, so no spelling of the path, link or bind mount gets past
// it. A path where nothing is may be "removed": there is nothing to take.
// When the executable cannot be found, no folder is allowed. Blocking;
// thread-safe (reads HOME and XDG_CONFIG_HOME).
Result<void> check_removal_allowed(
    std::string const& path, AppFolder const& app_folder, std::vector<std::string> const& other_product_folders = {});

}
