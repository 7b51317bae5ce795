#pragma once

#include "common/result.hpp"

#include "lib/protocol/answers.hpp"

#include <string>

namespace orvane {

class InstallerContext;

// The `verify_installation` command: checks the product's files against its
// installation list (see verify_files) and answers what it found, with the
// outcome in words.
// Fails for a product that is not in the library or has no list. Blocking;
// thread-safe (the library lock is held only to read the record).
Result<VerifyAnswer> verify_installation(InstallerContext& context, std::string const& product_key);

}
