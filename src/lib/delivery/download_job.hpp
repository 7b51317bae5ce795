#pragma once

#include "common/result.hpp"
#include "lib/command_args.hpp"
#include "lib/delivery/download_file.hpp"

#include <stop_token>

namespace orvane {

class EventSink;
class InstallerContext;

// Build-time addresses of the vendor's services, and the rules the job's
// transfers follow (fixed in the program; tests shorten them).
struct DeliveryEndpoints {
    std::string delivery_service_url;
    TransferPolicy transfers {};
};

// The reply text of a job that was cancelled.
inline constexpr char const* download_cancelled = "Download cancelled";

// One `download_product` job from look-up to completion event. Blocking; the
// router runs it on a task of its own. Thread-safe: jobs share nothing but the
// library store and the event sink.
//
// A stop request ends the job within a fraction of a second in the look-up
// and the download, and before the next entry in the extraction; the job then
// removes the files and folders it created, records nothing, sends no
// completion event and fails with `download_cancelled`. Once the finishing
// step has begun the job runs to its end.
Result<void> run_download_job(DownloadParams const& params, DeliveryEndpoints const& endpoints,
    InstallerContext& context, EventSink& events, std::stop_token stop = {});

}
