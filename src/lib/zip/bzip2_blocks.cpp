/*
 * Finds the magics of a BZIP2 stream at any bit position and repacks the bits between two of them
 * as a byte-aligned stream of one block. The scanner steps through the input by bytes, filters
 * with the pair table and confirms candidates in a 64-bit window. The bit positions it returns
 * serve as the range for wrap_bzip2_block, which copies whole bytes first and writes the remaining
 * bits through BitWriter. Bits count from the most significant end of each byte throughout.
 */
#include "lib/zip/bzip2_blocks.hpp"

#include <bit>
#include <cstring>

namespace orvane::zip {

namespace {

    constexpr std::uint64_t block_magic = 0x314159265359;
    constexpr std::uint64_t end_magic = 0x177245385090;
    constexpr std::uint64_t magic_mask = (std::uint64_t { 1 } << bzip2_magic_bits) - 1;

    // Whichever of its eight bit offsets a magic starts at within a byte, the
    // second and third bytes from there lie wholly inside it. So one lookup of
    // each byte pair in a table of those sixteen values rules out nearly every
    // position, and only the rest are compared bit by bit: the scan costs
    // little next to decoding.
    class PairTable {
    public:
        constexpr PairTable()
        {
            for (std::uint64_t magic : { block_magic, end_magic }) {
                for (unsigned shift = 0; shift < 8; ++shift) {
                    // Places the magic `shift` bits into a 64-bit window and keeps the window's
                    // second and third bytes. The block magic at shift 0 gives 0x4159.
                    auto const pair = static_cast<std::uint16_t>((magic << (16 - shift)) >> 40);
                    m_bits[pair / 64] |= std::uint64_t { 1 } << (pair % 64);
                }
            }
        }
        constexpr bool holds(unsigned pair) const { return (m_bits[pair / 64] >> (pair % 64)) & 1; }

    private:
        // One bit for each of the 65536 values a byte pair can have.
        std::array<std::uint64_t, 1024> m_bits {};
    };

    constexpr PairTable pairs;

    // Eight bytes from `at`, the first the most significant; zeros past the end.
    std::uint64_t window_at(std::span<std::uint8_t const> input, std::size_t at)
    {
        std::uint64_t window = 0;
        if (at + 8 <= input.size()) {
            std::memcpy(&window, input.data() + at, 8);
            return std::endian::native == std::endian::little ? __builtin_bswap64(window) : window;
        }
        for (std::size_t i = 0; i < 8; ++i)
            window = window << 8 | (at + i < input.size() ? input[at + i] : 0);
        return window;
    }

    // Up to 32 bits from `bit`; the caller keeps them inside the input.
    std::uint32_t bits_at(std::span<std::uint8_t const> input, std::uint64_t bit, unsigned count)
    {
        std::uint64_t const window = window_at(input, static_cast<std::size_t>(bit / 8));
        // Dropping up to seven leading bits leaves at least 57, enough for 32. `count` must not be
        // zero, since a shift by 64 is undefined.
        return static_cast<std::uint32_t>((window << (bit % 8)) >> (64 - count));
    }

    class BitWriter {
    public:
        explicit BitWriter(std::vector<std::uint8_t>& out)
            : m_out(out)
        {
        }
        void put(std::uint64_t value, unsigned count)
        {
            while (count > 0) {
                --count;
                m_byte = static_cast<std::uint8_t>(m_byte << 1 | ((value >> count) & 1));
                if (++m_used == 8) {
                    m_out.push_back(m_byte);
                    m_used = 0;
                    m_byte = 0;
                }
            }
        }
        void pad()
        {
            // The unused low bits become zeros: a pending 101 is written as 0xA0.
            if (m_used > 0)
                m_out.push_back(static_cast<std::uint8_t>(m_byte << (8 - m_used)));
            m_used = 0;
            m_byte = 0;
        }

    private:
        std::vector<std::uint8_t>& m_out;
        std::uint8_t m_byte { 0 };
        unsigned m_used { 0 };
    };

}

Bzip2Scanner::Bzip2Scanner(std::span<std::uint8_t const> input)
    : m_input(input)
    , m_from_bit(bzip2_header_bits)
{
}

std::optional<Bzip2Scanner> Bzip2Scanner::create(std::span<std::uint8_t const> input)
{
    if (input.size() < 4 || input[0] != 'B' || input[1] != 'Z' || input[2] != 'h' || input[3] < '1' || input[3] > '9')
        return std::nullopt;
    return Bzip2Scanner(input);
}

std::optional<Bzip2Marker> Bzip2Scanner::next()
{
    std::uint8_t const* const data = m_input.data();
    std::size_t const size = m_input.size();
    std::uint64_t const total_bits = std::uint64_t { size } * 8;
    // A resumed scan may start in the middle of a byte, so the bits before m_from_bit are passed
    // over below. Stopping two bytes short loses nothing, as a magic needs at least six bytes.
    for (std::size_t first = static_cast<std::size_t>(m_from_bit / 8); first + 2 < size; ++first) {
        if (!pairs.holds(unsigned { data[first + 1] } << 8 | data[first + 2]))
            continue;
        std::uint64_t const window = window_at(m_input, first);
        for (unsigned shift = 0; shift < 8; ++shift) {
            std::uint64_t const bit = std::uint64_t { first } * 8 + shift;
            if (bit < m_from_bit)
                continue;
            // The end magic finishes in four zero bits, so without this check the zeros that
            // window_at supplies past the input could complete one that is cut short.
            if (bit + bzip2_magic_bits > total_bits)
                break;
            // Even at shift 7 the magic ends at bit 55 of the window, so one load serves all eight
            // shifts.
            std::uint64_t const bits = (window >> (16 - shift)) & magic_mask;
            if (bits == block_magic || bits == end_magic) {
                // Resumes one bit after the start of this magic, not after its end, so no later
                // position is left untested.
                m_from_bit = bit + 1;
                return Bzip2Marker { bit, bits == block_magic ? Bzip2Marker::Kind::block : Bzip2Marker::Kind::end };
            }
        }
    }
    // Further calls then skip the loop and return null again.
    m_from_bit = total_bits;
    return std::nullopt;
}

std::optional<std::uint32_t> bzip2_bits32(std::span<std::uint8_t const> input, std::uint64_t bit)
{
    if (bit + 32 > std::uint64_t { input.size() } * 8)
        return std::nullopt;
    return bits_at(input, bit, 32);
}

// The range must lie inside the input with to_bit not below from_bit. For bits 35 to 135 the
// length is 100: twelve whole bytes are copied from byte 4 with shift 3, and four bits are left
// for the tail.
std::vector<std::uint8_t> wrap_bzip2_block(std::span<std::uint8_t const> input, std::span<std::uint8_t const> header,
    std::uint64_t from_bit, std::uint64_t to_bit, std::uint32_t block_crc)
{
    std::uint64_t const length = to_bit - from_bit;
    auto const whole = static_cast<std::size_t>(length / 8);
    auto const first = static_cast<std::size_t>(from_bit / 8);
    unsigned const shift = from_bit % 8;
    std::vector<std::uint8_t> wrapped;
    // The tail takes at most 7 + 48 + 32 = 87 bits, or eleven bytes, so the vector does not grow
    // again.
    wrapped.reserve(header.size() + whole + 12);
    wrapped.assign(header.begin(), header.end());
    std::size_t const at = wrapped.size();
    wrapped.resize(at + whole);
    if (shift == 0) {
        std::memcpy(wrapped.data() + at, input.data() + first, whole);
    } else {
        // Each byte of the block straddles two input bytes; the block's last
        // bit lies in the second one, so both are inside the input.
        for (std::size_t i = 0; i < whole; ++i)
            wrapped[at + i]
                = static_cast<std::uint8_t>(input[first + i] << shift | input[first + i + 1] >> (8 - shift));
    }
    // The copy above ends on a byte boundary of the output, so the writer can start with an empty
    // byte whatever from_bit was.
    BitWriter tail(wrapped);
    if (unsigned const rest = length % 8; rest > 0)
        tail.put(bits_at(input, from_bit + std::uint64_t { whole } * 8, rest), rest);
    tail.put(end_magic, bzip2_magic_bits);
    // Combining rotates the running CRC, which starts at zero, and XORs in the block's, so for one
    // block the result is the block's own CRC.
    tail.put(block_crc, 32);
    tail.pad();
    return wrapped;
}

}
