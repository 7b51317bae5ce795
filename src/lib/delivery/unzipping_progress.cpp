/*
 * Maps entries done, counted from 1, onto the bar: 3 of 4 gives 92.5.
 */
#include "lib/delivery/unzipping_progress.hpp"

namespace orvane {

double unzipping_percentage(std::size_t entries_done, std::size_t entry_count)
{
    double const index = static_cast<double>(entries_done - 1);
    return 85.0 + index * 15.0 / static_cast<double>(entry_count);
}

}
