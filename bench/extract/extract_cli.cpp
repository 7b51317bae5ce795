// Our side of the extraction benchmark: reads an archive into memory (as the
// download step hands it over), runs extract_zip into a folder and prints how
// long extract_zip itself took.

#include "common/handle.hpp"
#include "lib/delivery/archive_buffer.hpp"
#include "lib/delivery/unzipping_progress.hpp"
#include "lib/event_sink.hpp"
#include "lib/zip/extract_zip.hpp"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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

// Loads the archive the way the app comes to hold one: the download appends
// what curl receives, 128 KiB at a time, to an ArchiveBuffer reserved for the
// announced length, so the archive lies in fresh anonymous memory that
// nothing zero-fills first. A plain read into a small buffer stands in for
// curl. Not mmap: a mapping of the file would spare the copy the app makes
// and flatter our whole-process time.
bool read_whole(char const* path, std::vector<std::uint8_t>& bytes)
{
    FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat info { };
    if (!file || ::fstat(file.get(), &info) != 0)
        return false;
    orvane::ArchiveBuffer archive;
    archive.prepare(static_cast<std::uint64_t>(info.st_size));
    std::vector<char> piece(128 << 10);
    for (;;) {
        ssize_t const n = ::read(file.get(), piece.data(), piece.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (auto stored = archive.append(std::span(piece).first(static_cast<std::size_t>(n))); !stored) {
            errno = ENOMEM;
            return false;
        }
    }
    bytes = archive.take();
    return bytes.size() == static_cast<std::size_t>(info.st_size);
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
