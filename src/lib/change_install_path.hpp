#pragma once

#include "common/result.hpp"
#include "lib/command_args.hpp"

namespace orvane {

class InstallerContext;

// Points the record's `install_path` at the new folder, under the library
// lock. The folder is not checked: the page only offers folders the user
// picked. Thread-safe.
Result<void> change_install_path(InstallerContext& context, ChangeInstallParams const& params);

}
