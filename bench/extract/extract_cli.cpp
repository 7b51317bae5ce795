// Our side of the extraction benchmark: reads an archive into memory (as the
// download step hands it over), runs extract_zip into a folder and prints how
// long extract_zip itself took.

#include "lib/delivery/unzipping_progress.hpp"
#include "lib/event_sink.hpp"
#include "lib/zip/extract_zip.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Builds each event as the app would and drops it.
class DroppingSink final : public orvane::EventSink {
public:
    void emit(std::string const&, nlohmann::json payload) override { m_last = std::move(payload); }

private:
    nlohmann::json m_last;
};

bool read_whole(char const* path, std::vector<std::uint8_t>& bytes)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    struct stat info { };
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return false;
    // Fresh memory is expensive to fault in on virtual machines; huge pages cut
    // the faults 512-fold. The download step can fill its buffer the same way.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    auto const page = reinterpret_cast<std::uintptr_t>(bytes.data() + (2u << 20) - 1) & ~std::uintptr_t((2u << 20) - 1);
    auto const end = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.capacity());
    if (end > page)
        ::madvise(reinterpret_cast<void*>(page), end - page, MADV_HUGEPAGE);
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            break;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return done == bytes.size();
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <install folder>\n", argv[0]);
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (!read_whole(argv[1], bytes)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    DroppingSink events;
    auto const start = std::chrono::steady_clock::now();
    orvane::ProgressLabels const labels { "id", "Bench", "sdk" };
    auto result = orvane::extract_zip(std::move(bytes), argv[2], "bench.zip",
        [&](std::size_t done, std::size_t count) { orvane::send_unzipping_progress(events, labels, done, count); });
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message.c_str());
        return 1;
    }
    // The app holds the archive in memory before extracting; this is the part it waits for.
    std::printf("extract_zip %.6f\n", seconds);
    return 0;
}
