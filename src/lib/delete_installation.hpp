#pragma once

#include "common/result.hpp"
#include "lib/command_args.hpp"

#include <string>

namespace orvane {

class InstallerContext;

// Optionally removes the folder (before the lock, links not followed,
// failures ignored), then removes the record under the library lock.
// Thread-safe.
Result<void> delete_installation(InstallerContext& context, DeleteParams const& params);

// The folders a removal must never take away even when asked to: the
// file-system root and the user's home folder, under any spelling of their
// path. A symbolic link to one of them is not the folder itself (removing the
// link is harmless).
bool is_protected_folder(std::string const& path);

}
