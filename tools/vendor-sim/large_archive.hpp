#pragma once

#include "catalogue.hpp"
#include "common/result.hpp"

#include <filesystem>
#include <mutex>

namespace orvane::vendor_sim {

// A benchmark product's archive (gigabytes of stored entries of generated
// audio, as many samples as the product says), written into the cache folder
// the first time it is asked for and reused from then on, so only the sizes
// in use take disk space. Thread-safe: concurrent first requests wait for one
// generation.
class LargeArchive {
public:
    static constexpr std::uint64_t sample_bytes = 16ULL * 1024 * 1024;

    LargeArchive(std::filesystem::path cache_dir, DemoProduct product);

    // What the archive unpacks to, known without generating it.
    std::uint64_t content_bytes() const { return sample_bytes * static_cast<std::uint64_t>(m_product.large_samples); }

    Result<std::filesystem::path> path();

private:
    Result<void> generate(std::filesystem::path const& target) const;

    std::filesystem::path m_cache_dir;
    DemoProduct m_product;
    std::mutex m_mutex;
};

}
