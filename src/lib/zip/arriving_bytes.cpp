/*
 * Lets an archive's entries be held back until their bytes have been fetched. The fetching side
 * reports through arrived and broken_off, while the gate blocks in wait_for on behalf of the
 * unpacking side. m_wanted holds a single wish, so only one thread may wait at a time.
 */
#include "lib/zip/arriving_bytes.hpp"

#include "common/saturating.hpp"
#include "lib/zip/zip_format.hpp"

#include <algorithm>

namespace orvane::zip {

void ArrivingBytes::arrived(std::uint64_t bytes)
{
    // The value is the total so far, not an increment.
    m_arrived.store(bytes);
    // The waiter publishes what it wants before it looks at what arrived,
    // under the lock: either it sees these bytes or this sees its wish.
    if (bytes >= m_wanted.load()) {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }
}

void ArrivingBytes::broken_off()
{
    {
        std::lock_guard lock(m_mutex);
        m_broken_off = true;
    }
    m_changed.notify_all();
}

bool ArrivingBytes::wait_for(std::uint64_t end, std::stop_token const& stop)
{
    // Capped at the total, since bytes beyond it would never arrive.
    std::uint64_t const needed = std::min(end, m_total);
    if (m_arrived.load() >= needed)
        return true;
    std::unique_lock lock(m_mutex);
    m_wanted.store(needed);
    // The wait also ends well for a broken-off transfer, so the bytes are checked once more.
    bool const there = m_changed.wait(lock, stop, [&] { return m_arrived.load() >= needed || m_broken_off; })
        && m_arrived.load() >= needed;
    m_wanted.store(nobody_waits);
    return there;
}

bool in_arrival_order(std::vector<ZipEntry> const& entries)
{
    // Two equal offsets count as out of order too.
    return std::adjacent_find(entries.begin(), entries.end(), [](ZipEntry const& earlier, ZipEntry const& later) {
        return earlier.local_header_offset >= later.local_header_offset;
    }) == entries.end();
}

EntryGate arrival_gate(ZipArchive const& archive, ArrivingBytes& arriving, std::stop_token stop)
{
    // The archive and the arrival state are held by reference and must outlive the gate.
    return [&archive, &arriving, stop = std::move(stop)](std::size_t index) -> Result<void> {
        auto const& entries = archive.entries();
        std::uint64_t const header_end
            = saturating_add(entries[index].local_header_offset, std::uint64_t { format::local_header_size });
        if (!arriving.wait_for(header_end, stop))
            return Error { extraction_stopped };
        // The extent is asked for only once the fixed-size header is there. An overlap is reported
        // before waiting for the rest: an end of 120 fails when the next entry starts at 100.
        std::uint64_t const end = archive.extent_end(index);
        if (index + 1 < entries.size() && end > entries[index + 1].local_header_offset)
            return archive.overlap(index, index + 1);
        if (!arriving.wait_for(end, stop))
            return Error { extraction_stopped };
        return {};
    };
}

}
