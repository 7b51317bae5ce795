#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

class CreatedPaths;

// What lets a download job stop an extraction and undo it.
struct ExtractionControl {
    // Checked before each entry starts and every few hundred KiB while a file
    // the extraction created is written: no later entry starts, a new file
    // stops where it is (it is recorded in `created`, so it can go), a file
    // that was there before is finished whole, and the extraction fails with
    // `extraction_stopped`.
    std::stop_token stop;
    // Receives every file and folder the extraction creates that was not
    // there before; files it overwrites are not recorded.
    CreatedPaths* created { nullptr };
};

inline constexpr char const* extraction_stopped = "Extraction stopped";

// Told once per entry, in archive order, when that entry and every earlier one
// are handled: `entries_done` of `entry_count`. Called on extract_zip's own
// thread; must not throw.
using ExtractionProgress = std::function<void(std::size_t entries_done, std::size_t entry_count)>;

// Unpacks the archive (in memory, or a read-only view of a file) into
// `install_dir` and returns the product folder path (`install_dir` joined
// with `file_name` less ".zip"). Blocking.
Result<std::string> extract_zip(std::span<std::uint8_t const> archive, std::string const& install_dir,
    std::string const& file_name, ExtractionProgress const& progress, ExtractionControl const& control = {});

}
