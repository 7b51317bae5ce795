/*
 * Accepts or refuses a ranged answer by its head alone; counting the body's bytes is left to the
 * caller.
 */
#include "lib/delivery/part_check.hpp"

namespace orvane {

std::optional<ContentRange> asked_part(
    ResponseHead const& head, std::optional<std::uint64_t> first, std::optional<std::uint64_t> total)
{
    if (head.status != 206)
        return std::nullopt;
    auto const range = parse_content_range(head.content_range);
    // Both ends are inclusive: bytes 100-199 need a Content-Length of 100.
    if (!range || (first && range->first != *first) || (total && (!range->total || *range->total != *total))
        || (head.announced_length && *head.announced_length != range->last - range->first + 1))
        return std::nullopt;
    return range;
}

}
