#pragma once

#include "common/result.hpp"
#include "installer_context/app_folder.hpp"
#include "lib/installation/installation_list.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace orvane {

// Where the installation lists live: the folder "installations" beside the
// library file, one file per product named by a hash of its key, so a key
// of any text makes a plain file name. The library file's format stays as
// it is. Thread-safe in the way the file system is: callers that change a
// product's list hold the library lock or own the product's installation.

std::filesystem::path installation_list_file(std::filesystem::path const& app_folder, std::string const& product_key);

// Replaces the product's list so that it is either the old list or the new one
// in full: a temporary file in the same folder, flushed, renamed over.
Result<void> write_installation_list(AppFolder const& app_folder, InstallationList const& list);

// The product's list; nothing when the product has none (installed before
// lists were kept) or when the file there names another product.
Result<std::optional<InstallationList>> read_installation_list(
    AppFolder const& app_folder, std::string const& product_key);

// Forgets the product's list; a missing one is no error.
void remove_installation_list(AppFolder const& app_folder, std::string const& product_key);

}
