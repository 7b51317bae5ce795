#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvane {

// A Content-Range of "bytes first-last/total"; the total is absent when the
// server sent "*". Anything else, a last byte before the first, or a total
// that does not reach past the last byte, is no range at all.
struct ContentRange {
    std::uint64_t first { 0 };
    std::uint64_t last { 0 };
    std::optional<std::uint64_t> total;
};

std::optional<ContentRange> parse_content_range(std::string_view text);

}
