#pragma once

#include "lib/delivery/download_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane {

class EventSink;

// The labels every download-phase event of one job carries.
struct ProgressLabels {
    std::string download_id;
    std::string product_name;
    std::string tag;
};

// The progress events one download job sends the page: the download phase's
// `download-progress`, the transfer's `download-transfer` (bytes, speed, time
// left, stalls, attempts) and the thinned extraction-phase
// `download-progress`. A sink that throws loses the event, never the job. Not
// thread-safe: one per job.
class JobEvents final : public DownloadListener {
public:
    JobEvents(EventSink& events, ProgressLabels labels)
        : m_events(events)
        , m_labels(std::move(labels))
    {
    }

    void on_progress(ProgressReport const& report) override;
    void on_transfer(TransferStats const& stats) override;
    // Entry `entries_done` of `entry_count` is handled: an event whenever the
    // bar rose by more than half a point, and always for the last entry, so
    // an archive of 50,000 small files sends about 30, not 50,000.
    void on_unzipped(std::size_t entries_done, std::size_t entry_count);
    // A repair's `download-progress` ("Repairing..."), the bar at `progress`
    // of 100 and the size text of `size_bytes`: an event whenever the bar
    // rose by more than half a point, and always at 100.
    void on_repairing(double progress, std::uint64_t size_bytes);

private:
    template <typename Event> void send(Event const& event);

    EventSink& m_events;
    ProgressLabels m_labels;
    double m_last_unzipping { -1.0 };
    double m_last_repairing { -1.0 };
};

}
