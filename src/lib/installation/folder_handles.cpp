/*
 * Opens, empties, removes and counts folders by descriptor, looking up each name relative to a
 * folder that is already open. The two open functions hand out owning handles; the removal
 * functions borrow a descriptor and leave closing it to the caller. Names are collected in full
 * before a folder is changed, and recursion goes through a handle opened for each inner folder.
 * Device and inode numbers tie a path back to the folder behind a handle before the folder itself
 * is removed.
 */
#include "lib/installation/folder_handles.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

    constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    Error system_error(int error_number) { return Error { std::strerror(error_number) }; }

    void close_listing(DIR* listing) { ::closedir(listing); }
    using Listing = Handle<DIR*, close_listing>;

    // The names a folder holds, read before anything in it is changed.
    std::vector<std::string> names_in(int folder)
    {
        std::vector<std::string> names;
        // closedir() closes the descriptor that fdopendir() took over, so the listing works on a
        // duplicate and the caller's folder stays open. The duplicate shares its read position
        // with the original, hence the rewinddir(): a second listing of the same folder would
        // otherwise start where the first one ended.
        int const copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
        if (copy < 0)
            return names;
        Listing listing(::fdopendir(copy));
        // fdopendir() takes the descriptor over only when it succeeds, so a failure leaves the
        // copy to be closed here.
        if (!listing) {
            ::close(copy);
            return names;
        }
        ::rewinddir(listing.get());
        while (dirent const* entry = ::readdir(listing.get())) {
            std::string_view const name = entry->d_name;
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
        return names;
    }

    // Counts separators: "a" gives 0 and "a/b/c" gives 2.
    std::size_t depth_of(std::string_view path)
    {
        return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
    }

    // Looks at what is there now, without following a link, and removes it only if its type fits
    // `kind`. AT_REMOVEDIR works on empty folders only, so a folder that still holds something
    // stays.
    void remove_one(int parent, std::string const& name, RemovalKind kind)
    {
        struct stat status { };
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        bool const is_folder = S_ISDIR(status.st_mode);
        if (is_folder && kind != RemovalKind::file)
            ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
        else if (!is_folder && kind != RemovalKind::empty_folder)
            ::unlinkat(parent, name.c_str(), 0);
    }

}

void close_folder_fd(int fd) { ::close(fd); }

Result<FolderHandle> open_folder_no_follow(std::filesystem::path const& path)
{
    FolderHandle folder(::open(path.c_str(), folder_flags));
    if (!folder)
        return system_error(errno);
    return folder;
}

Result<FolderHandle> open_folder_below(int root, std::string_view relative)
{
    FolderHandle folder(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!folder)
        return system_error(errno);
    while (!relative.empty()) {
        std::size_t const slash = relative.find('/');
        std::string const component(relative.substr(0, slash));
        relative = slash == std::string_view::npos ? std::string_view {} : relative.substr(slash + 1);
        // Refusing ".." keeps the walk from climbing above `root`; an empty component comes from a
        // leading or doubled slash.
        if (component.empty() || component == "." || component == "..")
            return system_error(EINVAL);
        FolderHandle next(::openat(folder.get(), component.c_str(), folder_flags));
        if (!next)
            return system_error(errno);
        folder = std::move(next);
    }
    return folder;
}

// An fstat() failure gives the identity 0/0 in place of an error.
FolderIdentity identity_of(int fd)
{
    struct stat status { };
    if (::fstat(fd, &status) != 0)
        return {};
    return { static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino) };
}

void remove_below(int root, std::vector<RemovalItem> items)
{
    // A folder can go only after what it holds: "a/b/c" (depth 2) comes before "a/b" (1) and "a"
    // (0). The stable sort keeps the given order within one depth, so neighbours from the same
    // folder stay together.
    std::stable_sort(items.begin(), items.end(),
        [](RemovalItem const& a, RemovalItem const& b) { return depth_of(a.path) > depth_of(b.path); });
    // Items of one folder usually follow each other: its handle is kept.
    std::string open_parent;
    FolderHandle parent;
    for (auto const& item : items) {
        if (!is_contained_relative_path(item.path))
            continue;
        std::size_t const slash = item.path.rfind('/');
        std::string const parent_path = slash == std::string::npos ? std::string() : item.path.substr(0, slash);
        std::string const name = slash == std::string::npos ? item.path : item.path.substr(slash + 1);
        // `!parent` forces the first open, as an item directly below the root has the same empty
        // parent path that `open_parent` starts with. After a failed open it also makes the next
        // item try again.
        if (!parent || parent_path != open_parent) {
            auto opened = open_folder_below(root, parent_path);
            parent = opened ? std::move(opened).value() : FolderHandle();
            open_parent = parent_path;
        }
        if (parent)
            remove_one(parent.get(), name, item.kind);
    }
}

void remove_folder_contents(int folder)
{
    struct stat self { };
    if (::fstat(folder, &self) != 0)
        return;
    // Each inner folder is emptied through its own handle before its name is unlinked. A failure
    // skips that entry and the loop goes on with the next.
    for (auto const& name : names_in(folder)) {
        struct stat status { };
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(status.st_mode)) {
            ::unlinkat(folder, name.c_str(), 0);
            continue;
        }
        // A mount point below the product folder is another file system's
        // content, never the product's.
        if (status.st_dev != self.st_dev)
            continue;
        FolderHandle inner(::openat(folder, name.c_str(), folder_flags));
        if (!inner)
            continue;
        remove_folder_contents(inner.get());
        ::unlinkat(folder, name.c_str(), AT_REMOVEDIR);
    }
}

bool remove_empty_folder(std::filesystem::path const& path, FolderIdentity expected)
{
    // A normalised "/opt/app/" keeps its last slash and so has no filename; its parent_path() is
    // "/opt/app", which has one. "/" still has none and is refused.
    std::filesystem::path const normal = path.lexically_normal();
    std::filesystem::path const trimmed = normal.has_filename() ? normal : normal.parent_path();
    if (!trimmed.has_filename() || trimmed.filename() == "..")
        return false;
    // A bare name such as "app" has no parent path, so it is looked up in the current folder.
    std::filesystem::path const above = trimmed.has_parent_path() ? trimmed.parent_path() : ".";
    FolderHandle parent(::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent)
        return false;
    std::string const name = trimmed.filename().string();
    struct stat status { };
    // A folder that is already missing counts as gone; any other lookup error does not.
    if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(status.st_mode))
        return false;
    if (FolderIdentity { static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino) }
        != expected)
        return false;
    // Fails when the folder still holds something, so no separate test for emptiness is needed.
    return ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

std::size_t count_files(int folder)
{
    std::size_t files = 0;
    for (auto const& name : names_in(folder)) {
        struct stat status { };
        if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (!S_ISDIR(status.st_mode)) {
            ++files;
            continue;
        }
        // A folder that cannot be opened adds nothing to the count.
        if (FolderHandle inner(::openat(folder, name.c_str(), folder_flags)); inner)
            files += count_files(inner.get());
    }
    return files;
}

}
