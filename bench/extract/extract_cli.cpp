// Our side of the extraction benchmark: maps the archive read-only (as the
// download job reads its partial file), runs extract_zip into a folder with
// the job's thinned events and prints how long extract_zip itself took.

#include "common/handle.hpp"
#include "lib/delivery/job_events.hpp"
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

void close_fd(int fd) { ::close(fd); }
using FileDescriptor = orvane::Handle<int, close_fd, -1>;

// The archive as the job sees it once downloaded: a read-only mapping of the
// file on disk, whose pages are the page cache's.
std::span<std::uint8_t const> map_whole(char const* path)
{
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info { };
    if (!file || ::fstat(file.get(), &info) != 0 || info.st_size == 0)
        return {};
    void* mapped = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_SHARED, file.get(), 0);
    if (mapped == MAP_FAILED)
        return {};
    ::madvise(mapped, static_cast<std::size_t>(info.st_size), MADV_SEQUENTIAL);
    return { static_cast<std::uint8_t const*>(mapped), static_cast<std::size_t>(info.st_size) };
}

}

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <archive.zip> <install folder>\n", argv[0]);
        return 2;
    }
    auto const bytes = map_whole(argv[1]);
    if (bytes.empty()) {
        std::fprintf(stderr, "%s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    DroppingSink events;
    auto const start = std::chrono::steady_clock::now();
    orvane::JobEvents job_events(events, { "id", "Bench", "sdk" });
    auto result = orvane::extract_zip(
        bytes, argv[2], "bench.zip", [&](std::size_t done, std::size_t count) { job_events.on_unzipped(done, count); });
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result) {
        std::fprintf(stderr, "%s\n", result.error().message.c_str());
        return 1;
    }
    // The archive is on disk before extracting starts; this is the part the app waits for.
    std::printf("extract_zip %.6f\n", seconds);
    return 0;
}
