#include "lib/delivery/job_events.hpp"

#include "lib/delivery/size_text.hpp"
#include "lib/delivery/unzipping_progress.hpp"
#include "lib/event_sink.hpp"

namespace orvane {

void JobEvents::send(std::string const& name, nlohmann::json payload)
{
    try {
        m_events.emit(name, std::move(payload));
    } catch (...) {
        // A lost progress event is harmless; the job goes on.
    }
}

void JobEvents::on_progress(ProgressReport const& report)
{
    send("download-progress",
        { { "id", m_labels.download_id }, { "product_name", m_labels.product_name }, { "progress", report.progress },
            { "tag", m_labels.tag }, { "size", size_text(report.size_bytes) }, { "status", 200 },
            { "statusMessage", "Downloading..." } });
}

void JobEvents::on_transfer(TransferStats const& stats)
{
    send("download-transfer",
        { { "id", m_labels.download_id }, { "received", stats.received }, { "total", stats.total },
            { "bytesPerSecond", stats.bytes_per_second },
            { "secondsLeft", stats.seconds_left ? nlohmann::json(*stats.seconds_left) : nlohmann::json(nullptr) },
            { "stalledSeconds", stats.stalled_seconds }, { "attempt", stats.attempt },
            { "attempts", stats.attempts } });
}

void JobEvents::on_unzipped(std::size_t entries_done, std::size_t entry_count)
{
    double const progress = unzipping_percentage(entries_done, entry_count);
    if (entries_done != entry_count && progress - m_last_unzipping <= 0.5)
        return;
    m_last_unzipping = progress;
    send_unzipping_progress(m_events, m_labels, entries_done, entry_count);
}

void JobEvents::on_repairing(double progress, std::uint64_t size_bytes)
{
    if (progress < 100.0 && progress - m_last_repairing <= 0.5)
        return;
    m_last_repairing = progress;
    send("download-progress",
        { { "id", m_labels.download_id }, { "product_name", m_labels.product_name }, { "progress", progress },
            { "tag", m_labels.tag }, { "size", size_text(size_bytes) }, { "status", 200 },
            { "statusMessage", "Repairing..." } });
}

}
