#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane::zip {

// One entry of the central directory, with ZIP64 values already applied.
struct ZipEntry {
    std::string name; // as stored, bytes unchanged
    std::uint16_t flags { 0 };
    std::uint16_t method { 0 };
    std::uint32_t crc { 0 };
    std::uint64_t compressed_size { 0 };
    std::uint64_t uncompressed_size { 0 };
    std::uint64_t local_header_offset { 0 };
    bool aes { false }; // carries the AES extra field

    bool operator==(ZipEntry const&) const = default;
};

// The compressed bytes of `entry` in `bytes`, which hold the archive from
// some offset on: `entry.local_header_offset` counts from bytes[0]. The
// checks and texts of ZipArchive::entry_data; reads never leave `bytes`.
Result<std::span<std::uint8_t const>> entry_data_in(std::span<std::uint8_t const> bytes, ZipEntry const& entry);

// A ZIP archive read from a buffer the caller keeps alive. Every offset and
// length read from the archive is checked against the buffer before use, so
// no byte sequence makes the reader look outside it. An archive whose entries
// share bytes is refused as a whole when opened. Immutable after open():
// safe to share between threads.
class ZipArchive {
public:
    static Result<ZipArchive> open(std::span<std::uint8_t const> bytes);
    // An archive whose directory was read ahead (from its tail, before the
    // rest arrived) over `bytes`, which will hold the whole archive. Nothing
    // is read here, so no overlap is refused: a caller that reads entries as
    // their bytes arrive checks each one with `overlap` first.
    static ZipArchive with_directory(std::span<std::uint8_t const> bytes, std::vector<ZipEntry> entries);

    std::vector<ZipEntry> const& entries() const { return m_entries; }

    // One past the last byte that entry `index` occupies (local header, name,
    // extra field, data), as far as its local header tells; reads only the
    // fixed part of that header, which must be readable.
    std::uint64_t extent_end(std::size_t index) const;
    // The refusal of entries `first` and `second` sharing bytes.
    Error overlap(std::size_t first, std::size_t second) const;

    // The compressed bytes of an entry, after checking that it can be opened:
    // its local header is sound, it is not encrypted and its method is one
    // we decode. The failure texts name the entry and the reason.
    Result<std::span<std::uint8_t const>> entry_data(ZipEntry const& entry) const;

private:
    explicit ZipArchive(std::span<std::uint8_t const> bytes)
        : m_bytes(bytes)
    {
    }
    Result<void> read_central_directory();
    Result<void> refuse_overlaps() const;

    std::span<std::uint8_t const> m_bytes;
    std::vector<ZipEntry> m_entries;
};

}
