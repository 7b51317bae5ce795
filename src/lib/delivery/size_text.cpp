/*
 * Turns a byte count into short text; 1572864 bytes become "1.50 MB".
 */
#include "lib/delivery/size_text.hpp"

#include <cstdio>

namespace orvane {

std::string size_text(std::uint64_t bytes)
{
    double const count = static_cast<double>(bytes);
    double value = count / 1048576.0;
    char const* unit = "MB";
    // One byte below 2^30 stays in MB and prints as "1024.00 MB".
    if (count / 1073741824.0 >= 1.0) {
        value = count / 1073741824.0;
        unit = "GB";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %s", value, unit);
    return text;
}

}
