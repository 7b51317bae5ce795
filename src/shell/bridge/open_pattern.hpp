#pragma once

#include <string_view>

namespace orvane {

// True when the opening service may hand `address` to the default
// application: a mail, telephone or web address, nothing else (no file:,
// javascript: or custom schemes). Thread-safe.
bool is_openable_address(std::string_view address);

}
