#pragma once

#include "common/result.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace orvane::zip {

// Where an entry's content would be written; none for folders and for names
// that are not extracted.
using EntryTarget = std::function<std::optional<std::string>(ZipEntry const&)>;

// Fails when the declared sizes of the files the archive will write exceed
// the free space of the install folder's file system, so that a too large
// archive stops before its first entry instead of filling the disk. Files the
// archive overwrites count as space already held. Where the free space cannot
// be read (the folder is missing, say), extraction itself reports the problem.
Result<void> check_free_space(ZipArchive const& archive, std::string const& install_dir, EntryTarget const& target_of);

// The bytes free for this user on the file system holding `folder`; none
// when that cannot be read.
std::optional<std::uint64_t> free_bytes(std::string const& folder);

// The same against a given free space, in bytes.
Result<void> check_free_space(ZipArchive const& archive, EntryTarget const& target_of, std::uint64_t free_bytes);

}
