#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvane {

// Standard Base64 (RFC 4648 alphabet, `=` padding, no line breaks).
std::string base64_encode(std::span<std::uint8_t const> bytes);

}
