/*
 * Turns running byte counts into progress reports, remembering the last one sent so that small
 * steps stay silent.
 */
#include "lib/delivery/download_progress.hpp"

namespace orvane {

DownloadProgress::DownloadProgress(std::uint64_t announced_length)
    : m_total(announced_length)
{
}

std::optional<ProgressReport> DownloadProgress::on_received(std::uint64_t received)
{
    if (m_total == 0) {
        if (m_last_reported_bytes && received - *m_last_reported_bytes < unknown_length_step)
            return std::nullopt;
        m_last_reported_bytes = received;
        return ProgressReport { 0.0, received };
    }
    // With 1000 bytes announced, 5 received give 0.425 and no event, 6 give 0.51 and one, and all
    // 1000 give 85.
    double const percentage = static_cast<double>(received) / static_cast<double>(m_total) * 100.0 * 0.85;
    if (percentage - m_last_sent > 0.5) {
        m_last_sent = percentage;
        return ProgressReport { percentage, m_total };
    }
    return std::nullopt;
}

std::optional<ProgressReport> DownloadProgress::on_finished(std::uint64_t received)
{
    if (m_total != 0)
        return std::nullopt;
    return ProgressReport { 85.0, received };
}

}
