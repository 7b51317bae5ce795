#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// A byte count for people: two decimals and "MB" (2^20 bytes), or "GB"
// (2^30 bytes) from 1073741824 bytes on. Used in progress events and in the
// library record. Thread-safe.
std::string size_text(std::uint64_t bytes);

}
