#pragma once

#include <string>
#include <string_view>

namespace orvane {

// Encodes one value the way an HTML form submission does
// (application/x-www-form-urlencoded): letters, digits and `*-._` stay, a space
// becomes `+`, every other byte is `%XX` in upper-case hex. So a product code
// holding `&`, `?`, `/` or `=` can never split into a second query parameter.
// Thread-safe.
std::string form_urlencode(std::string_view value);

}
