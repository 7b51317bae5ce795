#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvane::zip {

// A BZIP2 stream is "BZh" and a level digit, then blocks that each begin with
// a 48-bit magic at any bit position, then a 48-bit end magic and the combined
// CRC. Nothing in the stream says where a block ends except the next magic,
// so blocks are found by looking for the magics, and a magic can also occur by
// chance inside a block's data: a block found here is a guess that decoding
// it confirms.
struct Bzip2Marker {
    enum class Kind { block, end };
    std::uint64_t bit;
    Kind kind;
};

// Finds the magics of one stream in order. Not thread-safe.
class Bzip2Scanner {
public:
    // Null unless `input` starts with a BZIP2 stream header.
    static std::optional<Bzip2Scanner> create(std::span<std::uint8_t const> input);

    // The next magic after the last one returned, or null at the end of input.
    std::optional<Bzip2Marker> next();

    std::span<std::uint8_t const> header() const { return m_input.first(4); }

private:
    explicit Bzip2Scanner(std::span<std::uint8_t const> input);

    std::span<std::uint8_t const> m_input;
    std::uint64_t m_from_bit { 0 };
};

inline constexpr std::uint64_t bzip2_header_bits = 32;
inline constexpr std::uint64_t bzip2_magic_bits = 48;
// A block's own header: its magic and its CRC.
inline constexpr std::uint64_t bzip2_block_header_bits = bzip2_magic_bits + 32;

// The 32 bits at bit `bit` of `input`, null past its end.
std::optional<std::uint32_t> bzip2_bits32(std::span<std::uint8_t const> input, std::uint64_t bit);

// A stream of one block for libbz2: `header`, the bits [from_bit, to_bit) of
// `input` (the block with its magic and CRC), then the end magic and a combined
// CRC equal to `block_crc`, padded to a byte.
std::vector<std::uint8_t> wrap_bzip2_block(std::span<std::uint8_t const> input, std::span<std::uint8_t const> header,
    std::uint64_t from_bit, std::uint64_t to_bit, std::uint32_t block_crc);

}
