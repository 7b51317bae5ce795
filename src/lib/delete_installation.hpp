#pragma once

#include "common/result.hpp"
#include "lib/protocol/commands.hpp"

#include <optional>
#include <string>

namespace orvane {

class InstallerContext;

// Optionally removes what is the product's in its folder (before the lock,
// through open folder handles, see remove_product_files), then removes the
// record under the library lock, and the product's installation list.
// Returns what the user must be told when a removal was refused or left
// files behind; nothing when everything asked for was done. A deletion of
// files while a running job writes into the folder (or one inside or around
// it) is refused as a whole: nothing is deleted and the record stays.
// Thread-safe.
Result<std::optional<std::string>> delete_installation(InstallerContext& context, DeleteParams const& params);

}
