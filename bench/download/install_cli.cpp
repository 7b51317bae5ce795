// Runs one whole download_product job as the app does (look-up, download into
// a partial file, extraction, finishing) and prints what run.py needs:
// seconds, events, the process's peak RSS and its peak anonymous memory over
// idle.

#include "anon_memory.hpp"
#include "counting_sink.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"

#include <chrono>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_install DELIVERY_SERVICE_URL PRODUCT_CODE INSTALL_FOLDER APP_FOLDER\n");
        return 2;
    }
    std::filesystem::path const app_folder = argv[4];
    auto setting = orvane::RuntimeSetting::create(orvane::AppFolder(app_folder));
    if (!setting) {
        std::fprintf(stderr, "%s\n", setting.error().message.c_str());
        return 1;
    }
    orvane::InstallerContext context(std::move(setting).value());
    orvane::UnfinishedDownloads unfinished(app_folder / orvane::UnfinishedDownloads::file_name);
    orvane::bench::CountingSink events;
    orvane::DownloadParams const params { argv[2], "bench", argv[3] };
    orvane::bench::AnonymousPeak memory;
    auto const start = std::chrono::steady_clock::now();
    auto job = orvane::run_download_job(params, { argv[1] }, context, unfinished, events);
    auto const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    memory.stop();
    if (!job) {
        std::fprintf(stderr, "%s\n", job.error().message.c_str());
        return 1;
    }
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("{\"seconds\": %.6f, \"events\": %ld, \"peak_rss_bytes\": %ld, \"anon_over_idle_bytes\": %llu}\n",
        seconds, events.count(), usage.ru_maxrss * 1024L,
        static_cast<unsigned long long>(memory.peak() - memory.idle()));
    return 0;
}
