#pragma once

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

// The whole of a file the app wrote for itself, read as data that may have
// been tampered with: never through a link, never a FIFO or device (opened
// without blocking, then only a regular file is read), never more than
// `limit` bytes. None when it cannot be read so; `present` tells whether
// anything had the name at all.
inline std::optional<std::string> read_small_file(std::filesystem::path const& file, std::uint64_t limit, bool& present)
{
    present = false;
    int const fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        present = errno != ENOENT;
        return std::nullopt;
    }
    present = true;
    std::optional<std::string> text;
    struct stat status { };
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= limit) {
        text.emplace();
        char buffer[65536];
        for (;;) {
            ssize_t const count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0 || text->size() + static_cast<std::size_t>(count) > limit) {
                text.reset();
                break;
            }
            if (count == 0)
                break;
            text->append(buffer, static_cast<std::size_t>(count));
        }
    }
    ::close(fd);
    return text;
}

}
