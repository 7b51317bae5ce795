#pragma once

#include "common/result.hpp"
#include "lib/protocol/commands.hpp"

namespace orvane {

class InstallerContext;

// Points the record's `install_path` at the new folder, under the library
// lock. A product with an installation list is reconnected only to a folder
// that holds its files (its list stays valid: its paths are relative); one
// without a list takes the folder the user picked as it is. Thread-safe.
Result<void> change_install_path(InstallerContext& context, ChangeInstallParams const& params);

}
