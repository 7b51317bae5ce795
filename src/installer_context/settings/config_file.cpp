#include "installer_context/settings/config_file.hpp"

#include "common/handle.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

    void close_fd(int fd) { ::close(fd); }
    using FileDescriptor = Handle<int, close_fd, -1>;

    void close_folder(DIR* folder) { ::closedir(folder); }
    using FolderStream = Handle<DIR*, close_folder>;

    // A rewrite's temporary file: this prefix and six letters or digits from
    // mkostemp, in the folder of the file it replaces.
    constexpr std::string_view temporary_prefix = ".config.json.";
    constexpr std::size_t temporary_suffix_length = 6;

    bool is_temporary_name(std::string_view name)
    {
        if (!name.starts_with(temporary_prefix) || name.size() != temporary_prefix.size() + temporary_suffix_length)
            return false;
        for (char c : name.substr(temporary_prefix.size())) {
            bool const letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
            if (!letter_or_digit)
                return false;
        }
        return true;
    }

    std::string file_kind(mode_t mode)
    {
        if (S_ISFIFO(mode))
            return "a FIFO";
        if (S_ISCHR(mode))
            return "a character device";
        if (S_ISBLK(mode))
            return "a block device";
        if (S_ISSOCK(mode))
            return "a socket";
        return "something else";
    }

    Error system_error(std::string_view message, int error_number)
    {
        return Error { std::string(message) + ": " + std::strerror(error_number) };
    }

    // Writes all of `text`, resuming after short writes and signals; the errno of
    // the failure, or 0.
    int write_all(int fd, std::string_view text)
    {
        while (!text.empty()) {
            auto const written = ::write(fd, text.data(), text.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            text.remove_prefix(static_cast<std::size_t>(written));
        }
        return 0;
    }

    // The file the name finally refers to, so that a library file kept elsewhere
    // through a symbolic link is replaced where it lives, link intact.
    Result<std::filesystem::path> resolved(std::filesystem::path const& file)
    {
        char resolved_path[PATH_MAX];
        if (!::realpath(file.c_str(), resolved_path))
            return system_error("Failed to open config file for writing", errno);
        return std::filesystem::path(resolved_path);
    }

    // Makes the rename itself survive a crash; a failure here loses nothing that
    // the rename has not already made visible, so it is not reported.
    void sync_folder(std::filesystem::path const& folder)
    {
        FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd)
            ::fsync(fd.get());
    }

}

std::filesystem::path config_file_in(AppFolder const& app_folder) { return app_folder / "config.json"; }

Result<void> create_config_file(std::filesystem::path const& file, std::string_view text)
{
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd)
        return system_error("Failed to create config file!", errno);
    int error_number = write_all(fd.get(), text);
    if (error_number == 0 && ::close(fd.release()) != 0)
        error_number = errno;
    if (error_number != 0) {
        // A half-written file would stop every later start with a parse error.
        ::unlink(file.c_str());
        return system_error("Failed to write default config to file!", error_number);
    }
    return {};
}

Result<std::string> read_config_file(std::filesystem::path const& file)
{
    constexpr std::string_view open_failure = "Failed to open config file";
    // Non-blocking, so that a FIFO without a writer cannot hold start-up;
    // then only a regular file (where a link may lead) is read at all, since
    // a device such as /dev/zero never ends.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return system_error(open_failure, errno);
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return system_error(open_failure, errno);
    if (S_ISDIR(status.st_mode))
        return system_error("Failed to parse JSON from file", EISDIR);
    if (!S_ISREG(status.st_mode))
        return Error { std::string(open_failure) + ": it is " + file_kind(status.st_mode) + ", not a regular file" };
    auto const too_large = [&] {
        return Error { std::string(open_failure) + ": it is larger than " + std::to_string(max_config_file_size >> 20)
            + " MiB, more than any library needs" };
    };
    if (static_cast<std::uint64_t>(status.st_size) > max_config_file_size)
        return too_large();

    std::string text;
    text.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[65536];
    for (;;) {
        auto const count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return system_error("Failed to parse JSON from file", errno);
        }
        if (count == 0)
            break;
        // The file may grow while it is read.
        if (text.size() + static_cast<std::size_t>(count) > max_config_file_size)
            return too_large();
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return text;
}

Result<void> replace_config_file(std::filesystem::path const& file, std::string_view text)
{
    constexpr std::string_view open_failure = "Failed to open config file for writing";
    constexpr std::string_view write_failure = "Failed to write updated config to file";

    // Opening the file itself for writing keeps the failures a direct rewrite
    // would have: a missing file is not created, a read-only one is refused.
    struct stat status { };
    {
        FileDescriptor existing(::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!existing)
            return system_error(open_failure, errno);
        if (::fstat(existing.get(), &status) != 0)
            return system_error(open_failure, errno);
    }
    auto target = TRY(resolved(file));

    auto const folder = target.parent_path();
    std::string temporary = (folder / temporary_prefix).string() + std::string(temporary_suffix_length, 'X');
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!fd)
        return system_error(open_failure, errno);
    // Held until the file is renamed or removed, so the start-up sweep of
    // another running copy of the program leaves a live rewrite alone; a
    // killed writer's lock goes with it.
    ::flock(fd.get(), LOCK_EX);
    auto fail = [&](std::string_view message, int error_number) {
        fd.reset();
        ::unlink(temporary.c_str());
        return system_error(message, error_number);
    };
    if (::fchmod(fd.get(), status.st_mode & 07777) != 0)
        return fail(open_failure, errno);

    if (int error_number = write_all(fd.get(), text); error_number != 0)
        return fail(write_failure, error_number);
    if (::fsync(fd.get()) != 0)
        return fail(write_failure, errno);
    if (::close(fd.release()) != 0)
        return fail(write_failure, errno);
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(write_failure, errno);
    sync_folder(folder);
    return {};
}

void remove_leftover_temporaries(std::filesystem::path const& file)
{
    char resolved_path[PATH_MAX];
    std::filesystem::path const folder = ::realpath(file.c_str(), resolved_path)
        ? std::filesystem::path(resolved_path).parent_path()
        : file.parent_path();
    FolderStream stream(::opendir(folder.c_str()));
    if (!stream)
        return;
    int const folder_fd = ::dirfd(stream.get());
    while (dirent const* entry = ::readdir(stream.get())) {
        if (!is_temporary_name(entry->d_name))
            continue;
        FileDescriptor leftover(::openat(folder_fd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat status { };
        if (!leftover || ::fstat(leftover.get(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        if (::flock(leftover.get(), LOCK_EX | LOCK_NB) == 0)
            ::unlinkat(folder_fd, entry->d_name, 0);
    }
}

}
