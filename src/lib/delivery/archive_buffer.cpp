#include "lib/delivery/archive_buffer.hpp"

#include "lib/delivery/size_text.hpp"

#include <algorithm>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace orvane {

namespace {

    constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
    // How far ahead of the write position pages are made present; bounds what
    // a length that lies high can make resident beyond the bytes received.
    constexpr std::size_t prefault_window = 32 * 1024 * 1024;

}

std::uint64_t ArchiveBuffer::default_limit()
{
    long const pages = sysconf(_SC_PHYS_PAGES);
    long const page_size = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page_size <= 0)
        return std::uint64_t { 1 } << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
}

ArchiveBuffer::ArchiveBuffer(std::uint64_t limit)
    : m_limit(limit)
{
}

void ArchiveBuffer::prepare(std::uint64_t announced_length)
{
    m_bytes = {};
    m_reserved = nullptr;
    m_prefaulted = 0;
    try {
        m_bytes.reserve(static_cast<std::size_t>(std::min(announced_length, m_limit)));
    } catch (std::bad_alloc const&) {
        return;
    }
    if (m_bytes.capacity() < 2 * huge_page)
        return;
    m_reserved = m_bytes.data();
    // Filling a gigabyte of fresh 4 KiB pages costs a fault every 4 KiB and a
    // TLB miss on nearly every cache line of the copy; huge pages cut both by
    // about 500. Advice only: without huge pages to give, nothing changes.
    auto const start = reinterpret_cast<std::uintptr_t>(m_bytes.data());
    std::uintptr_t const first = (start + huge_page - 1) & ~(huge_page - 1);
    std::uintptr_t const last = (start + m_bytes.capacity()) & ~(huge_page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void ArchiveBuffer::prefault_through(std::size_t end)
{
    // Making the pages present in one call per window, instead of one fault
    // per page in the middle of a copy, keeps the receive loop close to the
    // speed of a download that stores nothing.
    if (m_reserved != m_bytes.data() || end <= m_prefaulted)
        return;
    std::size_t const target = std::min(m_bytes.capacity(), end + prefault_window);
    auto const page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto const base = reinterpret_cast<std::uintptr_t>(m_bytes.data());
    std::uintptr_t const first = (base + m_prefaulted) & ~(page - 1);
    std::uintptr_t const last = (base + target) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
    m_prefaulted = target;
}

Result<void> ArchiveBuffer::append(std::span<char const> bytes)
{
    if (bytes.size() > m_limit - m_bytes.size())
        return Error { "The archive is larger than the " + size_text(m_limit) + " this computer can hold in memory" };
    // Growth stops at the limit, so the buffer never claims more than it may hold.
    if (bytes.size() > m_bytes.capacity() - m_bytes.size()) {
        std::uint64_t const wanted = std::max<std::uint64_t>(2 * m_bytes.capacity(), m_bytes.size() + bytes.size());
        try {
            m_bytes.reserve(static_cast<std::size_t>(std::min(wanted, m_limit)));
        } catch (std::bad_alloc const&) {
            return Error { "Out of memory" };
        }
    }
    prefault_through(m_bytes.size() + bytes.size());
    try {
        auto const* first = reinterpret_cast<std::uint8_t const*>(bytes.data());
        m_bytes.insert(m_bytes.end(), first, first + bytes.size());
    } catch (std::bad_alloc const&) {
        return Error { "Out of memory" };
    }
    return {};
}

}
