// Runs the download job's download step once on one address, as the job does
// it (one client, archive held in memory, progress events thinned), and prints
// what run.py needs: bytes, seconds, events and the process's peak RSS.

#include "counting_sink.hpp"

#include "lib/delivery/download_file.hpp"
#include "lib/delivery/http_client.hpp"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_download URL\n");
        return 2;
    }
    auto client = orvane::HttpClient::create();
    if (!client) {
        std::fprintf(stderr, "%s\n", client.error().message.c_str());
        return 1;
    }
    orvane::bench::CountingSink events;
    auto const start = std::chrono::steady_clock::now();
    auto archive = orvane::download_file(*client, argv[1], { "bench", "Big Library", "sdk" }, events);
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!archive) {
        std::fprintf(stderr, "%s\n", archive.error().message.c_str());
        return 1;
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"bytes\": %zu, \"seconds\": %.6f, \"events\": %ld, \"peak_rss_bytes\": %ld}\n", archive->size(),
        seconds, events.count(), usage.ru_maxrss * 1024L);
    return 0;
}
