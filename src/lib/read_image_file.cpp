#include "lib/read_image_file.hpp"

#include "common/handle.hpp"
#include "lib/base64.hpp"
#include "lib/cover_limit.hpp"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <semaphore>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

    void close_fd(int fd) { ::close(fd); }
    using FileDescriptor = Handle<int, close_fd, -1>;

    Error read_error(int error_number)
    {
        return Error { std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")" };
    }

}

Result<std::string> read_image_file(std::string const& path)
{
    // Every card reads its cover when it appears; a cover on its way to the
    // page takes several times its size, so only two are read at a time.
    static std::counting_semaphore<2> readers(2);
    readers.acquire();
    struct Release {
        ~Release() { readers.release(); }
    } release;

    // Opening a FIFO without a writer or reading a terminal would hold this
    // thread for good, and a device such as /dev/zero never ends. O_NONBLOCK
    // makes the open return at once; then only a regular file is read.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return read_error(errno);
    struct stat status { };
    if (::fstat(fd.get(), &status) != 0)
        return read_error(errno);
    if (S_ISDIR(status.st_mode))
        return read_error(EISDIR);
    if (!S_ISREG(status.st_mode))
        return Error { "Not a regular file" };
    if (static_cast<std::uint64_t>(status.st_size) > max_cover_size)
        return read_error(EFBIG);
    std::vector<std::uint8_t> bytes;
    if (status.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::uint8_t buffer[65536];
    for (;;) {
        auto const count = ::read(fd.get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return read_error(errno);
        }
        if (count == 0)
            break;
        // A file that grows while it is read is cut off at the cap.
        if (bytes.size() + static_cast<std::size_t>(count) > max_cover_size)
            return read_error(EFBIG);
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    return base64_encode(bytes);
}

}
