#include "lib/zip/entry_output.hpp"

#include "lib/zip/crc32.hpp"
#include "lib/zip/write_behind.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace orvane::zip {

namespace {
    // Few system calls for a big entry, yet small enough to stay in the cache
    // from the decoder writing it through the CRC to the copy into the file.
    // Writes of 256 KiB and more cost the kernel four to five times the system
    // time of 128 KiB ones on our machines (a 256 MiB Zstandard entry: 0.7 s
    // against 0.15 s), which is what made us slower than bsdtar there. The
    // page cache of ext4 takes each write into a folio as large as the write
    // (order 5 for 128 KiB, order 8 for 1 MiB), and on our virtual machines
    // large free blocks are slow to hand out: stored data written in 1 MiB
    // pieces spent up to two thirds of its time copying into fresh folios.
    constexpr std::size_t buffer_size = 128 << 10;
    // From this size on an entry's writes go to a second thread. Below it the
    // hand-over costs more than the overlap gains.
    constexpr std::uint64_t write_behind_from = 4 << 20;

    // Stored data read straight from a mapped archive faults its pages in
    // sixteen at a time, and each fault is a trap that virtual machines make
    // expensive: asking the kernel to map a whole window at once cost a
    // gigabyte install about a sixth less CPU on ours. Only a hint: on
    // memory that is no file mapping, or a kernel without it, nothing changes.
    constexpr std::size_t map_ahead_window = 4 << 20;

    void map_ahead(std::span<std::uint8_t const> bytes)
    {
        auto const first = reinterpret_cast<std::uintptr_t>(bytes.data()) & ~std::uintptr_t(4095);
        auto const end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_READ);
    }
}

OutputBuffers::OutputBuffers() = default;
OutputBuffers::~OutputBuffers() = default;

EntryOutput::EntryOutput(
    ByteTarget& target, std::string entry_name, std::uint64_t declared_size, OutputBuffers& buffers)
    : m_target(target)
    , m_name(std::move(entry_name))
    , m_declared(declared_size)
{
    if (buffers.m_front.empty())
        buffers.m_front.resize(buffer_size);
    // One byte beyond the declared size lets a decoder show that it has more;
    // the sum is taken after the clamp, as a declared 2^64-1 would wrap to zero.
    m_buffer = std::span(buffers.m_front)
                   .first(static_cast<std::size_t>(std::min<std::uint64_t>(declared_size, buffer_size - 1) + 1));
    if (declared_size >= write_behind_from) {
        if (buffers.m_back.empty())
            buffers.m_back.resize(buffer_size);
        if (!buffers.m_writer)
            buffers.m_writer = std::make_unique<WriteBehind>();
        m_writer = buffers.m_writer.get();
        m_spare = buffers.m_back;
    }
}

EntryOutput::~EntryOutput()
{
    if (m_writer)
        (void)m_writer->drain();
}

Error EntryOutput::damaged(std::string const& reason) const
{
    return Error { "damaged entry \"" + m_name + "\": " + reason };
}

std::span<std::uint8_t> EntryOutput::space() { return m_buffer.subspan(m_used); }

Result<void> EntryOutput::accept(std::size_t count)
{
    if (count > m_declared - m_total)
        return damaged("more data than its declared size of " + std::to_string(m_declared) + " bytes");
    m_total += count;
    return {};
}

Result<void> EntryOutput::commit(std::size_t count)
{
    TRY(accept(count));
    m_used += count;
    if (m_used == m_buffer.size())
        return flush();
    return {};
}

Result<void> EntryOutput::write(std::span<std::uint8_t const> bytes)
{
    TRY(accept(bytes.size()));
    // Bytes that already sit in memory go out from where they are; copying
    // them only pays when they would join a partly filled buffer, or when a
    // second thread writes them after the call has returned.
    if (m_writer || (m_used > 0 && bytes.size() <= m_buffer.size() - m_used)) {
        while (!bytes.empty()) {
            std::size_t const piece = std::min(bytes.size(), m_buffer.size() - m_used);
            std::memcpy(m_buffer.data() + m_used, bytes.data(), piece);
            m_used += piece;
            bytes = bytes.subspan(piece);
            if (m_used == m_buffer.size()) {
                TRY(flush());
            }
        }
        return {};
    }
    TRY(flush());
    m_crc = crc32(m_crc, bytes);
    return m_target.put(bytes);
}

Result<void> EntryOutput::write_in_place(std::span<std::uint8_t const> bytes)
{
    TRY(flush());
    if (m_writer) {
        TRY(m_writer->drain());
    }
    // Piece by piece, so the CRC pulls each piece into the cache right before
    // the kernel copies it from there into the file.
    // A small entry takes one fault; only larger ones are mapped ahead.
    bool const map_ahead_each_window = bytes.size() > buffer_size;
    std::size_t mapped = 0;
    while (!bytes.empty()) {
        if (mapped == 0) {
            mapped = std::min(bytes.size(), map_ahead_window);
            if (map_ahead_each_window)
                map_ahead(bytes.first(mapped));
        }
        auto const piece = bytes.first(std::min(bytes.size(), buffer_size));
        mapped -= piece.size();
        TRY(accept(piece.size()));
        m_crc = crc32(m_crc, piece);
        TRY(m_target.put(piece));
        bytes = bytes.subspan(piece.size());
    }
    return {};
}

Result<void> EntryOutput::flush()
{
    if (m_used == 0)
        return {};
    std::span<std::uint8_t const> const ready(m_buffer.data(), m_used);
    m_crc = crc32(m_crc, ready);
    m_used = 0;
    if (!m_writer)
        return m_target.put(ready);
    // The other buffer is free once the writer has taken this one.
    auto handed = m_writer->hand_over(m_target, ready);
    std::swap(m_buffer, m_spare);
    return handed;
}

Result<void> EntryOutput::finish(std::uint32_t declared_crc)
{
    TRY(flush());
    if (m_writer) {
        TRY(m_writer->drain());
    }
    if (m_total != m_declared)
        return damaged(
            std::to_string(m_total) + " bytes of data where " + std::to_string(m_declared) + " were declared");
    if (m_crc != declared_crc)
        return damaged("CRC-32 mismatch");
    return {};
}

}
