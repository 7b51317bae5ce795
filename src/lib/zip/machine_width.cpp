/*
 * Caches the core count, turning an unknown count (0) into 1.
 */
#include "lib/zip/machine_width.hpp"

#include <thread>

namespace orvane::zip {

unsigned machine_width()
{
    static unsigned const cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

}
