#pragma once

#include <cstdint>
#include <limits>

namespace orvane {

// Sums of sizes an archive declares: a hostile one may name 2^64 − 1, and a
// sum that wrapped would pass every free-space check.
inline std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b)
{
    return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

}
