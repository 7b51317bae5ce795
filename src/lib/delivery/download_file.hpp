#pragma once

#include "common/result.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

class EventSink;
class HttpClient;

// The labels every download-phase event of one job carries.
struct ProgressLabels {
    std::string download_id;
    std::string product_name;
    std::string tag;
};

// Downloads the archive at `url` into memory, whatever the response status,
// sending thinned `download-progress` events ("Downloading..."). Fails with the
// client's description when no response came, or with "Chunk read error: "
// and the description when the body broke off. Blocking; runs on the job's
// thread with the job's client.
Result<std::vector<std::uint8_t>> download_file(
    HttpClient& client, std::string const& url, ProgressLabels const& labels, EventSink& events);

}
