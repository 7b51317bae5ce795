#pragma once

#include "common/handle.hpp"
#include "common/result.hpp"
#include "lib/installation/installation_list.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// Removal and inspection of a product folder through open folder handles:
// every step below the folder is an openat()/unlinkat() relative to a folder
// already open, with no link followed, so a folder swapped for a link while
// we work never redirects us somewhere else. Blocking; thread-safe.

void close_folder_fd(int fd);
using FolderHandle = Handle<int, close_folder_fd, -1>;

// Opens `path` as a folder. The folders above it are taken as they are (a
// user's home may well be reached through a link); the folder itself must
// not be a link.
Result<FolderHandle> open_folder_no_follow(std::filesystem::path const& path);

// Opens the folder `relative` below `root` one component at a time, none of
// them a link; an empty `relative` is `root` itself.
Result<FolderHandle> open_folder_below(int root, std::string_view relative);

FolderIdentity identity_of(int fd);

// What a removal below a folder is allowed to take for one path.
enum class RemovalKind {
    // Only a file or a link; a folder there is not ours and stays.
    file,
    // Only an empty folder.
    empty_folder,
    // Whatever is there, a folder only when empty.
    as_found,
};

struct RemovalItem {
    std::string path; // relative, as ListedEntry::path
    RemovalKind kind;
};

// Removes the items below `root`, deepest first. A path whose folders are
// missing or links is skipped; failures leave the item where it is.
void remove_below(int root, std::vector<RemovalItem> items);

// Removes everything `folder` holds, never following a link and never
// entering another file system; what cannot be removed stays.
void remove_folder_contents(int folder);

// Removes the folder `path` itself once it is empty, but only when it is still
// the folder `expected` (the one just emptied through its handle). Whether it
// is gone.
bool remove_empty_folder(std::filesystem::path const& path, FolderIdentity expected);

// How many files (anything but folders) `folder` holds, at any depth, links
// not followed.
std::size_t count_files(int folder);

}
