// Runs the download job's download step once on one address, as the job does
// it (one client, the archive written to a partial file in the given folder,
// the job's events), and prints what run.py needs: bytes, seconds, events,
// the process's peak RSS and its peak anonymous memory over idle. The partial
// file stays for the caller to remove outside the time it measures, as `curl
// -o` leaves its file.

#include "anon_memory.hpp"
#include "counting_sink.hpp"

#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/job_events.hpp"
#include "lib/delivery/partial_file.hpp"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_download URL FOLDER\n");
        return 2;
    }
    auto client = orvane::HttpClient::create();
    if (!client) {
        std::fprintf(stderr, "%s\n", client.error().message.c_str());
        return 1;
    }
    orvane::PartialFile::discard(argv[2], "bench.zip");
    auto file = orvane::PartialFile::create(argv[2], "bench.zip");
    if (!file) {
        std::fprintf(stderr, "%s\n", file.error().message.c_str());
        return 1;
    }
    orvane::bench::CountingSink events;
    orvane::JobEvents listener(events, { "bench", "Big Library", "sdk" });
    orvane::bench::AnonymousPeak memory;
    auto const start = std::chrono::steady_clock::now();
    auto done = orvane::download_file(*client, argv[1], *file, std::nullopt, listener);
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    memory.stop();
    if (!done) {
        std::fprintf(stderr, "%s\n", done.error().message.c_str());
        return 1;
    }
    std::uint64_t const bytes = file->size();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"bytes\": %llu, \"seconds\": %.6f, \"events\": %ld, \"peak_rss_bytes\": %ld, "
                "\"anon_over_idle_bytes\": %llu}\n",
        static_cast<unsigned long long>(bytes), seconds, events.count(), usage.ru_maxrss * 1024L,
        static_cast<unsigned long long>(memory.peak() - memory.idle()));
    return 0;
}
