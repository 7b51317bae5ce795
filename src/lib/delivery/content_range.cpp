/*
 * Parses a Content-Range value strictly, cutting it at the first dash and first slash and
 * requiring a whole decimal number in each field, except that the total may be a star.
 */
#include "lib/delivery/content_range.hpp"

#include <charconv>

namespace orvane {

namespace {

    std::optional<std::uint64_t> number(std::string_view text)
    {
        std::uint64_t value = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first non-digit, so the end is compared too: "12x" is refused,
        // as is a number that overflows 64 bits.
        if (text.empty() || error != std::errc {} || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

}

std::optional<ContentRange> parse_content_range(std::string_view text)
{
    if (!text.starts_with("bytes "))
        return std::nullopt;
    text.remove_prefix(6);
    std::size_t const dash = text.find('-');
    std::size_t const slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
        return std::nullopt;
    auto const first = number(text.substr(0, dash));
    auto const last = number(text.substr(dash + 1, slash - dash - 1));
    if (!first || !last || *last < *first)
        return std::nullopt;
    ContentRange range { *first, *last, std::nullopt };
    if (std::string_view const total = text.substr(slash + 1); total != "*") {
        range.total = number(total);
        // Positions count from zero, so "bytes 0-499/500" is accepted and "bytes 0-499/499" is
        // not.
        if (!range.total || *range.total <= *last)
            return std::nullopt;
    }
    return range;
}

}
