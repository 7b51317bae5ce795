#include "lib/delivery/partial_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace orvane {

void close_descriptor(int fd) { ::close(fd); }

void unmap_view(std::span<std::uint8_t const> view)
{
    if (!view.empty())
        ::munmap(const_cast<std::uint8_t*>(view.data()), view.size());
}

FileView::~FileView() { unmap_view(m_bytes); }

FileView::FileView(FileView&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, {}))
{
}

FileView& FileView::operator=(FileView&& other) noexcept
{
    if (this != &other) {
        unmap_view(m_bytes);
        m_bytes = std::exchange(other.m_bytes, {});
    }
    return *this;
}

namespace {

    std::string system_text(int code) { return std::generic_category().message(code); }

    Error save_failure(int code)
    {
        if (code == ENOSPC || code == EDQUOT)
            return Error { "Could not save the download: the disk is full" };
        return Error { "Could not save the download: " + system_text(code) };
    }

    // The install folder the user chose; a link to a folder is the user's
    // own choice and is followed.
    Result<Descriptor> open_folder(std::string const& folder)
    {
        Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return Error { "Could not open the install folder " + folder + ": " + system_text(errno) };
        return fd;
    }

    // A new file; never one that anything else already has the name of.
    Result<Descriptor> create_file(int folder_fd, std::string const& name, std::string const& folder)
    {
        Descriptor file(::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            if (errno == EEXIST)
                return Error { "Could not save the download: " + name + " is in the way in " + folder };
            return save_failure(errno);
        }
        return file;
    }

    // A regular file owned by this user: nothing else is ours to write.
    bool is_ours(int fd, std::uint64_t& size)
    {
        struct stat status { };
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            return false;
        size = static_cast<std::uint64_t>(status.st_size);
        return true;
    }

}

Result<PartialFile> PartialFile::create(std::string const& folder, std::string const& archive_name)
{
    auto folder_fd = TRY(open_folder(folder));
    std::string name = name_for(archive_name);
    auto file = TRY(create_file(folder_fd.get(), name, folder));
    return PartialFile(std::move(folder_fd), std::move(file), std::move(name), folder, 0);
}

Result<PartialFile> PartialFile::reopen(std::string const& folder, std::string const& archive_name)
{
    auto folder_fd = TRY(open_folder(folder));
    std::string name = name_for(archive_name);
    // Non-blocking, so a FIFO put in its place cannot hang the job.
    Descriptor file(::openat(folder_fd.get(), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::uint64_t size = 0;
    if (!file || !is_ours(file.get(), size))
        return Error { "Could not continue the download: " + name + " in " + folder + " is not a download of ours" };
    if (int const flags = ::fcntl(file.get(), F_GETFL); flags >= 0)
        ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
    if (::lseek(file.get(), 0, SEEK_END) < 0)
        return save_failure(errno);
    return PartialFile(std::move(folder_fd), std::move(file), std::move(name), folder, size);
}

std::optional<std::uint64_t> PartialFile::size_on_disk(std::string const& folder, std::string const& archive_name)
{
    Descriptor file(::open((std::filesystem::path(folder) / name_for(archive_name)).c_str(),
        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    std::uint64_t size = 0;
    if (!file || !is_ours(file.get(), size))
        return std::nullopt;
    return size;
}

void PartialFile::discard(std::string const& folder, std::string const& archive_name)
{
    if (auto file = reopen(folder, archive_name))
        file->remove();
}

std::string PartialFile::path() const { return (std::filesystem::path(m_folder_path) / m_name).string(); }

Result<void> PartialFile::append(std::span<char const> bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(m_file.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return save_failure(errno);
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        m_size += static_cast<std::uint64_t>(written);
    }
    return {};
}

// Never by truncation: ext4 marks a file truncated to nothing for a flush of
// all that is written to it afterwards at its last close (its guard for files
// rewritten in place), and the job then waits seconds on the disk at its end
// for an archive of a gigabyte it deletes anyway. A file with bytes is
// replaced by a new one instead.
Result<void> PartialFile::restart()
{
    if (m_size == 0)
        return {};
    remove();
    m_file = TRY(create_file(m_folder.get(), m_name, m_folder_path));
    m_size = 0;
    return {};
}

void PartialFile::flush() { ::fdatasync(m_file.get()); }

Result<FileView> PartialFile::view(std::uint64_t length) const
{
    if (length == 0)
        return FileView();
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, m_file.get(), 0);
    if (mapped == MAP_FAILED)
        return Error { "Could not read the downloaded archive " + path() + ": " + system_text(errno) };
    ::madvise(mapped, length, MADV_SEQUENTIAL);
    return FileView(std::span<std::uint8_t const>(static_cast<std::uint8_t const*>(mapped), length));
}

void PartialFile::remove()
{
    struct stat mine {
    }, named {};
    if (::fstat(m_file.get(), &mine) == 0 && ::fstatat(m_folder.get(), m_name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
        ::unlinkat(m_folder.get(), m_name.c_str(), 0);
}

}
