#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// One file or folder an installation put into its product folder.
struct ListedEntry {
    // Relative to the product folder, '/'-separated, never absolute, never
    // with an empty, "." or ".." component, so it can only name something
    // inside the product folder wherever that folder is moved.
    std::string path;
    bool folder { false };
    // What the archive says the file holds; 0 for folders.
    std::uint64_t size { 0 };
    std::uint32_t crc32 { 0 };
    // Whether something of that name was there before the installation wrote
    // it: a folder that existed before is never the product's to remove.
    bool existed_before { false };

    bool operator==(ListedEntry const&) const = default;
};

// Which folder a product folder was when it was installed, so a removal can
// tell the folder the installation made from another one under the same name.
struct FolderIdentity {
    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };

    bool operator==(FolderIdentity const&) const = default;
};

// What one installation wrote: kept beside the library file, one per product.
struct InstallationList {
    std::string product_key;
    FolderIdentity folder;
    bool folder_existed_before { false };
    // In archive order: a folder always comes before what it holds.
    std::vector<ListedEntry> entries;
    // The code the product was installed with, so a repair can ask the
    // delivery service for a fresh archive address; empty in lists written
    // before it was kept. The file is readable by its user alone.
    std::string product_code;

    bool operator==(InstallationList const&) const = default;
};

// A path in one spelling: lexically normal, no trailing separator, so two
// spellings of one path compare equal as text.
std::string normal_path(std::filesystem::path const& path);

// Whether `path` is a relative path that stays inside the folder it is
// joined to (see ListedEntry::path).
bool is_contained_relative_path(std::string_view path);

std::string installation_list_text(InstallationList const& list);

// Reads a list back; anything but a list this program could have written
// (wrong types, a path that could leave the product folder) is refused.
Result<InstallationList> parse_installation_list(std::string_view text);

}
