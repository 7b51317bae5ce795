#pragma once

#include <cstdint>
#include <vector>

namespace orvane::vendor_sim {

// A square cover JPEG drawn for a demo product: a diagonal gradient between
// two colours with a ring, so each product's card looks different. The hue
// picks the colours. Deterministic.
std::vector<std::uint8_t> make_cover_jpeg(int size, double hue);

}
