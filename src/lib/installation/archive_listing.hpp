#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"
#include "lib/installation/installation_list.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// What the archive will put into its product folder (the install folder
// joined with `file_name` less ".zip"), read from its central directory, in
// archive order, one entry per path. Entries that land outside the product
// folder, and the product folder's own entry, are not listed; whether each
// existed before is not known yet. Fails with the reader's description when
// the bytes are not a readable archive. Blocking.
Result<std::vector<ListedEntry>> list_archive_entries(
    std::span<std::uint8_t const> archive, std::string const& install_dir, std::string const& file_name);

// Completes the listing once extraction is done and saves it as the
// product's list: whatever is not in `created` (the paths the job brought
// into existence) existed before. When the product already has a list for
// this very folder (a reinstall), a path that list says the product created
// stays the product's. Blocking.
Result<void> record_installation_list(AppFolder const& app_folder, std::string const& product_key,
    std::filesystem::path const& product_folder, std::vector<ListedEntry> entries,
    std::vector<std::filesystem::path> const& created);

}
