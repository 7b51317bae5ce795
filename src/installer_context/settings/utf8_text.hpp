#pragma once

#include <string>
#include <string_view>

namespace orvane {

// File-system paths are bytes; the library file holds UTF-8 text. Every
// maximal ill-formed subsequence becomes one U+FFFD, so a path with a stray
// Latin-1 byte is still recorded, readably, instead of failing the install.
std::string to_utf8_lossy(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}
