#pragma once

#include "catalogue.hpp"
#include "common/result.hpp"

#include <filesystem>
#include <mutex>

namespace orvane::vendor_sim {

// The benchmark product's archive (over a gigabyte, stored entries of
// generated audio), written into the cache folder the first time it is asked
// for and reused from then on. Thread-safe: concurrent first requests wait for
// one generation.
class LargeArchive {
public:
    static constexpr int sample_files = 68;
    static constexpr std::uint64_t sample_bytes = 16ULL * 1024 * 1024;

    LargeArchive(std::filesystem::path cache_dir, DemoProduct product);

    Result<std::filesystem::path> path();

private:
    Result<void> generate(std::filesystem::path const& target) const;

    std::filesystem::path m_cache_dir;
    DemoProduct m_product;
    std::mutex m_mutex;
};

}
