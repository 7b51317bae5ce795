#pragma once

#include "common/result.hpp"
#include "lib/command_args.hpp"

namespace orvane {

class EventSink;
class InstallerContext;

// Build-time addresses of the vendor's services.
struct DeliveryEndpoints {
    std::string delivery_service_url;
};

// One `download_product` job from look-up to completion event. Blocking; the
// router runs it on a task of its own. Thread-safe: jobs share nothing but the
// library store and the event sink.
Result<void> run_download_job(
    DownloadParams const& params, DeliveryEndpoints const& endpoints, InstallerContext& context, EventSink& events);

}
