#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"
#include "lib/installation/installation_list.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace orvane {

// One archive entry's place in its product folder: the listing and the
// entry's index among the archive's entries.
struct PlacedEntry {
    ListedEntry listed;
    std::size_t index { 0 };
};

// The placing of list_archive_entries over entries read elsewhere (a
// central directory fetched by Range).
std::vector<PlacedEntry> place_archive_entries(
    std::vector<zip::ZipEntry> const& entries, std::string const& install_dir, std::string const& file_name);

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
// stays the product's. `product_code` is kept for a later repair. Blocking.
Result<void> record_installation_list(AppFolder const& app_folder, std::string const& product_key,
    std::string const& product_code, std::filesystem::path const& product_folder, std::vector<ListedEntry> entries,
    std::vector<std::filesystem::path> const& created);

}
