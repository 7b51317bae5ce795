#pragma once

#include <cstdint>

namespace orvane {

// The largest cover image the store copies or reads. A cover is shown at card
// size; a 4096 × 4096 JPEG of high quality takes 5 to 8 MB. Every read sends
// the cover through the bridge as Base64 (4/3 of its size, copied a few times
// on its way to the page), so the cap is what bounds the memory and time one
// card may cost; a larger file is no cover at all.
inline constexpr std::uint64_t max_cover_size = 16ull << 20;

}
