#pragma once

#include "common/result.hpp"
#include "lib/zip/entry_output.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <stop_token>
#include <string>

namespace orvane {

class CreatedPaths;

// Where replaced files go: a product folder open through its handle, and
// its path, which only names what `created` receives.
struct ReplacementRoot {
    int folder { -1 };
    std::filesystem::path path;
};

// Makes the folder `relative` below the root where it is missing, one
// component at a time and never through a link; `created` receives the
// folders made.
Result<void> make_folders(ReplacementRoot const& root, std::string const& relative, CreatedPaths* created = nullptr);

// Puts an archive entry's decoded bytes at `relative` (a path as in an
// installation list) below the root. The folders on the way are opened one
// at a time and never through a link, and made when missing; the bytes go
// into a new temporary file beside the target, renamed over it only once the
// whole entry has decoded with its size and CRC-32. So a failure at any point,
// or a stop request (failing with `extraction_stopped`), leaves what was
// there as it was, and a link at the target is replaced, never followed.
// `created` receives the folders made and the file when there was none.
// Blocking; thread-safe for different targets.
Result<void> replace_with_entry(ReplacementRoot const& root, std::string const& relative,
    std::span<std::uint8_t const> data, zip::ZipEntry const& entry, zip::OutputBuffers& buffers,
    std::stop_token stop = {}, CreatedPaths* created = nullptr);

}
