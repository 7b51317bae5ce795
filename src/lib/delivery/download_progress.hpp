#pragma once

#include <cstdint>
#include <optional>

namespace orvane {

// What one download-phase event shows: the bar position and the byte count
// behind its size text.
struct ProgressReport {
    double progress { 0.0 };
    std::uint64_t size_bytes { 0 };

    bool operator==(ProgressReport const&) const = default;
};

// Decides which download-phase events go out. With an announced length the
// bar is received / total * 100 * 0.85 and an event goes out only when that
// rose by strictly more than 0.5 over the last value sent, so a download sends
// at most about 170 events whatever its size. Without an announced length
// there is no fraction to show: the bar stays at 0 while the size text follows
// the bytes received (one event per further MiB), and the end of the body
// moves the bar to 85 so the page never sees a null or infinite percentage.
// Not thread-safe: one per download.
class DownloadProgress {
public:
    static constexpr std::uint64_t unknown_length_step = 1024 * 1024;

    // `announced_length` 0 means the response named no length.
    explicit DownloadProgress(std::uint64_t announced_length);

    std::optional<ProgressReport> on_received(std::uint64_t received);
    // The last event of the phase, if one is due once the body has ended.
    std::optional<ProgressReport> on_finished(std::uint64_t received);

private:
    std::uint64_t m_total;
    double m_last_sent { 0.0 };
    std::optional<std::uint64_t> m_last_reported_bytes;
};

}
