#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace orvane {

// The library file's input and output. Every failure carries the store's
// fixed text, followed by the system's description where there is one.
// Thread-safe (no shared state); callers serialise access to the file.

// `config.json` in the app's folder.
std::filesystem::path config_file_in(AppFolder const& app_folder);

// Creates the missing file with `text` (permission bits 0666 before the
// process's file-creation mask); never replaces an existing one.
Result<void> create_config_file(std::filesystem::path const& file, std::string_view text);

// The largest library file that is read. A record takes about 640 bytes, so
// this is room for some 100,000 products, a hundred times any real catalogue,
// while reading and parsing it stays within a few hundred megabytes.
inline constexpr std::uint64_t max_config_file_size = 64ull << 20;

// The whole content of a regular file (or of the one a link leads to) of at
// most `max_config_file_size` bytes. Anything else is refused without
// waiting or reading: a FIFO, a device, a socket.
Result<std::string> read_config_file(std::filesystem::path const& file);

// Replaces the content of the existing file with `text` so that the file
// holds either the old or the new content in full, whatever fails: the text
// goes to a temporary file in the same folder, is flushed to disk and renamed
// over the file, which keeps its permission bits. A missing file is not
// recreated.
Result<void> replace_config_file(std::filesystem::path const& file, std::string_view text);

// Removes what rewrites that were killed half-way left in the file's folder
// (the folder of the file a link names): regular files of the rewrite's own
// temporary naming that no running rewrite holds. Anything else stays.
// Failures are ignored: a leftover costs disk space, never the library.
void remove_leftover_temporaries(std::filesystem::path const& file);

}
