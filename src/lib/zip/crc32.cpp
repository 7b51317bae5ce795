/*
 * Continues a CRC-32 over more bytes, through ISA-L or zlib as the build chooses; both give the
 * same value.
 */
#include "lib/zip/crc32.hpp"

#if ORVANE_HAVE_ISAL
#include <isa-l/crc.h>
#else
#include <zlib.h>
#endif

namespace orvane::zip {

std::uint32_t crc32(std::uint32_t crc, std::span<std::uint8_t const> bytes)
{
#if ORVANE_HAVE_ISAL
    return crc32_gzip_refl(crc, bytes.data(), bytes.size());
#else
    return static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
#endif
}

}
