#pragma once

#include "common/result.hpp"
#include "installer_context/executable_locator.hpp"
#include "lib/command_args.hpp"

#include <string>

namespace orvane {

class InstallerContext;

// Optionally removes the folder (before the lock, links not followed, a
// failed or refused removal ignored), then removes the record under the
// library lock.
// Thread-safe.
Result<void> delete_installation(InstallerContext& context, DeleteParams const& params);

// Whether a removal may take `path` away. Refused (with the text naming why)
// for `/`, the home folder (the account's and HOME), any folder that holds
// one of them, the folder of the executable and its library file, and any
// folder that holds that one; compared by device and inode, so no spelling of
// the path, link or bind mount gets past it. A symbolic link is never one of
// them: removing it leaves its target alone. When the executable cannot be
// found, nothing is allowed.
Result<void> check_removal_allowed(std::string const& path, ExecutableLocator const& locator);

}
