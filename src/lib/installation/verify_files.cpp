/*
 * Compares the files on disk with the installation list in two passes: sizes on the calling
 * thread, then CRC-32 sums shared out among several threads. Both passes reach the files through
 * handles opened below one root handle. Findings go into `problems`, which has one slot per file,
 * and are copied to the report at the end, so its order is the list's whichever thread finishes
 * first. If the root cannot be opened, every listed file is reported missing.
 */
#include "lib/installation/verify_files.hpp"

#include "lib/installation/folder_handles.hpp"
#include "lib/zip/crc32.hpp"
#include "lib/zip/machine_width.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace orvane {

namespace {

    void close_fd(int fd) { ::close(fd); }
    using FileDescriptor = Handle<int, close_fd, -1>;

    // Reads big enough to keep the CRC-32 fed and the system calls few.
    constexpr std::size_t read_size = 1 << 20;

    struct Split {
        std::string parent;
        std::string name;
    };

    // "data/maps/a.bin" gives the parent "data/maps" and the name "a.bin"; a path without a slash
    // gives an empty parent.
    Split split(std::string const& path)
    {
        std::size_t const slash = path.rfind('/');
        if (slash == std::string::npos)
            return { {}, path };
        return { path.substr(0, slash), path.substr(slash + 1) };
    }

    // Folder handles by relative path, per thread: the files of one folder
    // need the way to it opened once.
    class FolderCache {
    public:
        // The root descriptor is borrowed, not closed here, so its owner must outlive the cache.
        explicit FolderCache(int root)
            : m_root(root)
        {
        }
        int folder(std::string const& relative)
        {
            // Only the last folder is kept. `m_opened` tells a cached empty path from a cache not
            // used yet, as `m_path` starts empty too. A failed opening is remembered as well, so
            // the next files of that folder do not try again.
            if (relative != m_path || !m_opened) {
                auto opened = open_folder_below(m_root, relative);
                m_handle = opened ? std::move(opened).value() : FolderHandle();
                m_path = relative;
                m_opened = true;
            }
            // The cache still owns this descriptor: it may be closed by the next call that asks
            // for another folder.
            return m_handle.get();
        }

    private:
        int m_root;
        std::string m_path;
        bool m_opened { false };
        FolderHandle m_handle;
    };

    // The file's size when it is a regular file (not a link).
    std::optional<std::uint64_t> file_size(FolderCache& folders, std::string const& path)
    {
        auto const [parent, name] = split(path);
        int const folder = folders.folder(parent);
        struct stat status { };
        if (folder < 0 || ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            return std::nullopt;
        return static_cast<std::uint64_t>(status.st_size);
    }

    // The file's CRC-32, or nothing when it cannot be read to its end.
    std::optional<std::uint32_t> file_crc(FolderCache& folders, std::string const& path, std::uint8_t* buffer)
    {
        auto const [parent, name] = split(path);
        int const folder = folders.folder(parent);
        if (folder < 0)
            return std::nullopt;
        // O_NOFOLLOW makes the opening fail if a link has taken the file's place since the size
        // pass.
        FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!file)
            return std::nullopt;
        ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        std::uint32_t crc = 0;
        for (;;) {
            // A read may return fewer bytes than asked for; the sum simply goes on with what came.
            // A call interrupted by a signal is repeated, and 0 marks the end, so an empty file
            // gives the starting value 0.
            ssize_t const count = ::read(file.get(), buffer, read_size);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return std::nullopt;
            if (count == 0)
                return crc;
            crc = zip::crc32(crc, { buffer, static_cast<std::size_t>(count) });
        }
    }

}

VerifyReport verify_files(std::string const& folder, InstallationList const& list)
{
    // Pointers into `list`, which must stay unchanged until the end. Folder entries are neither
    // checked nor counted.
    std::vector<ListedEntry const*> files;
    for (auto const& entry : list.entries) {
        if (!entry.folder)
            files.push_back(&entry);
    }
    VerifyReport report { files.size(), {} };
    // Per file: nothing known yet, or the problem found.
    std::vector<std::optional<DamagedFile::Problem>> problems(files.size());

    auto root = open_folder_no_follow(folder);
    if (!root) {
        for (auto const* file : files)
            report.damaged.push_back({ file->path, DamagedFile::Problem::missing });
        return report;
    }

    // Sizes first: a missing or truncated file needs no reading at all.
    std::vector<std::size_t> to_read;
    {
        FolderCache folders(root->get());
        for (std::size_t index = 0; index < files.size(); ++index) {
            auto const size = file_size(folders, files[index]->path);
            if (!size)
                problems[index] = DamagedFile::Problem::missing;
            else if (*size != files[index]->size)
                problems[index] = DamagedFile::Problem::changed;
            else
                to_read.push_back(index);
        }
    }

    // Largest first, so no thread is left with one big file at the end.
    std::stable_sort(
        to_read.begin(), to_read.end(), [&](std::size_t a, std::size_t b) { return files[a]->size > files[b]->size; });
    // Each fetch_add hands out one position once. With three files and two threads, 0, 1 and 2 are
    // worked on, while 3 and 4 each end a thread.
    std::atomic<std::size_t> next { 0 };
    auto const work = [&] {
        // Cache and buffer have no lock, so each worker makes its own. `problems` needs none
        // either: its length is fixed, and no two workers get the same index.
        FolderCache folders(root->get());
        auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(read_size);
        for (std::size_t taken; (taken = next.fetch_add(1)) < to_read.size();) {
            std::size_t const index = to_read[taken];
            auto const crc = file_crc(folders, files[index]->path, buffer.get());
            // The size pass saw this file, but it could not be opened or read to its end now; that
            // is reported as missing, not as changed.
            if (!crc)
                problems[index] = DamagedFile::Problem::missing;
            else if (*crc != files[index]->crc32)
                problems[index] = DamagedFile::Problem::changed;
        }
    };
    // With nothing to read this is 0: no thread is started, and the call to work() returns after
    // its first take.
    std::size_t const width = std::min<std::size_t>(zip::machine_width(), to_read.size());
    {
        // The calling thread works too, so a width of 4 starts three threads. Leaving this block
        // joins them, which must happen before `problems` is read below.
        std::vector<std::jthread> threads;
        for (std::size_t thread = 1; thread < width; ++thread)
            threads.emplace_back(work);
        work();
    }

    for (std::size_t index = 0; index < files.size(); ++index) {
        if (problems[index])
            report.damaged.push_back({ files[index]->path, *problems[index] });
    }
    return report;
}

}
