#pragma once

#include <cstddef>

namespace orvane {

// The bar of the extraction phase when entry `entries_done` of `entry_count`
// is handled: 85 + index * 15 / count for that entry's 0-based index, so it
// climbs from 85 and never reaches 100 during extraction.
double unzipping_percentage(std::size_t entries_done, std::size_t entry_count);

}
