#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane {

// The growable byte array a download fills with the archive. Sized once from
// the announced length (capped, so a length that lies high cannot claim the
// machine's memory), so it does not reallocate while it fills and the peak
// stays near one archive instead of two. Not thread-safe: one per download.
class ArchiveBuffer {
public:
    // Starts over for a response that announces `announced_length` bytes
    // (0: none announced).
    void prepare(std::uint64_t announced_length);
    // Fails with "Out of memory" when the bytes cannot be held.
    Result<void> append(std::span<char const> bytes);
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    void prefault_through(std::size_t end);

    std::vector<std::uint8_t> m_bytes;
    std::uint8_t const* m_reserved { nullptr };
    std::size_t m_prefaulted { 0 };
};

}
