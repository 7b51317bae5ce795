#pragma once

#include "common/result.hpp"
#include "lib/zip/entry_walk.hpp"
#include "lib/zip/zip_archive.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stop_token>
#include <vector>

namespace orvane::zip {

// How much of an archive has arrived, from its first byte on, in the buffer
// an extraction reads while a download is still writing it. Thread-safe: the
// download tells, the extraction waits.
class ArrivingBytes {
public:
    explicit ArrivingBytes(std::uint64_t total)
        : m_total(total)
    {
    }

    // The first `bytes` bytes are in place. Cheap when nobody waits for
    // them, so the download may tell after every write.
    void arrived(std::uint64_t bytes);
    // No more bytes will come: the download failed, stopped or starts over.
    void broken_off();

    // Waits until the first `end` bytes (at most the archive's total) are in
    // place. False when they never will, or once `stop` is requested.
    bool wait_for(std::uint64_t end, std::stop_token const& stop);

private:
    static constexpr std::uint64_t nobody_waits = std::numeric_limits<std::uint64_t>::max();

    std::uint64_t const m_total;
    std::atomic<std::uint64_t> m_arrived { 0 };
    std::atomic<std::uint64_t> m_wanted { nobody_waits };
    bool m_broken_off { false };
    std::mutex m_mutex;
    std::condition_variable_any m_changed;
};

// Whether the entries' local headers lie in the order of the directory,
// each after the one before: only then can entries be read in archive order
// as the bytes arrive.
bool in_arrival_order(std::vector<ZipEntry> const& entries);

// The gate that lets walk_entries read an archive whose directory was read
// ahead while its bytes arrive (entries in arrival order): entry `index` waits
// for its local header, then for every byte its header says it occupies, and
// is refused, as opening a whole archive refuses it, when those bytes reach
// into the next entry. Fails with `extraction_stopped` when the bytes will
// not come.
EntryGate arrival_gate(ZipArchive const& archive, ArrivingBytes& arriving, std::stop_token stop);

}
