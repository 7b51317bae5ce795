#include "lib/delivery/download_file.hpp"

#include "lib/delivery/part_check.hpp"
#include "lib/delivery/partial_file.hpp"

#include <cmath>
#include <condition_variable>
#include <mutex>

namespace orvane {

namespace {

    using Clock = std::chrono::steady_clock;

    // The time constant of the speed's moving average.
    constexpr double speed_smoothing_seconds = 3.0;

    class ArchiveReader final : public ResponseReader {
    public:
        ArchiveReader(PartialFile& file, std::optional<ArchiveIdentity> const& resume, DownloadListener& listener,
            std::size_t attempts)
            : m_file(file)
            , m_listener(listener)
            , m_attempts(attempts)
        {
            if (resume)
                m_identity = *resume;
        }

        // What the next attempt asks for: the rest, when some of the body is
        // on disk and a validator can prove it is the same file; otherwise
        // the whole body again.
        Result<std::optional<RangeRequest>> next_request()
        {
            m_asked_from.reset();
            m_failure.reset();
            m_range_end.reset();
            if (m_file.size() > 0 && !m_identity.validator.empty()) {
                m_asked_from = m_file.size();
                return std::optional(RangeRequest::rest_from(m_file.size(), m_identity.validator));
            }
            TRY(restart_file());
            return std::optional<RangeRequest>();
        }

        void start_attempt(std::size_t attempt)
        {
            m_attempt = attempt;
            m_last_byte_at = Clock::now();
            // A further attempt is news at once; the first is told by the ticks.
            if (attempt > 1)
                send_stats(Clock::now());
        }

        void on_head(ResponseHead const& head) override
        {
            m_failure.reset();
            m_range_end.reset();
            if (head.status < 200 || head.status > 299) {
                m_failure = status_text(head.status, head.reason);
                return;
            }
            if (head.status == 206) {
                accept_part(head);
                return;
            }
            // A whole body: the first answer, or a server that starts over
            // because it cannot or will not send the rest (the archive may
            // have changed). The bar may go back then, honestly.
            if (m_file.size() > 0) {
                if (auto emptied = restart_file(); !emptied) {
                    m_failure = emptied.error().message;
                    return;
                }
            }
            // A weak entity tag may not guard a range; the date is the fallback.
            m_identity = { head.announced_length.value_or(0),
                !head.etag.empty() && !head.etag.starts_with("W/") ? head.etag : head.last_modified };
            m_progress = DownloadProgress(m_identity.total);
            m_listener.on_archive(m_identity);
        }

        Result<void> on_body(std::span<char const> bytes) override
        {
            if (m_failure)
                return Error { *m_failure };
            std::uint64_t const end = m_range_end ? *m_range_end : m_identity.total;
            if (end != 0 && bytes.size() > end - m_file.size()) {
                m_failure = longer_than_announced;
                return Error { *m_failure };
            }
            if (Result<void> stored = m_file.append(bytes); !stored) {
                m_failure = stored.error().message;
                return stored;
            }
            m_listener.on_stored(m_file.size());
            m_last_byte_at = Clock::now();
            if (auto report = m_progress.on_received(m_file.size()))
                m_listener.on_progress(*report);
            return {};
        }

        void on_tick() override
        {
            auto const now = Clock::now();
            if (now - m_last_stats_at >= std::chrono::seconds(1))
                send_stats(now);
        }

        // Why the answer was not taken, or could not be stored: asking
        // again would not mend either.
        std::optional<std::string> const& failure() const { return m_failure; }

        bool complete() const { return m_identity.total != 0 && m_file.size() == m_identity.total; }
        bool length_known() const { return m_identity.total != 0; }
        std::uint64_t received() const { return m_file.size(); }

        void finish()
        {
            if (auto report = m_progress.on_finished(m_file.size()))
                m_listener.on_progress(*report);
        }

    private:
        Result<void> restart_file()
        {
            if (m_file.size() > 0)
                m_listener.before_restart();
            return m_file.restart();
        }

        // A 206 is the rest of the same archive only when asked for, from
        // exactly the bytes on disk, within the total first announced.
        void accept_part(ResponseHead const& head)
        {
            auto const range = m_asked_from ? asked_part(head, *m_asked_from,
                                   m_identity.total == 0 ? std::nullopt : std::optional(m_identity.total))
                                            : std::nullopt;
            if (!range) {
                m_failure = unasked_range;
                return;
            }
            m_range_end = range->last + 1;
            if (m_identity.total == 0 && range->total) {
                m_identity.total = *range->total;
                m_progress = DownloadProgress(m_identity.total);
            }
        }

        void send_stats(Clock::time_point now)
        {
            double const elapsed = std::chrono::duration<double>(now - m_last_stats_at).count();
            std::uint64_t const received = m_file.size();
            if (m_speed_started && elapsed > 0.0) {
                double const sample = static_cast<double>(received - std::min(received, m_last_stats_bytes)) / elapsed;
                double const weight = 1.0 - std::exp(-elapsed / speed_smoothing_seconds);
                // The first measured second sets the pace; averaging it up
                // from zero would promise minutes for a download of seconds.
                m_speed = m_speed_seeded ? m_speed + weight * (sample - m_speed) : sample;
                m_speed_seeded = m_speed_seeded || sample > 0.0;
            }
            m_speed_started = true;
            m_last_stats_at = now;
            m_last_stats_bytes = received;

            TransferStats stats;
            stats.received = received;
            stats.total = m_identity.total;
            stats.bytes_per_second = m_speed;
            if (m_identity.total > received && m_speed >= 1.0)
                stats.seconds_left = static_cast<double>(m_identity.total - received) / m_speed;
            auto const silent = std::chrono::duration_cast<std::chrono::seconds>(now - m_last_byte_at).count();
            stats.stalled_seconds = silent >= 2 ? static_cast<std::uint64_t>(silent) : 0;
            stats.attempt = m_attempt;
            stats.attempts = m_attempts;
            m_listener.on_transfer(stats);
        }

        PartialFile& m_file;
        DownloadListener& m_listener;
        ArchiveIdentity m_identity;
        DownloadProgress m_progress { 0 };
        std::optional<std::uint64_t> m_asked_from;
        // Where the accepted 206 ends (one past its last byte).
        std::optional<std::uint64_t> m_range_end;
        std::optional<std::string> m_failure;
        std::size_t m_attempt { 1 };
        std::size_t m_attempts;
        Clock::time_point m_last_byte_at { Clock::now() };
        Clock::time_point m_last_stats_at { Clock::now() };
        std::uint64_t m_last_stats_bytes { 0 };
        double m_speed { 0.0 };
        bool m_speed_started { false };
        bool m_speed_seeded { false };
    };

    // False when `stop` was requested during the pause.
    bool pause(std::chrono::milliseconds length, std::stop_token const& stop)
    {
        std::mutex mutex;
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        woken.wait_for(lock, stop, length, [] { return false; });
        return !stop.stop_requested();
    }

}

std::string status_text(long status, std::string const& reason)
{
    std::string text = "The archive address answered " + std::to_string(status);
    if (!reason.empty())
        text += " " + reason;
    return text;
}

Result<void> download_file(HttpClient& client, std::string const& url, PartialFile& file,
    std::optional<ArchiveIdentity> const& resume, DownloadListener& listener, TransferPolicy const& policy,
    std::stop_token stop)
{
    std::size_t const attempts = policy.resume_pauses.size() + 1;
    ArchiveReader reader(file, resume, listener, attempts);
    // The bytes on disk may already be the whole archive (paused while unpacking).
    if (reader.complete())
        return {};
    TransferLimits const limits { policy.stall_time, stop };
    std::optional<std::string> interrupted;
    std::size_t failures = 0;
    // The most the file ever held: a server that keeps starting over makes
    // no progress, however many bytes it sends.
    std::uint64_t furthest = reader.received();
    for (std::size_t attempt = 1;;) {
        auto request = TRY(reader.next_request());
        reader.start_attempt(attempt);
        TransferOutcome const outcome = client.get(url, reader, limits, request);
        if (outcome.failure == TransferOutcome::Failure::Cancelled)
            return Error { outcome.description };
        if (reader.failure())
            return Error { *reader.failure() };
        bool const progressed = reader.received() > furthest;
        furthest = std::max(furthest, reader.received());
        switch (outcome.failure) {
        case TransferOutcome::Failure::None:
            if (reader.complete() || !reader.length_known()) {
                reader.finish();
                return {};
            }
            // A short 206 (a server that sends the rest in parts): ask for
            // the next part at once.
            interrupted = "Chunk read error: the archive ended early";
            if (progressed)
                continue;
            break;
        case TransferOutcome::Failure::BeforeBody:
            // The first request reaching no server is not a dropped transfer.
            if (!interrupted)
                return Error { outcome.description };
            interrupted = outcome.description;
            break;
        case TransferOutcome::Failure::DuringBody:
            interrupted = "Chunk read error: " + outcome.description;
            break;
        case TransferOutcome::Failure::Stalled:
            interrupted = outcome.description;
            break;
        case TransferOutcome::Failure::Cancelled:
            break;
        }
        if (failures >= policy.resume_pauses.size())
            return Error { *interrupted };
        if (!pause(policy.resume_pauses[failures], stop))
            return Error { transfer_cancelled };
        ++failures;
        ++attempt;
    }
}

}
