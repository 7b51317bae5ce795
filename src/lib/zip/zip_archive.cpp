#include "lib/zip/zip_archive.hpp"

#include "lib/zip/byte_reader.hpp"

#include <algorithm>
#include <optional>

namespace orvane::zip {

namespace {

    constexpr std::uint32_t local_signature = 0x04034b50;
    constexpr std::uint32_t central_signature = 0x02014b50;
    constexpr std::uint32_t end_signature = 0x06054b50;
    constexpr std::uint32_t zip64_end_signature = 0x06064b50;
    constexpr std::uint32_t zip64_locator_signature = 0x07064b50;
    constexpr std::size_t end_record_size = 22;
    constexpr std::size_t zip64_locator_size = 20;
    constexpr std::size_t zip64_end_size = 56; // without extensible data
    constexpr std::size_t central_header_size = 46;
    constexpr std::size_t local_header_size = 30;
    constexpr std::uint16_t zip64_extra_id = 0x0001;
    constexpr std::uint16_t aes_extra_id = 0x9901;
    constexpr std::uint16_t aes_method = 99;

    Error invalid(std::string const& why) { return Error { "invalid Zip archive: " + why }; }

    std::string quoted(std::string const& name) { return "\"" + name + "\""; }

    std::uint32_t signature_at(std::span<std::uint8_t const> bytes, std::size_t at)
    {
        return ByteReader(bytes, at).u32();
    }

    // The end record sits in the last 22 + 65,535 bytes; a comment may hide
    // signature-like bytes, so a record whose comment ends exactly at the end
    // of the buffer wins over one that merely fits.
    std::optional<std::size_t> find_end_record(std::span<std::uint8_t const> bytes)
    {
        if (bytes.size() < end_record_size)
            return std::nullopt;
        std::size_t const last = bytes.size() - end_record_size;
        std::size_t const first = last > 0xFFFF ? last - 0xFFFF : 0;
        std::optional<std::size_t> fitting;
        for (std::size_t at = last + 1; at-- > first;) {
            if (bytes[at] != 'P' || signature_at(bytes, at) != end_signature)
                continue;
            std::size_t const comment = ByteReader(bytes, at + 20).u16();
            if (at + end_record_size + comment == bytes.size())
                return at;
            if (!fitting && at + end_record_size + comment <= bytes.size())
                fitting = at;
        }
        return fitting;
    }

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
    if (auto read = archive.read_central_directory(); !read)
        return read.error();
    return archive;
}

Result<void> ZipArchive::read_central_directory()
{
    auto const end = find_end_record(m_bytes);
    if (!end)
        return invalid("end of central directory not found");

    ByteReader record(m_bytes, *end + 4);
    std::uint16_t const disk = record.u16();
    std::uint16_t const directory_disk = record.u16();
    std::uint64_t disk_entries = record.u16();
    std::uint64_t count = record.u16();
    std::uint64_t size = record.u32();
    std::uint64_t offset = record.u32();
    // The central directory ends where the record after it begins.
    std::uint64_t directory_end = *end;

    // A ZIP64 locator right before the end record points at the ZIP64 end
    // record, whose 64-bit values replace the 16- and 32-bit ones. When both
    // are present the ZIP64 record is the one that counts: writers that use it
    // leave the traditional disk fields saturated, or sometimes wrong.
    if (*end >= zip64_locator_size && signature_at(m_bytes, *end - zip64_locator_size) == zip64_locator_signature) {
        std::size_t const locator_at = *end - zip64_locator_size;
        ByteReader locator(m_bytes, locator_at + 4);
        std::uint32_t const locator_disk = locator.u32();
        std::uint64_t record_offset = locator.u64();
        // Bytes put before the archive shift the record but not the offset
        // stored for it; the record normally sits right before the locator.
        if ((record_offset > locator_at || signature_at(m_bytes, record_offset) != zip64_end_signature)
            && locator_at >= zip64_end_size
            && signature_at(m_bytes, locator_at - zip64_end_size) == zip64_end_signature)
            record_offset = locator_at - zip64_end_size;
        if (locator_disk != 0 || record_offset > locator_at
            || signature_at(m_bytes, record_offset) != zip64_end_signature)
            return invalid("damaged ZIP64 end of central directory");
        ByteReader zip64(m_bytes, record_offset + 4);
        zip64.skip(8 + 2 + 2); // record size, versions
        std::uint32_t const disk64 = zip64.u32();
        std::uint32_t const directory_disk64 = zip64.u32();
        disk_entries = zip64.u64();
        count = zip64.u64();
        size = zip64.u64();
        offset = zip64.u64();
        if (zip64.failed())
            return invalid("damaged ZIP64 end of central directory");
        if (disk64 != 0 || directory_disk64 != 0 || disk_entries != count)
            return invalid("archives split over several files are not supported");
        directory_end = record_offset;
    } else if (disk != 0 || directory_disk != 0 || disk_entries != count) {
        return invalid("archives split over several files are not supported");
    }

    // Bytes put before the archive (a self-extracting stub) shift everything
    // by their length while the stored offsets still count from the archive's
    // own start. Where the directory is not at its stated offset but right
    // before the end records, and the first entry's local header is found
    // shifted by the same distance, every offset is read shifted.
    std::uint64_t shift = 0;
    if (count > 0 && size <= directory_end && directory_end - size > offset
        && signature_at(m_bytes, offset) != central_signature
        && signature_at(m_bytes, directory_end - size) == central_signature) {
        std::uint64_t const distance = directory_end - size - offset;
        std::uint64_t const first_local = ByteReader(m_bytes, directory_end - size + 42).u32();
        if (first_local == 0xFFFFFFFF || signature_at(m_bytes, first_local + distance) == local_signature) {
            shift = distance;
            offset += distance;
        }
    }

    if (offset > m_bytes.size() || size > m_bytes.size() - offset)
        return invalid("central directory lies outside the file");
    if (count > size / central_header_size)
        return invalid("central directory is too small for its " + std::to_string(count) + " entries");

    m_entries.reserve(count);
    ByteReader reader(m_bytes.first(offset + size), offset);
    for (std::uint64_t index = 0; index < count; ++index) {
        auto damaged = [&] { return invalid("damaged central directory entry " + std::to_string(index)); };
        if (reader.u32() != central_signature)
            return damaged();
        ZipEntry entry;
        reader.skip(4); // versions
        entry.flags = reader.u16();
        entry.method = reader.u16();
        reader.skip(4); // time, date
        entry.crc = reader.u32();
        entry.compressed_size = reader.u32();
        entry.uncompressed_size = reader.u32();
        std::uint16_t const name_length = reader.u16();
        std::uint16_t const extra_length = reader.u16();
        std::uint16_t const comment_length = reader.u16();
        std::uint32_t const start_disk = reader.u16();
        reader.skip(2 + 4); // attributes
        entry.local_header_offset = reader.u32();
        auto const name = reader.bytes(name_length);
        auto const extra = reader.bytes(extra_length);
        reader.skip(comment_length);
        if (reader.failed())
            return damaged();
        entry.name.assign(name.begin(), name.end());

        ByteReader fields(extra);
        while (fields.remaining() >= 4) {
            std::uint16_t const id = fields.u16();
            std::uint16_t const length = fields.u16();
            ByteReader field(fields.bytes(length));
            if (fields.failed())
                return damaged();
            if (id == aes_extra_id)
                entry.aes = true;
            if (id != zip64_extra_id)
                continue;
            // Only the values saturated in the fixed fields are present, in this order.
            if (entry.uncompressed_size == 0xFFFFFFFF)
                entry.uncompressed_size = field.u64();
            if (entry.compressed_size == 0xFFFFFFFF)
                entry.compressed_size = field.u64();
            if (entry.local_header_offset == 0xFFFFFFFF)
                entry.local_header_offset = field.u64();
            if (field.failed())
                return damaged();
        }
        if (start_disk != 0 && start_disk != 0xFFFF)
            return invalid("archives split over several files are not supported");
        if (entry.local_header_offset > UINT64_MAX - shift)
            return damaged();
        entry.local_header_offset += shift;
        m_entries.push_back(std::move(entry));
    }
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
        if (extents[at].begin < extents[at - 1].end) {
            auto const [first, second] = std::minmax(extents[at - 1].index, extents[at].index);
            return invalid(
                "entries " + quoted(m_entries[first].name) + " and " + quoted(m_entries[second].name) + " overlap");
        }
    }
    return {};
}

Result<std::span<std::uint8_t const>> ZipArchive::entry_data(ZipEntry const& entry) const
{
    // The system ends a path at its first NUL, so "Kit/f\0a" and "Kit/f\0b"
    // would both write "Kit/f"; no honest writer stores such a name.
    if (entry.name.find('\0') != std::string::npos) {
        std::string shown;
        for (char const c : entry.name)
            shown += c == '\0' ? std::string("\\0") : std::string(1, c);
        return invalid("entry " + quoted(shown) + " has a NUL byte in its name");
    }
    if ((entry.flags & 0x1) || (entry.flags & 0x40) || entry.aes || entry.method == aes_method)
        return Error { "cannot open entry " + quoted(entry.name) + ": it is encrypted and no password was given" };
    if (!method_supported(entry.method))
        return Error { "unsupported compression method " + std::to_string(entry.method) + " in entry "
            + quoted(entry.name) };

    ByteReader local(m_bytes, entry.local_header_offset);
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
