#pragma once

#include "common/result.hpp"
#include "lib/delivery/http_client.hpp"

#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

class EventSink;

// The labels every download-phase event of one job carries.
struct ProgressLabels {
    std::string download_id;
    std::string product_name;
    std::string tag;
};

// How a job's transfers deal with silence and with an archive transfer that
// ends early. The program reads no settings: these defaults are what it
// uses; tests shorten them.
struct TransferPolicy {
    // No byte for this long ends a transfer as if the connection dropped.
    std::chrono::milliseconds stall_time { default_stall_time };
    // The pause before each further attempt at an archive that ended early;
    // one attempt more than there are pauses.
    std::vector<std::chrono::milliseconds> resume_pauses { std::chrono::seconds(1), std::chrono::seconds(2),
        std::chrono::seconds(4), std::chrono::seconds(8) };
};

// Downloads the archive at `url` into memory, whatever the response status,
// sending thinned `download-progress` events ("Downloading..."). A transfer
// that ends early (reset, short body, stall) is asked again for the rest with
// Range guarded by If-Range: a 206 continues the same buffer, a 200 starts
// over, anything else ends the download. Fails with the client's description
// when the first request got no response, "Chunk read error: " and the
// description (or the stall text) when the attempts are used up, and the
// client's cancel text once `stop` is requested. Blocking; runs on the job's
// thread with the job's client.
Result<std::vector<std::uint8_t>> download_file(HttpClient& client, std::string const& url,
    ProgressLabels const& labels, EventSink& events, TransferPolicy const& policy = {}, std::stop_token stop = {});

}
