#pragma once

#include "common/result.hpp"
#include "lib/delivery/download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/protocol/events.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// How the delivery service turned a look-up down: the job tells the page.
enum class ServiceRefusal {
    // HTTP 401.
    NotAuthorised,
    // Any other status outside 2xx.
    Failed,
};

struct RecordLookup {
    // The download record, or the job's reply text.
    Result<DownloadInfo> record;
    // Set when the service answered with a status outside 2xx; the record
    // then fails with "Download was refused" / "Something went wrong".
    std::optional<ServiceRefusal> refusal {};
};

// The `done_adding_product` (status 400) that tells the page of `refusal`,
// for the job whose events carry `download_id`.
DoneAddingProductEvent refusal_event(ServiceRefusal refusal, std::string download_id);

// The most of a delivery service answer that is read. A download record is a
// few hundred bytes of texts; a megabyte leaves room for any honest
// description while an answer that never ends cannot exhaust memory.
inline constexpr std::uint64_t download_record_limit = std::uint64_t { 1 } << 20;

// Asks the delivery service at `service_url` for the record of `product_code`
// (sent as the query value `code`). A 401 or any other status outside 2xx is
// a refusal. An answer longer than `download_record_limit` (announced or
// received) fails as an unreadable body with "The delivery service's answer
// is larger than 1.00 MB", whatever its status. A silence of the limits'
// stall time fails with the stall text; a stop request with the client's
// cancel text. Never retries. Blocking; runs on the job's thread with the
// job's client.
RecordLookup get_download_info(HttpClient& client, std::string const& service_url, std::string const& product_code,
    TransferLimits const& limits = {});

}
