#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace orvane {

// FNV-1a over the text's bytes as 16 hex digits: a plain file name made from
// any text, stable across builds and machines. Not unique: a file named by
// it holds the text itself, so a collision is noticed, not trusted.
inline std::string name_hash(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
    return digits;
}

}
