#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace orvane {

// A count for people: digits grouped by commas ("1,224").
std::string grouped_number(std::size_t count);

// The count and the noun, plural unless the count is one ("1 file",
// "1,224 files"). `noun` takes an "s" for its plural.
std::string count_of(std::size_t count, std::string_view noun);

}
