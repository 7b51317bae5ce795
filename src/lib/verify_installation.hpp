#pragma once

#include "common/result.hpp"

#include <nlohmann/json.hpp>
#include <string>

namespace orvane {

class InstallerContext;

// The `verify_installation` command: checks the product's files against its
// installation list (see verify_files) and replies
// { "files": n, "damaged": [{ "path", "problem": "missing"|"changed" }],
//   "message": the outcome in words }.
// Fails for a product that is not in the library or has no list. Blocking;
// thread-safe (the library lock is held only to read the record).
Result<nlohmann::json> verify_installation(InstallerContext& context, std::string const& product_key);

}
