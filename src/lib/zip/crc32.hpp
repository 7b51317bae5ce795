#pragma once

#include <cstdint>
#include <span>

namespace orvane::zip {

// CRC-32 as ZIP stores it; `crc` is the value so far (0 to start). Uses the
// carry-less-multiply implementation when the build has one.
std::uint32_t crc32(std::uint32_t crc, std::span<std::uint8_t const> bytes);

}
