#include "lib/zip/zip_archive.hpp"

#include "lib/zip/byte_reader.hpp"
#include "lib/zip/central_directory.hpp"
#include "lib/zip/zip_format.hpp"

#include <algorithm>
#include <optional>

namespace orvane::zip {

namespace {

    using namespace format;

    std::string quoted(std::string const& name) { return "\"" + name + "\""; }

    // Bytes an entry occupies in the file: local header, name, extra field, data.
    struct Extent {
        std::uint64_t begin;
        std::uint64_t end;
        std::size_t index;
    };

    std::optional<Extent> extent_of(std::span<std::uint8_t const> bytes, ZipEntry const& entry, std::size_t index)
    {
        ByteReader local(bytes, entry.local_header_offset);
        local.skip(local_header_size - 4);
        std::uint64_t const name_length = local.u16();
        std::uint64_t const extra_length = local.u16();
        if (entry.local_header_offset >= bytes.size())
            return std::nullopt;
        // An entry whose name, extra field or data runs past the end is refused
        // when it is opened; until then it surely holds its fixed header.
        if (local.failed() || entry.compressed_size > local.remaining()
            || name_length + extra_length > local.remaining() - entry.compressed_size)
            return Extent { entry.local_header_offset,
                entry.local_header_offset
                    + std::min<std::uint64_t>(local_header_size, bytes.size() - entry.local_header_offset),
                index };
        return Extent { entry.local_header_offset,
            local.position() + name_length + extra_length + entry.compressed_size, index };
    }

    bool method_supported(std::uint16_t method)
    {
        switch (method) {
        case 0:
        case 8:
        case 9:
        case 12:
        case 14:
        case 93:
        case 95:
            return true;
        default:
            return false;
        }
    }

}

Result<ZipArchive> ZipArchive::open(std::span<std::uint8_t const> bytes)
{
    ZipArchive archive(bytes);
    TRY(archive.read_central_directory());
    return archive;
}

ZipArchive ZipArchive::with_directory(std::span<std::uint8_t const> bytes, std::vector<ZipEntry> entries)
{
    ZipArchive archive(bytes);
    archive.m_entries = std::move(entries);
    return archive;
}

std::uint64_t ZipArchive::extent_end(std::size_t index) const
{
    auto const extent = extent_of(m_bytes, m_entries[index], index);
    return extent ? extent->end : m_entries[index].local_header_offset;
}

Error ZipArchive::overlap(std::size_t first, std::size_t second) const
{
    auto const [lower, higher] = std::minmax(first, second);
    return invalid("entries " + quoted(m_entries[lower].name) + " and " + quoted(m_entries[higher].name) + " overlap");
}

Result<void> ZipArchive::read_central_directory()
{
    ArchiveWindow const window = ArchiveWindow::whole(m_bytes);
    auto const where = TRY(locate_central_directory(window));
    auto entries = TRY(zip::read_central_directory(window, where));
    m_entries = std::move(entries);
    return refuse_overlaps();
}

// Entries that share bytes let a small archive unpack to a huge one (each
// entry names the same compressed data again); no honest writer makes them.
Result<void> ZipArchive::refuse_overlaps() const
{
    std::vector<Extent> extents;
    extents.reserve(m_entries.size());
    for (std::size_t index = 0; index < m_entries.size(); ++index)
        if (auto extent = extent_of(m_bytes, m_entries[index], index))
            extents.push_back(*extent);
    std::sort(extents.begin(), extents.end(), [](Extent const& a, Extent const& b) { return a.begin < b.begin; });
    for (std::size_t at = 1; at < extents.size(); ++at) {
        // Sorted by start, and no earlier pair overlapped: the previous extent reaches furthest.
        if (extents[at].begin < extents[at - 1].end)
            return overlap(extents[at - 1].index, extents[at].index);
    }
    return {};
}

Result<std::span<std::uint8_t const>> ZipArchive::entry_data(ZipEntry const& entry) const
{
    return entry_data_in(m_bytes, entry);
}

Result<std::span<std::uint8_t const>> entry_data_in(std::span<std::uint8_t const> bytes, ZipEntry const& entry)
{
    // The system ends a path at its first NUL, so "Kit/f\0a" and "Kit/f\0b"
    // would both write "Kit/f"; no honest writer stores such a name.
    if (entry.name.find('\0') != std::string::npos) {
        std::string shown;
        for (char const c : entry.name)
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return invalid("entry " + quoted(shown) + " has a NUL byte in its name");
    }
    if ((entry.flags & flag_encrypted) || (entry.flags & flag_strong_encryption) || entry.aes
        || entry.method == aes_method)
        return Error { "cannot open entry " + quoted(entry.name) + ": it is encrypted and no password was given" };
    if (!method_supported(entry.method))
        return Error { "unsupported compression method " + std::to_string(entry.method) + " in entry "
            + quoted(entry.name) };

    ByteReader local(bytes, entry.local_header_offset);
    std::uint32_t const signature = local.u32();
    local.skip(local_header_size - 4 - 4);
    std::uint16_t const name_length = local.u16();
    std::uint16_t const extra_length = local.u16();
    local.skip(std::uint64_t { name_length } + extra_length);
    if (local.failed() || signature != local_signature)
        return invalid("damaged local header of entry " + quoted(entry.name));
    auto const data = local.bytes(entry.compressed_size);
    if (local.failed())
        return invalid("data of entry " + quoted(entry.name) + " lies outside the file");
    return data;
}

}
