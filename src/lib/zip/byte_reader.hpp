/*
 * The fixed-width reads and skip() all go through bytes(), which either hands out a view into the
 * caller's buffer and advances, or sets the flag and leaves the position alone.
 */
#pragma once

#include <cstdint>
#include <span>

namespace orvane::zip {

// Little-endian reads from a span with a sticky failure flag: a read past the
// end yields zero and marks the reader failed, so parsing code checks once.
class ByteReader {
public:
    explicit ByteReader(std::span<std::uint8_t const> bytes, std::uint64_t at = 0)
        : m_bytes(bytes)
        , m_at(at)
    {
        if (at > bytes.size())
            m_failed = true;
    }

    std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
    std::uint64_t u64() { return take(8); }
    std::span<std::uint8_t const> bytes(std::uint64_t count)
    {
        // The flag is tested first because a start past the end would make the subtraction wrap to
        // a huge count.
        if (m_failed || count > m_bytes.size() - m_at) {
            m_failed = true;
            return {};
        }
        auto out = m_bytes.subspan(m_at, count);
        m_at += count;
        return out;
    }
    void skip(std::uint64_t count) { (void)bytes(count); }

    bool failed() const { return m_failed; }
    std::uint64_t position() const { return m_at; }
    std::uint64_t remaining() const { return m_failed ? 0 : m_bytes.size() - m_at; }

private:
    std::uint64_t take(unsigned width)
    {
        auto raw = bytes(width);
        std::uint64_t value = 0;
        // A failed read gives an empty span, leaving zero; bytes 34 12 give 0x1234.
        for (unsigned i = 0; i < raw.size(); ++i)
            value |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
        return value;
    }

    std::span<std::uint8_t const> m_bytes;
    std::uint64_t m_at;
    bool m_failed { false };
};

}
