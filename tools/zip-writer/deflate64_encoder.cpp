/*
 * Encodes the input as one final Deflate64 block with fixed Huffman codes. deflate64_encode finds
 * earlier positions with the same three-byte hash through two chained tables, then hands each step
 * to match or literal_length_symbol. Both send codes and extra bits to one shared BitWriter, which
 * must be flushed at the end because it holds back the last partial byte.
 */
#include "compressor.hpp"

#include <algorithm>
#include <array>

namespace orvane::zip_writer {

namespace {

    constexpr std::size_t window_size = 65536;
    constexpr std::size_t min_match = 3;
    constexpr std::size_t max_match = 65538; // code 285 with its 16 extra bits
    constexpr int max_chain = 48;

    // Packs fields from the lowest bit up. Fewer than 8 bits stay pending between calls, so the
    // 64-bit buffer has ample room for a 16-bit field. A value must have no bits set above its
    // count, or they would spill into the next field.
    class BitWriter {
    public:
        explicit BitWriter(std::vector<std::uint8_t>& out)
            : m_out(out)
        {
        }
        void bits(std::uint32_t value, int count)
        {
            m_buffer |= static_cast<std::uint64_t>(value) << m_count;
            m_count += count;
            while (m_count >= 8) {
                m_out.push_back(static_cast<std::uint8_t>(m_buffer));
                m_buffer >>= 8;
                m_count -= 8;
            }
        }
        // Huffman codes go most significant bit first.
        void code(std::uint32_t code, int length)
        {
            // bits() emits the low bit first, so the code is mirrored: 0x30 in 8 bits (00110000)
            // becomes 0x0C (00001100).
            std::uint32_t reversed = 0;
            for (int i = 0; i < length; ++i)
                reversed |= ((code >> i) & 1u) << (length - 1 - i);
            bits(reversed, length);
        }
        void flush()
        {
            if (m_count > 0)
                m_out.push_back(static_cast<std::uint8_t>(m_buffer));
            m_buffer = 0;
            m_count = 0;
        }

    private:
        std::vector<std::uint8_t>& m_out;
        std::uint64_t m_buffer { 0 };
        int m_count { 0 };
    };

    void literal_length_symbol(BitWriter& out, unsigned symbol)
    {
        if (symbol < 144)
            out.code(0x30 + symbol, 8);
        else if (symbol < 256)
            out.code(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            out.code(symbol - 256, 7);
        else
            out.code(0xC0 + symbol - 280, 8);
    }

    constexpr std::array<std::uint16_t, 28> length_base { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35,
        43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227 };
    constexpr std::array<std::uint8_t, 28> length_extra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4,
        4, 4, 4, 5, 5, 5, 5 };
    constexpr std::array<std::uint32_t, 32> distance_base { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
        257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153 };
    constexpr std::array<std::uint8_t, 32> distance_extra { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8,
        9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14 };

    void match(BitWriter& out, std::size_t length, std::size_t distance)
    {
        // Length 258 still fits code 284 (227 + 31). Longer matches take 285, whose extra bits
        // count from 3: 300 is stored as 297, the maximum 65538 as 65535.
        if (length > 258) {
            literal_length_symbol(out, 285);
            out.bits(static_cast<std::uint32_t>(length - 3), 16);
        } else {
            // Needs length >= 3 to stop. Length 20 finds base 19 at index 12, giving symbol 269
            // and then 1 in two extra bits.
            std::size_t code = length_base.size() - 1;
            while (length_base[code] > length)
                --code;
            literal_length_symbol(out, 257 + static_cast<unsigned>(code));
            out.bits(static_cast<std::uint32_t>(length - length_base[code]), length_extra[code]);
        }
        // Distance 100 finds base 97 at index 13, then writes 3 in five extra bits. Distance 65536
        // takes code 31 with all 14 extra bits set.
        std::size_t code = distance_base.size() - 1;
        while (distance_base[code] > distance)
            --code;
        out.code(static_cast<std::uint32_t>(code), 5);
        out.bits(static_cast<std::uint32_t>(distance - distance_base[code]), distance_extra[code]);
    }

    std::uint32_t hash3(std::uint8_t const* p) { return ((p[0] << 10) ^ (p[1] << 5) ^ p[2]) & 0x7FFF; }

}

std::vector<std::uint8_t> deflate64_encode(std::span<std::uint8_t const> input)
{
    std::vector<std::uint8_t> out;
    BitWriter bits(out);
    bits.bits(1, 1); // final block
    bits.bits(1, 2); // fixed Huffman codes

    std::vector<std::int64_t> head(0x8000, -1);
    // Links a position to the previous one with the same hash. Slots are indexed modulo the
    // window, so one is reused only when its old position is a full window behind.
    std::vector<std::int64_t> previous(window_size, -1);
    auto insert = [&](std::size_t at) {
        if (at + min_match > input.size())
            return;
        std::uint32_t h = hash3(&input[at]);
        previous[at % window_size] = head[h];
        head[h] = static_cast<std::int64_t>(at);
    };

    std::size_t at = 0;
    while (at < input.size()) {
        std::size_t best_length = 0;
        std::size_t best_distance = 0;
        if (at + min_match <= input.size()) {
            std::size_t const limit = std::min(max_match, input.size() - at);
            std::int64_t candidate = head[hash3(&input[at])];
            for (int chain = 0; candidate >= 0 && chain < max_chain; ++chain) {
                std::size_t const from = static_cast<std::size_t>(candidate);
                std::size_t const distance = at - from;
                if (distance > window_size || distance == 0)
                    break;
                std::size_t length = 0;
                // The source may run past `at` into bytes the match itself produces: "aaaaaa"
                // becomes one literal and a match of length 5 at distance 1.
                while (length < limit && input[from + length] == input[at + length])
                    ++length;
                // Candidates come nearest first, so a tie keeps the shorter distance.
                if (length > best_length) {
                    best_length = length;
                    best_distance = distance;
                    if (length == limit)
                        break;
                }
                std::int64_t next = previous[from % window_size];
                if (next >= candidate)
                    break;
                candidate = next;
            }
        }
        if (best_length >= min_match) {
            match(bits, best_length, best_distance);
            for (std::size_t i = 0; i < best_length; ++i)
                insert(at + i);
            at += best_length;
        } else {
            literal_length_symbol(bits, input[at]);
            insert(at);
            ++at;
        }
    }
    // The end-of-block symbol is written even for empty input, which encodes to the two bytes 03
    // 00.
    literal_length_symbol(bits, 256);
    bits.flush();
    return out;
}

}
