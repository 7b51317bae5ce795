#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class EventSink;

// Unpacks the archive held in memory into `install_dir`, one
// `download-progress` event per entry, and returns the product folder path
// (`install_dir` joined with `file_name` less ".zip"). Blocking.
Result<std::string> extract_zip(std::vector<std::uint8_t> archive, std::string const& install_dir,
    std::string const& file_name, std::string const& product_name, std::string const& download_id,
    std::string const& tag, EventSink& events);

}
