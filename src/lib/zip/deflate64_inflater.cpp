/*
 * Decodes one entry block by block until the block flagged as last. BitReader supplies the bits,
 * two Huffman codes rebuilt for each compressed block turn them into symbols, and literals and
 * matches go into one buffer that is both match history and pending output. flush() hands the new
 * bytes on in pieces of about 1 MiB and keeps the last 64 KiB for later matches. Malformed data
 * and refused output both unwind the nested calls as a Malformed exception, which decode() turns
 * into a returned error.
 */
#include "lib/zip/decoder.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

// Deflate64 is Deflate with a 64 KiB window, length code 285 carrying 16
// extra bits (lengths up to 65,538) and distance codes 30 and 31. No codec
// library in our reach decodes it, so this inflater is our own. It keeps to
// plain code (the method is rare in product archives) with two cheap speed-ups:
// a table for short Huffman codes and block copies for non-overlapping matches.

namespace orvane::zip {

namespace {

    constexpr std::size_t window_size = 65536;
    // Output is flushed once the buffer holds window_size + flush_at = 65,536 + 1,048,576 =
    // 1,114,112 bytes.
    constexpr std::size_t flush_at = 1 << 20;
    constexpr int max_bits = 15;

    // Indexed by length symbol minus 257, with the extra bits added to the base. Symbol 266 is
    // index 9: base 13 and one extra bit give 13 or 14.
    constexpr std::array<std::uint16_t, 29> length_base { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35,
        43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3 };
    constexpr std::array<std::uint8_t, 29> length_extra { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4,
        4, 4, 4, 5, 5, 5, 5, 16 };
    // Indexed by distance symbol. The last one reaches up to 49,153 + 16,383 = 65,536, exactly the
    // window size.
    constexpr std::array<std::uint32_t, 32> distance_base { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
        257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153 };
    constexpr std::array<std::uint8_t, 32> distance_extra { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8,
        9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14 };

    // decode() recognises this reason by its address, so throw this constant and not a literal
    // with the same text.
    constexpr char const* ends_early = "compressed data ends too early";

    struct Malformed {
        char const* reason;
    };

    // Bits leave at the low end of m_buffer, and whole bytes enter above the m_count bits still
    // held. bits() loads only what it needs while peek() reads ahead, so m_at may be several bytes
    // past the last bit used.
    class BitReader {
    public:
        explicit BitReader(std::span<std::uint8_t const> input)
            : m_input(input)
        {
        }
        // A count of zero gives 0 and takes nothing, which length and distance codes without extra
        // bits rely on.
        std::uint32_t bits(int count)
        {
            while (m_count < count) {
                if (m_at == m_input.size())
                    throw Malformed { ends_early };
                m_buffer |= static_cast<std::uint64_t>(m_input[m_at++]) << m_count;
                m_count += 8;
            }
            auto value = static_cast<std::uint32_t>(m_buffer & ((std::uint64_t { 1 } << count) - 1));
            m_buffer >>= count;
            m_count -= count;
            return value;
        }
        // The next `count` bits without taking them; past the end they read as zeros.
        std::uint32_t peek(int count)
        {
            // Above 56 held bits another whole byte would not fit into the 64.
            while (m_count <= 56 && m_at < m_input.size()) {
                m_buffer |= static_cast<std::uint64_t>(m_input[m_at++]) << m_count;
                m_count += 8;
            }
            return static_cast<std::uint32_t>(m_buffer & ((std::uint64_t { 1 } << count) - 1));
        }
        void consume(int count)
        {
            // A code matched on the zeros that peek() reads past the end is caught here.
            if (count > m_count)
                throw Malformed { ends_early };
            m_buffer >>= count;
            m_count -= count;
        }
        void align()
        {
            // Bytes are loaded whole, so m_count % 8 is what remains of the byte in use. With 19
            // bits held, 3 are dropped and 2 bytes read ahead stay.
            m_buffer >>= m_count % 8;
            m_count -= m_count % 8;
        }

    private:
        std::span<std::uint8_t const> m_input;
        std::size_t m_at { 0 };
        std::uint64_t m_buffer { 0 };
        int m_count { 0 };
    };

    // Canonical Huffman code: codes up to `fast_bits` long come from one table
    // look-up, longer ones are walked a bit at a time from the counts per length.
    class Huffman {
    public:
        // Replaces any earlier code. `lengths[s]` is the code length of symbol s, from 0 (unused)
        // to max_bits.
        void build(std::uint8_t const* lengths, int symbols)
        {
            m_count.fill(0);
            for (int s = 0; s < symbols; ++s)
                ++m_count[lengths[s]];
            // The code numbering below starts from m_count[0], so unused symbols must not be
            // counted there.
            m_count[0] = 0;
            // `left` is how many codes of the current length are still free: three codes of length
            // 1 give 2 - 3 = -1 and fail. Codes left free at the end are accepted here; decode()
            // throws if the data uses one.
            int left = 1;
            for (int length = 1; length <= max_bits; ++length) {
                left = left * 2 - m_count[length];
                if (left < 0)
                    throw Malformed { "over-subscribed code lengths" };
            }
            // Sorts the symbols by code length and then by number, the order in which canonical
            // codes are given out. Lengths 2, 1, 3, 3 for symbols 0 to 3 give m_symbols 1, 0, 2,
            // 3.
            std::array<std::uint16_t, max_bits + 1> offsets {};
            for (int length = 1; length < max_bits; ++length)
                offsets[length + 1] = offsets[length] + m_count[length];
            m_symbols.assign(symbols, 0);
            for (int s = 0; s < symbols; ++s)
                if (lengths[s] != 0)
                    m_symbols[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);

            m_fast.fill({});
            std::array<int, max_bits + 1> next {};
            for (int length = 1, code = 0; length <= max_bits; ++length) {
                // The first code of each length. For lengths 2, 1, 3, 3 these are 0, 10 and 110 in
                // binary, and the last symbol gets 111.
                code = (code + m_count[length - 1]) << 1;
                next[length] = code;
            }
            for (int s = 0; s < symbols; ++s) {
                int const length = lengths[s];
                if (length == 0)
                    continue;
                int const code = next[length]++;
                if (length > fast_bits)
                    continue;
                // The stream holds codes most significant bit first, read from the low end.
                int reversed = 0;
                for (int bit = 0; bit < length; ++bit)
                    reversed |= ((code >> bit) & 1) << (length - 1 - bit);
                // Each slot whose low `length` bits are the code gets the symbol, whatever bits
                // follow. The code 110 reverses to 011, so it fills slots 3, 11, 19 and on to 507,
                // 64 in all.
                for (int slot = reversed; slot < (1 << fast_bits); slot += 1 << length)
                    m_fast[slot] = { static_cast<std::uint16_t>(s), static_cast<std::uint8_t>(length) };
            }
        }
        int decode(BitReader& in) const
        {
            if (Fast const fast = m_fast[in.peek(fast_bits)]; fast.length != 0) {
                in.consume(fast.length);
                return fast.symbol;
            }
            // Reached for codes longer than fast_bits and for bits that match no code. The peek
            // took nothing, so the walk starts at the code's first bit. `first` is the first code
            // of the current length and `index` the place of its symbol in m_symbols.
            int code = 0;
            int first = 0;
            int index = 0;
            for (int length = 1; length <= max_bits; ++length) {
                code |= static_cast<int>(in.bits(1));
                int const count = m_count[length];
                // True when the code lies below first + count. With the codes 0, 10, 110 and 111,
                // bit 1 fails at length 1, as 1 - 1 is not below 0; bit 0 then makes code 2 at
                // length 2, 2 - 1 is below 2, and m_symbols[1] is the answer.
                if (code - count < first)
                    return m_symbols[index + (code - first)];
                index += count;
                first = (first + count) << 1;
                code <<= 1;
            }
            throw Malformed { "invalid Huffman code" };
        }

    private:
        static constexpr int fast_bits = 9;
        struct Fast {
            std::uint16_t symbol { 0 };
            std::uint8_t length { 0 }; // 0: not in the table
        };
        std::array<std::uint16_t, max_bits + 1> m_count {};
        std::vector<std::uint16_t> m_symbols;
        std::array<Fast, 1 << fast_bits> m_fast {};
    };

    class Deflate64Inflater final : public Decoder {
    public:
        Result<void> decode(std::span<std::uint8_t const> input, EntryOutput& out) override
        {
            m_out = &out;
            // Left uninitialised: a match may only reach back over bytes this
            // entry has produced, so no byte is read before it is written, and
            // zeroing 1.2 MB for each of thousands of small entries cost more
            // than decoding them.
            if (!m_window)
                m_window = std::make_unique_for_overwrite<std::uint8_t[]>(window_size + flush_at + 65538);
            m_at = 0;
            m_flushed = 0;
            m_produced = 0;
            // Cleared so that a refusal from an earlier call is not taken for the cause of a new
            // Malformed.
            m_error = Result<void> {};
            try {
                BitReader in(input);
                bool last = false;
                while (!last) {
                    last = in.bits(1);
                    switch (in.bits(2)) {
                    case 0:
                        stored_block(in);
                        break;
                    case 1:
                        fixed_block(in);
                        break;
                    case 2:
                        dynamic_block(in);
                        break;
                    default:
                        throw Malformed { "invalid block type" };
                    }
                }
                // Must stay inside the try, since a refusal of these last bytes is thrown too.
                flush(true);
            } catch (Malformed const& malformed) {
                // The output's own refusal (a size overrun, a write error) is the real cause.
                if (!m_error)
                    return m_error;
                if (malformed.reason == ends_early)
                    return out.damaged(ends_early);
                return out.damaged(std::string("invalid Deflate64 data (") + malformed.reason + ")");
            }
            return {};
        }

    private:
        // The window keeps room for one longest match past the flush mark, so
        // a symbol only needs the check before it, not one per byte.
        void make_room()
        {
            if (m_at >= window_size + flush_at)
                flush(false);
        }

        void put(std::uint8_t byte)
        {
            m_window[m_at++] = byte;
            ++m_produced;
        }

        // Needs make_room() first, as it does not check the space for `length` bytes itself.
        void copy(std::size_t length, std::size_t distance)
        {
            // m_produced counts the whole entry and does not drop when the window slides, as m_at
            // does, so it tells whether the bytes ever existed.
            if (distance > m_produced || distance > window_size)
                throw Malformed { "distance too far back" };
            std::uint8_t* to = m_window.get() + m_at;
            std::uint8_t const* from = to - distance;
            // memcpy must not be given overlapping ranges. A match of length 5 at distance 2 after
            // "ab" overlaps and has to give "ababa", which needs the forward byte loop.
            if (distance >= length) {
                std::memcpy(to, from, length);
            } else {
                // Overlapping: each byte may repeat one written moments ago.
                for (std::size_t i = 0; i < length; ++i)
                    to[i] = from[i];
            }
            m_at += length;
            m_produced += length;
        }

        // Hands finished bytes to the output and slides the last 64 KiB down.
        void flush(bool final)
        {
            // Bytes before m_flushed are history the output already has; an empty entry writes
            // nothing.
            if (m_at > m_flushed)
                m_error = m_out->write(std::span<std::uint8_t const>(m_window.get() + m_flushed, m_at - m_flushed));
            m_flushed = m_at;
            // Leaves the block being decoded at once; decode() returns m_error instead of this
            // text.
            if (!m_error)
                throw Malformed { "output refused" };
            // The slide follows the write because it overwrites the front of the buffer.
            // Afterwards a distance of 65,536 still lands on the first byte kept.
            if (!final && m_at > window_size) {
                std::memmove(m_window.get(), m_window.get() + m_at - window_size, window_size);
                m_at = window_size;
                m_flushed = window_size;
            }
        }

        void stored_block(BitReader& in)
        {
            // A stored block's length fields start on a byte boundary, after the three header
            // bits.
            in.align();
            std::uint32_t const length = in.bits(16);
            std::uint32_t const complement = in.bits(16);
            // A length of 5 must come with 0xFFFA; a length of 0 with 0xFFFF is a valid empty
            // block.
            if ((length ^ 0xFFFF) != complement)
                throw Malformed { "stored block length check failed" };
            // The bytes go through bits() because an earlier peek() may have moved some of them
            // into the bit buffer.
            for (std::uint32_t i = 0; i < length; ++i) {
                make_room();
                put(static_cast<std::uint8_t>(in.bits(8)));
            }
        }

        void fixed_block(BitReader& in)
        {
            // Holds 288 literal and length code lengths, followed by 32 for distances.
            std::array<std::uint8_t, 320> lengths {};
            for (int s = 0; s < 288; ++s)
                lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            for (int s = 288; s < 320; ++s)
                lengths[s] = 5;
            m_literals.build(lengths.data(), 288);
            m_distances.build(lengths.data() + 288, 32);
            codes(in);
        }

        void dynamic_block(BitReader& in)
        {
            int const literal_count = static_cast<int>(in.bits(5)) + 257;
            int const distance_count = static_cast<int>(in.bits(5)) + 1;
            int const code_count = static_cast<int>(in.bits(4)) + 4;
            // This limit also keeps the lengths within their array: at most 286 + 32 = 318 of 320
            // places.
            if (literal_count > 286)
                throw Malformed { "too many length or distance codes" };
            static constexpr std::array<std::uint8_t, 19> order { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
                14, 1, 15 };
            // Lengths that are not sent stay 0, which marks the symbol unused.
            std::array<std::uint8_t, 19> code_lengths {};
            for (int i = 0; i < code_count; ++i)
                code_lengths[order[i]] = static_cast<std::uint8_t>(in.bits(3));
            Huffman lengths_code;
            lengths_code.build(code_lengths.data(), 19);

            std::array<std::uint8_t, 320> lengths {};
            int index = 0;
            // Literal and distance lengths form one run, so a repeat may start in the first part
            // and end in the second.
            while (index < literal_count + distance_count) {
                int symbol = lengths_code.decode(in);
                if (symbol < 16) {
                    lengths[index++] = static_cast<std::uint8_t>(symbol);
                    continue;
                }
                std::uint8_t value = 0;
                int repeat = 0;
                if (symbol == 16) {
                    if (index == 0)
                        throw Malformed { "repeated length with no first length" };
                    value = lengths[index - 1];
                    repeat = 3 + static_cast<int>(in.bits(2));
                } else if (symbol == 17) {
                    repeat = 3 + static_cast<int>(in.bits(3));
                } else {
                    repeat = 11 + static_cast<int>(in.bits(7));
                }
                // Checked before anything is written, so a repeat cannot run into the places after
                // the last length.
                if (index + repeat > literal_count + distance_count)
                    throw Malformed { "too many code lengths" };
                while (repeat-- > 0)
                    lengths[index++] = value;
            }
            // codes() leaves a block normally only on symbol 256, so a code without it could end
            // only in an error.
            if (lengths[256] == 0)
                throw Malformed { "missing end-of-block code" };
            m_literals.build(lengths.data(), literal_count);
            m_distances.build(lengths.data() + literal_count, distance_count);
            codes(in);
        }

        void codes(BitReader& in)
        {
            for (;;) {
                int const symbol = m_literals.decode(in);
                if (symbol < 256) {
                    make_room();
                    put(static_cast<std::uint8_t>(symbol));
                    continue;
                }
                if (symbol == 256)
                    return;
                int const length_code = symbol - 257;
                // Only the fixed code can produce symbols 286 and 287, which have no entry in the
                // tables.
                if (length_code >= static_cast<int>(length_base.size()))
                    throw Malformed { "invalid length code" };
                // The stream gives the length's extra bits before the distance code, so these
                // reads must keep their order.
                std::size_t const length = length_base[length_code] + in.bits(length_extra[length_code]);
                int const distance_code = m_distances.decode(in);
                std::size_t const distance = distance_base[distance_code] + in.bits(distance_extra[distance_code]);
                make_room();
                copy(length, distance);
            }
        }

        EntryOutput* m_out { nullptr };
        std::unique_ptr<std::uint8_t[]> m_window;
        // The next free place in m_window; the bytes from m_flushed up to here still wait for the
        // output.
        std::size_t m_at { 0 };
        std::size_t m_flushed { 0 };
        std::uint64_t m_produced { 0 };
        Result<void> m_error;
        Huffman m_literals;
        Huffman m_distances;
    };

}

std::unique_ptr<Decoder> make_deflate64_inflater() { return std::make_unique<Deflate64Inflater>(); }

}
