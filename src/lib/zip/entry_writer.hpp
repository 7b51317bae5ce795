#pragma once

#include "common/result.hpp"
#include "lib/zip/decoder.hpp"
#include "lib/zip/zip_archive.hpp"

#include <stop_token>
#include <string>

namespace orvane::zip {

// Decodes one entry into a new or truncated file at `path` (mode 0666 before
// the umask; folders above it are not created), through the calling thread's
// `buffers`. Failures carry the system's description of a file error, or the
// reader's of damaged data.
// A stop request ends the writing with `extraction_stopped` at the next
// write, leaving the file short.
// `cores` are the extraction's, shared with a BZIP2 entry's block helpers.
Result<void> write_entry_file(ZipArchive const& archive, ZipEntry const& entry, std::string const& path,
    OutputBuffers& buffers, InflateBackend inflate = InflateBackend::fast, std::stop_token stop = {},
    CoreBudget* cores = nullptr);

// Decodes an entry's compressed `data` (see entry_data_in) into the open
// file `fd` from its current position, checking size and CRC-32; a stop
// request ends it with `extraction_stopped`. The file stays open.
Result<void> write_entry_data(std::span<std::uint8_t const> data, ZipEntry const& entry, int fd, OutputBuffers& buffers,
    std::stop_token stop = {}, InflateBackend inflate = InflateBackend::fast);

// Decodes one entry into `target`, checking its size and CRC-32.
Result<void> decode_entry(ZipArchive const& archive, ZipEntry const& entry, ByteTarget& target, OutputBuffers& buffers,
    InflateBackend inflate = InflateBackend::fast, CoreBudget* cores = nullptr);
// The same with buffers of its own, for a single entry.
Result<void> decode_entry(ZipArchive const& archive, ZipEntry const& entry, ByteTarget& target,
    InflateBackend inflate = InflateBackend::fast);

}
