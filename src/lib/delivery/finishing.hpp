#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"
#include "lib/delivery/download_info.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace orvane {

class InstallerContext;

// Copies "CoverImage.jpg" from the product folder into the cover cache "tmp"
// in the app's folder, named after `file_name` with ".zip" replaced by
// ".jpg". The cache folder is created even when there is no cover. Returns the
// copy's path, or the empty path when the product has no cover (also when it
// is larger than `max_cover_size`). Blocking; takes no lock.
Result<std::filesystem::path> copy_cover_image(
    AppFolder const& app_folder, std::filesystem::path const& product_folder, std::string const& file_name);

// The byte lengths of everything below `folder`, recursively; links count
// with their own length and are never followed. A path that is not an
// existing folder measures 0. Blocking.
Result<std::uint64_t> get_folder_size(std::filesystem::path const& folder);

// Measures the product folder and records the installation, both under the
// library lock, so a reload after the completion event finds the record.
// Fails with the system's or the store's description. Blocking.
Result<void> save_product_metadata(InstallerContext& context, std::filesystem::path const& product_folder,
    std::filesystem::path const& cover_path, DownloadInfo const& record);

}
