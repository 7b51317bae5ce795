/*
 * Turns a download job's callbacks into events for the sink, filling in the job's labels. Download
 * and transfer reports go out one for one, while unzipping and repairing reports are thinned by
 * how far the bar has moved. All of them leave through send(), so a throwing sink is absorbed in
 * one place.
 */
#include "lib/delivery/job_events.hpp"

#include "lib/delivery/size_text.hpp"
#include "lib/delivery/unzipping_progress.hpp"
#include "lib/protocol/events.hpp"

namespace orvane {

template <typename Event> void JobEvents::send(Event const& event)
{
    try {
        send_event(m_events, event);
    } catch (...) {
        // A lost progress event is harmless; the job goes on.
    }
}

void JobEvents::on_progress(ProgressReport const& report)
{
    send(DownloadProgressEvent::downloading(
        m_labels.download_id, m_labels.product_name, m_labels.tag, report.progress, size_text(report.size_bytes)));
}

void JobEvents::on_transfer(TransferStats const& stats)
{
    send(DownloadTransferEvent { m_labels.download_id, stats.received, stats.total, stats.bytes_per_second,
        stats.seconds_left, stats.stalled_seconds, stats.attempt, stats.attempts });
}

void JobEvents::on_unzipped(std::size_t entries_done, std::size_t entry_count)
{
    double const progress = unzipping_percentage(entries_done, entry_count);
    // Measured from the last value sent, not the last one seen, so small steps add up: after 10.0,
    // 10.5 is held back and 10.6 goes out.
    if (entries_done != entry_count && progress - m_last_unzipping <= 0.5)
        return;
    m_last_unzipping = progress;
    send(DownloadProgressEvent::unzipping(m_labels.download_id, m_labels.product_name, m_labels.tag, progress));
}

void JobEvents::on_repairing(double progress, std::uint64_t size_bytes)
{
    // The start value of -1 lets a first 0 through; a value below the last one sent is held back.
    if (progress < 100.0 && progress - m_last_repairing <= 0.5)
        return;
    m_last_repairing = progress;
    send(DownloadProgressEvent::repairing(
        m_labels.download_id, m_labels.product_name, m_labels.tag, progress, size_text(size_bytes)));
}

}
