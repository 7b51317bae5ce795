#pragma once

#include "common/result.hpp"
#include "lib/zip/core_budget.hpp"
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace orvane::zip {

// Asked before entry `index` is taken, on the walking thread: may its bytes
// be read now? It waits while they are still arriving. An error ends the
// walk as that entry's failure.
using EntryGate = std::function<Result<void>(std::size_t index)>;

// Walks the archive's entries in order into `install_dir`: every entry must
// open, folders are created on the walking thread, files are written on an
// entry pool as wide as `cores` (which the BZIP2 entries' block helpers
// share), names that would leave the install folder are skipped. Returns the first failure in archive order, or
// `extraction_stopped` once `control.stop` is requested. Blocking.
Result<void> walk_entries(ZipArchive const& archive, std::string const& install_dir, ExtractionProgress const& progress,
    ExtractionControl const& control, CoreBudget& cores, EntryGate const& gate = {});

}
