#pragma once

#include "common/result.hpp"
#include "lib/delivery/download_info.hpp"
#include "lib/delivery/http_client.hpp"

#include <cstdint>
#include <string>

namespace orvane {

class EventSink;

inline constexpr char const* refused_message = "Download was refused. Please contact the support team.";
inline constexpr char const* general_failure_message = "Something went wrong, please try again.";

// The most of a delivery service answer that is read. A download record is a
// few hundred bytes of texts; a megabyte leaves room for any honest
// description while an answer that never ends cannot exhaust memory.
inline constexpr std::uint64_t download_record_limit = std::uint64_t { 1 } << 20;

// Asks the delivery service at `service_url` for the record of `product_code`
// (sent as the query value `code`). A 401 or any other status outside 2xx
// sends one `done_adding_product` (status 400) tagged with `download_id` and
// fails with "Download was refused" / "Something went wrong". An answer
// longer than `download_record_limit` (announced or received) fails as an
// unreadable body with "The delivery service's answer is larger than 1.00 MB",
// whatever its status. A silence of
// the limits' stall time fails with the stall text; a stop request with the
// client's cancel text. Never retries. Blocking; runs on the job's thread
// with the job's client.
Result<DownloadInfo> get_download_info(HttpClient& client, std::string const& service_url,
    std::string const& product_code, std::string const& download_id, EventSink& events,
    TransferLimits const& limits = {});

}
