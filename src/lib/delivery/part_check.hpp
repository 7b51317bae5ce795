#pragma once

#include "lib/delivery/content_range.hpp"
#include "lib/delivery/http_client.hpp"

#include <cstdint>
#include <optional>

namespace orvane {

// The failure texts of an archive server that answers other than asked.
inline constexpr char const* unasked_range = "The archive server sent a part of the archive that was not asked for";
inline constexpr char const* longer_than_announced = "The archive server sent more than it announced";

// The range a 206 answer carries, when it is exactly a part of the body that
// was asked for: a Content-Range that parses, starting at `first` when the
// request named its first byte, naming `total` as the body's length when a
// total is known already, and a Content-Length, when one is sent, equal to
// the range's length. Anything else is a server that cannot be trusted with
// a part of the archive: nothing.
std::optional<ContentRange> asked_part(
    ResponseHead const& head, std::optional<std::uint64_t> first, std::optional<std::uint64_t> total);

}
