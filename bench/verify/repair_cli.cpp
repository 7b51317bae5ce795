// Our side of the repair row of the verify benchmark: brings one file of an
// installed product back from the archive's address the way a repair does
// (a look at the archive's central directory by Range, then the file's entry
// alone) and prints how many bytes the entry fetch asked for and how long
// the whole took. The simulator's request log counts every byte asked for.

#include "lib/delivery/entry_fetch.hpp"
#include "lib/delivery/remote_directory.hpp"
#include "lib/installation/folder_handles.hpp"
#include "lib/zip/entry_target.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// The bench has no page: a whole download, if the server forced one, is
// counted by the request log alone.
class Silent final : public orvane::DownloadListener { };

}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_repair <archive url> <install folder> <archive file name> <file>\n");
        return 2;
    }
    std::string const url = argv[1];
    std::string const file_name = argv[3];
    std::filesystem::path const product_folder = std::filesystem::path(argv[2]) / orvane::zip::without_zip(file_name);
    auto const start = std::chrono::steady_clock::now();

    auto client = orvane::HttpClient::create();
    if (!client) {
        std::fprintf(stderr, "%s\n", client.error().message.c_str());
        return 1;
    }
    auto look = orvane::look_at_archive(*client, url, {});
    auto folder = orvane::open_folder_no_follow(product_folder);
    if (!look || !folder) {
        std::fprintf(stderr, "%s\n", (!look ? look.error() : folder.error()).message.c_str());
        return 1;
    }
    std::uint64_t fetched = 0;
    Silent silent;
    auto written = orvane::fetch_files(*client, { url, file_name, *look }, { argv[4] },
        { folder->get(), product_folder }, { argv[2], file_name + ".repair" },
        { [&](orvane::FetchProgress const& progress) { fetched = progress.bytes_total; }, silent }, {}, {});
    std::chrono::duration<double> const took = std::chrono::steady_clock::now() - start;
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().message.c_str());
        return 1;
    }
    std::printf("repair %.6f entry_bytes %llu archive_bytes %llu\n", took.count(),
        static_cast<unsigned long long>(fetched), static_cast<unsigned long long>(look->size.value_or(0)));
    return 0;
}
