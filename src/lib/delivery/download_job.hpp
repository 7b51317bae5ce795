#pragma once

#include "common/result.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/job_stop.hpp"
#include "lib/protocol/commands.hpp"

namespace orvane {

class EventSink;
class InstallerContext;
class UnfinishedDownloads;

// Build-time addresses of the vendor's services, and the rules the job's
// transfers follow (fixed in the program; tests shorten them).
struct DeliveryEndpoints {
    std::string delivery_service_url;
    TransferPolicy transfers {};
};

// The reply texts of a job that was cancelled, and of one that was paused.
inline constexpr char const* download_cancelled = "Download cancelled";
inline constexpr char const* download_paused = "Download paused";

// One `download_product` job from look-up to completion event. Blocking; the
// router runs it on a task of its own. Thread-safe: jobs share nothing but the
// library store, the record of unfinished downloads and the event sink.
//
// The archive is received into a partial file in the install folder (named
// in `unfinished`, so a later start can continue it) and unpacked from
// there. A job whose download id is on record continues that download from
// the bytes on disk. Before the body is fetched the job learns the archive's
// size and, when the server honours Range, its unpacked size, and fails at
// once when both do not fit.
//
// A stop request ends the job within a fraction of a second in the look-up
// and the download, and within a few MiB in the extraction; the job then
// removes the files and folders it created, records nothing and sends no
// completion event. A cancel also removes the partial file and its record
// and fails with `download_cancelled`; a pause keeps both and fails with
// `download_paused`. Once the finishing step has begun the job runs to its
// end.
Result<void> run_download_job(DownloadParams const& params, DeliveryEndpoints const& endpoints,
    InstallerContext& context, UnfinishedDownloads& unfinished, EventSink& events, JobStop stop = {});

}
