#pragma once

#include "lib/delivery/job_events.hpp"

#include <cstddef>

namespace orvane {

class EventSink;

// Sends the extraction-phase `download-progress` event for the entry that
// made `entries_done` of `entry_count` handled: the bar at
// 85 + index * 15 / count for that entry's 0-based index, so it climbs from 85
// and never reaches 100 during extraction; no size text in this phase. A sink
// that throws loses the event, never the extraction.
// The bar for entry `entries_done` of `entry_count`.
double unzipping_percentage(std::size_t entries_done, std::size_t entry_count);

void send_unzipping_progress(
    EventSink& events, ProgressLabels const& labels, std::size_t entries_done, std::size_t entry_count);

}
