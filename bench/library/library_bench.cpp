// Times get_library and one library change (a relocation: fresh read, change,
// atomic rewrite, fresh read) at several library sizes. Prints one line per
// size: products, then median wall and thread CPU milliseconds of each.

#include "installer_context/installer_context.hpp"
#include "installer_context/settings/library_json.hpp"
#include "lib/get_library.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Record shapes like the vendor's: long description, short everything else.
orvane::ProductLibrary make_library(int products)
{
    orvane::ProductLibrary library;
    for (int i = 0; i < products; ++i) {
        char key[32];
        // Zero padding gives keys of equal length up to 99999, and i = 0 yields product-00000, the
        // key main relocates in its change step.
        std::snprintf(key, sizeof key, "product-%05d", i);
        library.emplace(key,
            orvane::InstalledProduct {
                .install_path = std::string("/home/user/Audio/Kits/") + key,
                .product_name = std::string("Analog Drum Kit ") + key,
                .product_key = key,
                .image_path = std::string("/opt/orvane/tmp/") + key + ".jpg",
                .tag = i % 2 ? "plugin" : "sdk",
                .size = "512.25 MB",
                .specs = "24-bit / 48 kHz WAV, 320 one-shots, 40 loops",
                .description = std::string(200, 'd'),
                .release_date = "2024-03-15",
            });
    }
    return library;
}

// CPU time of this thread: on a shared machine it moves far less with
// the load than wall time does (waiting for the disk is not in it).
double thread_cpu_ms()
{
    // Only the calling thread is counted, so work a step hands to another thread would show in the
    // wall time alone.
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

struct Timing {
    double wall_ms;
    double cpu_ms;
};

// Runs the step the given number of times and takes the middle of the sorted samples, so a few
// slow runs do not shift the figure. The two lists are sorted apart, so the wall and CPU medians
// may come from different runs. It needs at least one run, as the middle of an empty list does not
// exist.
template <typename Step> Timing median_ms(int runs, Step step)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        auto const start = Clock::now();
        auto const start_cpu = thread_cpu_ms();
        step();
        // The CPU clock is started last and read first, so the wall interval encloses the CPU
        // interval.
        cpu.push_back(thread_cpu_ms() - start_cpu);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return { wall[wall.size() / 2], cpu[cpu.size() / 2] };
}

}

int main(int argc, char** argv)
{
    std::vector<int> sizes { 100, 1000, 10000 };
    if (argc > 1) {
        sizes.clear();
        for (int i = 1; i < argc; ++i)
            sizes.push_back(std::atoi(argv[i]));
    }
    // The process id keeps benchmarks running at the same time out of each other's folder.
    auto const folder = std::filesystem::temp_directory_path() / ("orvane-library-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);

    std::printf(
        "%9s %16s %16s %14s %14s\n", "products", "get_library ms", "get_library cpu", "change ms", "change cpu");
    for (int products : sizes) {
        {
            // The inner block closes the stream, so the whole text is flushed before
            // RuntimeSetting::create is given the folder.
            std::ofstream out(folder / "config.json", std::ios::binary | std::ios::trunc);
            out << orvane::library_file_text(make_library(products));
        }
        auto setting = orvane::RuntimeSetting::create(orvane::AppFolder(folder));
        if (!setting) {
            std::fprintf(stderr, "%s\n", setting.error().message.c_str());
            return 1;
        }
        orvane::InstallerContext context(std::move(setting).value());
        // Both counts are odd, so the median is a true middle sample: index 4 of 9 or index 10 of
        // 21.
        int const runs = products >= 10000 ? 9 : 21;

        // Adding up the sizes uses each result, and a sum of zero after the runs shows that every
        // read gave an empty library.
        std::size_t length = 0;
        auto const get = median_ms(runs, [&] { length += orvane::get_library(context)->size(); });
        // Counts up so that each run saves a different path, /mnt/moved/0 to /mnt/moved/20 over 21
        // runs.
        int flip = 0;
        auto const change = median_ms(runs, [&] {
            auto changed = context.with_library([&](orvane::RuntimeSetting& s) {
                return s.save_new_install_path("product-00000", "/mnt/moved/" + std::to_string(flip++));
            });
            // median_ms ignores what a step returns, so a failed change has to end the program
            // here.
            if (!changed) {
                std::fprintf(stderr, "%s\n", changed.error().message.c_str());
                std::exit(1);
            }
        });
        std::printf(
            "%9d %16.3f %16.3f %14.3f %14.3f\n", products, get.wall_ms, get.cpu_ms, change.wall_ms, change.cpu_ms);
        if (length == 0)
            return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
