#pragma once

#include "installer_context/app_folder.hpp"
#include "lib/installation/installation_list.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a removal of a product's files is given.
struct ProductRemoval {
    // The record's folder, as the page sent it.
    std::string folder;
    std::string product_name;
    // The installation's list; nothing for a product installed before lists
    // were kept.
    std::optional<InstallationList> list;
    // The folders of every other installed product.
    std::vector<std::string> other_product_folders;
};

// Deletes what is the product's in its folder, through open folder handles:
// - the whole folder when the installation created it, it is still that very
//   folder (device and inode) and the guard allows it;
// - otherwise only the listed files and the listed folders the installation
//   created (each only once empty), then the product folder when the
//   installation created it and it is empty;
// - without a list, the whole folder when the guard allows it.
// Returns what the user must be told: the empty text when everything asked
// for went, else what was kept and why. Blocking; thread-safe.
std::string remove_product_files(ProductRemoval const& removal, AppFolder const& app_folder);

}
