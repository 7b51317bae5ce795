#pragma once

#include "common/result.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace orvane::zip {

// A stretch of an archive's bytes: all of them, or only a tail that a Range
// request brought before the rest was fetched. Reads outside the stretch
// find nothing, so the same parser serves both.
struct ArchiveWindow {
    std::span<std::uint8_t const> bytes;
    // The archive offset of bytes[0].
    std::uint64_t base { 0 };
    std::uint64_t archive_size { 0 };

    static ArchiveWindow whole(std::span<std::uint8_t const> bytes) { return { bytes, 0, bytes.size() }; }
};

// Where the central directory lies. `offset` already includes `shift`, the
// length of bytes put before the archive (a self-extracting stub), which the
// directory's own offsets do not count.
struct DirectoryLocation {
    std::uint64_t offset { 0 };
    std::uint64_t size { 0 };
    std::uint64_t count { 0 };
    std::uint64_t shift { 0 };
};

// A tail this long holds the end record even behind the longest comment,
// and in practice the ZIP64 records before it.
inline constexpr std::uint64_t end_records_reach = 22 + 0xFFFF;

// Reads the end records (and the ZIP64 ones) from a window that reaches the
// archive's end. Fails with the reader's "invalid Zip archive: ..." texts.
Result<DirectoryLocation> locate_central_directory(ArchiveWindow const& window);

// Reads every entry of the directory at `where`, which the window must hold;
// ZIP64 values and the shift are applied.
Result<std::vector<ZipEntry>> read_central_directory(ArchiveWindow const& window, DirectoryLocation const& where);

}
