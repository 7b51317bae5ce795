#pragma once

#include "common/result.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a look at an archive's address told before its body was fetched.
struct RemoteArchive {
    // From Content-Range, or from Content-Length when the server sent the
    // whole body instead of the range asked for; none when neither said.
    std::optional<std::uint64_t> size;
    // Every entry of the central directory, when the server honours Range
    // and the directory could be read.
    std::optional<std::vector<zip::ZipEntry>> entries;
    // Where the central directory begins, with `entries`: the last entry's
    // bytes end there at the latest.
    std::uint64_t directory_offset { 0 };
};

// Reads the archive's tail (end records, ZIP64 records) with one Range
// request and, where the tail does not hold the central directory, the
// directory with a second one, then parses it with the reader extraction
// uses. A server that ignores Range costs one request and no body: the
// transfer is dropped once its head has arrived. A tail that cannot be
// parsed leaves `entries` empty; the extraction will name the fault.
// Fails only when the transfer is cancelled. Blocking.
Result<RemoteArchive> look_at_archive(HttpClient& client, std::string const& url, TransferLimits const& limits);

// The bytes the entries unpack to: the declared sizes of the files that
// extraction writes, saturating.
std::uint64_t unpacked_size(std::vector<zip::ZipEntry> const& entries);

// Fails, in the free-space wording of the extraction, when `needed` bytes do
// not fit into the free space of the file system holding `folder`. A folder
// whose free space cannot be read passes: the download names the fault.
Result<void> check_room(std::string const& folder, std::uint64_t needed);

}
