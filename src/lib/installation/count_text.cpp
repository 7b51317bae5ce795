/*
 * Formats counts for people; zero takes the plural, as in "0 files".
 */
#include "lib/installation/count_text.hpp"

namespace orvane {

std::string grouped_number(std::size_t count)
{
    std::string digits = std::to_string(count);
    // Works from the right: "1234567", "1234,567", "1,234,567".
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

std::string count_of(std::size_t count, std::string_view noun)
{
    return grouped_number(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

}
