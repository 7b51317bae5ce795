#include "lib/zip/central_directory.hpp"

#include "lib/zip/byte_reader.hpp"
#include "lib/zip/zip_format.hpp"

#include <optional>
#include <string>

namespace orvane::zip {

namespace {

    using namespace format;

    // A reader at archive offset `at`; one that finds nothing when `at` lies
    // before the window.
    ByteReader reader_at(ArchiveWindow const& window, std::uint64_t at)
    {
        if (at < window.base)
            return ByteReader({}, 1);
        return ByteReader(window.bytes, at - window.base);
    }

    std::uint32_t signature_at(ArchiveWindow const& window, std::uint64_t at) { return reader_at(window, at).u32(); }

    // Bytes the archive has but the window lacks: the parser cannot judge them.
    bool unseen(ArchiveWindow const& window, std::uint64_t at)
    {
        return at < window.base && at <= window.archive_size && window.archive_size - at >= 4;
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
            if (bytes[at] != 'P' || ByteReader(bytes, at).u32() != end_signature)
                continue;
            std::size_t const comment = ByteReader(bytes, at + 20).u16();
            if (at + end_record_size + comment == bytes.size())
                return at;
            if (!fitting && at + end_record_size + comment <= bytes.size())
                fitting = at;
        }
        return fitting;
    }

    Error split_archive() { return invalid("archives split over several files are not supported"); }

    // The values the end records give, before any shift is applied.
    struct EndRecords {
        std::uint64_t count { 0 };
        std::uint64_t size { 0 };
        std::uint64_t offset { 0 };
        // The central directory ends where the record after it begins.
        std::uint64_t directory_end { 0 };
    };

    Result<EndRecords> read_end_records(ArchiveWindow const& window)
    {
        auto const found = find_end_record(window.bytes);
        if (!found || window.base + window.bytes.size() != window.archive_size)
            return invalid("end of central directory not found");
        std::uint64_t const end = window.base + *found;

        ByteReader record = reader_at(window, end + 4);
        std::uint16_t const disk = record.u16();
        std::uint16_t const directory_disk = record.u16();
        std::uint64_t const disk_entries = record.u16();
        EndRecords values;
        values.count = record.u16();
        values.size = record.u32();
        values.offset = record.u32();
        values.directory_end = end;

        // A ZIP64 locator right before the end record points at the ZIP64 end
        // record, whose 64-bit values replace the 16- and 32-bit ones. When both
        // are present the ZIP64 record is the one that counts: writers that use it
        // leave the traditional disk fields saturated, or sometimes wrong.
        if (end < zip64_locator_size || signature_at(window, end - zip64_locator_size) != zip64_locator_signature) {
            if (disk != 0 || directory_disk != 0 || disk_entries != values.count)
                return split_archive();
            return values;
        }
        std::uint64_t const locator_at = end - zip64_locator_size;
        ByteReader locator = reader_at(window, locator_at + 4);
        std::uint32_t const locator_disk = locator.u32();
        std::uint64_t record_offset = locator.u64();
        // Bytes put before the archive shift the record but not the offset
        // stored for it; the record normally sits right before the locator.
        if ((record_offset > locator_at || signature_at(window, record_offset) != zip64_end_signature)
            && locator_at >= zip64_end_size && signature_at(window, locator_at - zip64_end_size) == zip64_end_signature)
            record_offset = locator_at - zip64_end_size;
        if (locator_disk != 0 || record_offset > locator_at
            || signature_at(window, record_offset) != zip64_end_signature)
            return invalid("damaged ZIP64 end of central directory");
        ByteReader zip64 = reader_at(window, record_offset + 4);
        zip64.skip(8 + 2 + 2); // record size, versions
        std::uint32_t const disk64 = zip64.u32();
        std::uint32_t const directory_disk64 = zip64.u32();
        std::uint64_t const disk_entries64 = zip64.u64();
        values.count = zip64.u64();
        values.size = zip64.u64();
        values.offset = zip64.u64();
        if (zip64.failed())
            return invalid("damaged ZIP64 end of central directory");
        if (disk64 != 0 || directory_disk64 != 0 || disk_entries64 != values.count)
            return split_archive();
        values.directory_end = record_offset;
        return values;
    }

    // Bytes put before the archive (a self-extracting stub) shift everything
    // by their length while the stored offsets still count from the archive's
    // own start. Where the directory is not at its stated offset but right
    // before the end records, and the first entry's local header is found
    // shifted by the same distance, every offset is read shifted. A window
    // that does not reach back to that header takes the directory's word.
    std::uint64_t prefix_shift(ArchiveWindow const& window, EndRecords const& end)
    {
        if (end.count == 0 || end.size > end.directory_end || end.directory_end - end.size <= end.offset
            || signature_at(window, end.offset) == central_signature
            || signature_at(window, end.directory_end - end.size) != central_signature)
            return 0;
        std::uint64_t const distance = end.directory_end - end.size - end.offset;
        std::uint64_t const first_local = reader_at(window, end.directory_end - end.size + 42).u32();
        if (first_local == saturated32) // the real offset sits in the ZIP64 field
            return distance;
        std::uint64_t const shifted_local = first_local + distance;
        if (signature_at(window, shifted_local) == local_signature || unseen(window, shifted_local))
            return distance;
        return 0;
    }

    Result<void> read_extra_fields(std::span<std::uint8_t const> extra, ZipEntry& entry)
    {
        ByteReader fields(extra);
        while (fields.remaining() >= 4) {
            std::uint16_t const id = fields.u16();
            std::uint16_t const length = fields.u16();
            ByteReader field(fields.bytes(length));
            if (fields.failed())
                return Error { "" };
            if (id == aes_extra_id)
                entry.aes = true;
            if (id != zip64_extra_id)
                continue;
            // Only the values saturated in the fixed fields are present, in this order.
            if (entry.uncompressed_size == saturated32)
                entry.uncompressed_size = field.u64();
            if (entry.compressed_size == saturated32)
                entry.compressed_size = field.u64();
            if (entry.local_header_offset == saturated32)
                entry.local_header_offset = field.u64();
            if (field.failed())
                return Error { "" };
        }
        return {};
    }

    // One central directory header at the reader's position; an empty error
    // when it is damaged (the caller names the entry).
    Result<ZipEntry> read_entry(ByteReader& reader, std::uint64_t shift)
    {
        if (reader.u32() != central_signature)
            return Error { "" };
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
            return Error { "" };
        entry.name.assign(name.begin(), name.end());
        TRY(read_extra_fields(extra, entry));
        if (start_disk != 0 && start_disk != 0xFFFF)
            return split_archive();
        if (entry.local_header_offset > UINT64_MAX - shift)
            return Error { "" };
        entry.local_header_offset += shift;
        return entry;
    }

}

Result<DirectoryLocation> locate_central_directory(ArchiveWindow const& window)
{
    auto const end = TRY(read_end_records(window));
    std::uint64_t const shift = prefix_shift(window, end);
    DirectoryLocation where { end.offset + shift, end.size, end.count, shift };
    if (where.offset > window.archive_size || where.size > window.archive_size - where.offset)
        return invalid("central directory lies outside the file");
    if (where.count > where.size / central_header_size)
        return invalid("central directory is too small for its " + std::to_string(where.count) + " entries");
    return where;
}

Result<std::vector<ZipEntry>> read_central_directory(ArchiveWindow const& window, DirectoryLocation const& where)
{
    if (where.offset < window.base || where.offset - window.base > window.bytes.size()
        || where.size > window.bytes.size() - (where.offset - window.base))
        return invalid("central directory lies outside the file");
    std::vector<ZipEntry> entries;
    entries.reserve(where.count);
    std::size_t const begin = where.offset - window.base;
    ByteReader reader(window.bytes.first(begin + where.size), begin);
    for (std::uint64_t index = 0; index < where.count; ++index) {
        auto entry = read_entry(reader, where.shift);
        if (!entry) {
            if (!entry.error().message.empty())
                return entry.error();
            return invalid("damaged central directory entry " + std::to_string(index));
        }
        entries.push_back(std::move(entry.value()));
    }
    return entries;
}

}
