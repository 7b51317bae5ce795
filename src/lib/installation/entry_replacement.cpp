/*
 * Writes folders and single archive entries below a root folder handle. Both entry points refuse a
 * path that is not contained, then share one walk that opens or makes the parent folders by
 * handle, so the later steps name files relative to that handle and not by a full path. An entry's
 * bytes go into a temporary file in the target's own folder, which is closed and then renamed over
 * the target; a failed write, close or rename unlinks it again.
 */
#include "lib/installation/entry_replacement.hpp"

#include "lib/installation/folder_handles.hpp"
#include "lib/installation/installation_list.hpp"
#include "lib/zip/created_paths.hpp"
#include "lib/zip/entry_writer.hpp"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

    void close_fd(int fd) { ::close(fd); }
    using FileDescriptor = Handle<int, close_fd, -1>;

    constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

    // Names of temporary files differ between processes and between calls.
    std::atomic<unsigned> next_temporary { 0 };

    Error failed(std::string const& relative, int error_number)
    {
        return Error { "Could not write " + relative + ": " + std::strerror(error_number) };
    }

    // The folder `relative` names below `root`, made where missing.
    Result<FolderHandle> open_or_make_folders(
        ReplacementRoot const& root, std::string_view relative, std::string const& target, CreatedPaths* created)
    {
        // The handle owns what it holds, so it gets a duplicate and the caller's root descriptor
        // stays open.
        FolderHandle folder(::fcntl(root.folder, F_DUPFD_CLOEXEC, 0));
        if (!folder)
            return failed(target, errno);
        std::filesystem::path at = root.path;
        while (!relative.empty()) {
            // For "a/b" the rounds take "a" and then "b"; with no slash left, the whole rest is
            // the component and `relative` becomes empty, which ends the loop.
            std::size_t const slash = relative.find('/');
            std::string const component(relative.substr(0, slash));
            relative = slash == std::string_view::npos ? std::string_view {} : relative.substr(slash + 1);
            at /= component;
            // Making the folder first and accepting EEXIST leaves no gap between a test and the
            // creation. What exists may still be a file or a link: the openat() below refuses both
            // through its flags.
            bool const made = ::mkdirat(folder.get(), component.c_str(), 0777) == 0;
            if (!made && errno != EEXIST)
                return failed(target, errno);
            if (made && created)
                created->add(at);
            FolderHandle next(::openat(folder.get(), component.c_str(), folder_flags));
            if (!next)
                return failed(target, errno);
            folder = std::move(next);
        }
        return folder;
    }

}

Result<void> make_folders(ReplacementRoot const& root, std::string const& relative, CreatedPaths* created)
{
    if (!is_contained_relative_path(relative))
        return Error { "Refused to write " + relative + ": it lies outside the product folder" };
    TRY(open_or_make_folders(root, relative, relative, created));
    return {};
}

Result<void> replace_with_entry(ReplacementRoot const& root, std::string const& relative,
    std::span<std::uint8_t const> data, zip::ZipEntry const& entry, zip::OutputBuffers& buffers, std::stop_token stop,
    CreatedPaths* created)
{
    if (!is_contained_relative_path(relative))
        return Error { "Refused to write " + relative + ": it lies outside the product folder" };
    std::size_t const slash = relative.rfind('/');
    std::string_view const parent_path
        = slash == std::string::npos ? std::string_view {} : std::string_view(relative).substr(0, slash);
    std::string const name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    auto const parent = TRY(open_or_make_folders(root, parent_path, relative, created));

    std::string temporary;
    FileDescriptor file;
    while (!file) {
        // A target "bin/tool" gets a name such as ".tool.repair-4021-0" inside "bin". If that name
        // is already taken, O_EXCL gives EEXIST and the loop tries the next counter value.
        temporary
            = "." + name + ".repair-" + std::to_string(::getpid()) + "-" + std::to_string(next_temporary.fetch_add(1));
        file = FileDescriptor(
            ::openat(parent.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!file && errno != EEXIST)
            return failed(relative, errno);
    }
    Result<void> written = zip::write_entry_data(data, entry, file.get(), buffers, std::move(stop));
    // release() gives up ownership first, so the descriptor is not closed twice. The result counts
    // because some file systems report a failed write only at close.
    if (written && ::close(file.release()) != 0)
        written = failed(relative, errno);
    if (!written) {
        ::unlinkat(parent.get(), temporary.c_str(), 0);
        return written;
    }
    struct stat status { };
    // Asked before the rename, since afterwards the name exists in either case.
    bool const was_there = ::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
    if (::renameat(parent.get(), temporary.c_str(), parent.get(), name.c_str()) != 0) {
        // unlinkat() may overwrite errno, so the rename's error is kept first.
        int const error_number = errno;
        ::unlinkat(parent.get(), temporary.c_str(), 0);
        return failed(relative, error_number);
    }
    if (!was_there && created)
        created->add(root.path / relative);
    return {};
}

}
