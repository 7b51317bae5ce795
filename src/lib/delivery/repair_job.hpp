#pragma once

#include "common/result.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/job_stop.hpp"
#include "lib/protocol/commands.hpp"

namespace orvane {

class EventSink;
class InstallerContext;

// The reply text of a repair that was cancelled (or stopped because the app
// is quitting: a repair keeps nothing to resume).
inline constexpr char const* repair_cancelled = "Repair cancelled";

// One `repair_installation` job: checks the product's files against its
// installation list, asks the delivery service for the archive's address
// again (with the product code the list keeps), reads the archive's central
// directory by Range and fetches only the damaged files' entries, each
// decoded by the extraction's reader and put in place atomically; a server
// that does not honour Range costs a full download, from which only the
// damaged files are written. The list then holds what was written. Holds the
// product folder's claim from start to end, so no download writes there
// meanwhile.
//
// Events: `download-progress` with "Repairing..." under the job's download
// id, and at the end `done_adding_product` (status 200) saying what was
// repaired; a refused look-up sends its 400 like a download. A stop request
// ends the job with `repair_cancelled`: files already put in place stay (they
// are whole and checked), a file being written is left as it was. Blocking;
// thread-safe like a download job.
Result<void> run_repair_job(RepairParams const& params, DeliveryEndpoints const& endpoints, InstallerContext& context,
    EventSink& events, JobStop stop = {});

}
