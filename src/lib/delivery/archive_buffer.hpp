#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// The growable byte array a download fills with the archive. Sized once from
// the announced length (capped, so a length that lies high cannot claim the
// machine's memory), so it does not reallocate while it fills and the peak
// stays near one archive instead of two. Holds at most `limit` bytes, by
// default half of the machine's physical memory: the archive stays whole in
// memory until extraction ends, and growing it copies it once more, so a body
// past that could only end with the process killed for memory. Only bytes
// received count; an announced length that lies high is no failure.
// Not thread-safe: one per download.
class ArchiveBuffer {
public:
    explicit ArchiveBuffer(std::uint64_t limit = default_limit());

    // Starts over for a response that announces `announced_length` bytes
    // (0: none announced).
    void prepare(std::uint64_t announced_length);
    // Fails with "Out of memory" when the bytes cannot be held, and with
    // "The archive is larger than the <size text> this computer can hold in
    // memory" when they would take the buffer past its limit.
    Result<void> append(std::span<char const> bytes);
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

    static std::uint64_t default_limit();

private:
    void prefault_through(std::size_t end);

    std::uint64_t m_limit;
    std::vector<std::uint8_t> m_bytes;
    std::uint8_t const* m_reserved { nullptr };
    std::size_t m_prefaulted { 0 };
};

}
