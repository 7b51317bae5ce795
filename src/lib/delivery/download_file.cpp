#include "lib/delivery/download_file.hpp"

#include "lib/delivery/archive_buffer.hpp"
#include "lib/delivery/download_progress.hpp"
#include "lib/delivery/size_text.hpp"
#include "lib/event_sink.hpp"

#include <charconv>
#include <condition_variable>
#include <mutex>

namespace orvane {

namespace {

    // The first byte position a Content-Range of "bytes first-last/total"
    // names, and its total when the server knows it.
    struct ContentRange {
        std::uint64_t first { 0 };
        std::optional<std::uint64_t> total;
    };

    std::optional<std::uint64_t> number(std::string_view text)
    {
        std::uint64_t value = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || error != std::errc {} || end != text.data() + text.size())
            return std::nullopt;
        return value;
    }

    std::optional<ContentRange> parse_content_range(std::string_view text)
    {
        if (!text.starts_with("bytes "))
            return std::nullopt;
        text.remove_prefix(6);
        std::size_t const dash = text.find('-');
        std::size_t const slash = text.find('/');
        if (dash == std::string_view::npos || slash == std::string_view::npos || dash > slash)
            return std::nullopt;
        std::optional<std::uint64_t> const first = number(text.substr(0, dash));
        if (!first)
            return std::nullopt;
        ContentRange range { *first, std::nullopt };
        if (std::string_view const total = text.substr(slash + 1); total != "*") {
            range.total = number(total);
            if (!range.total)
                return std::nullopt;
        }
        return range;
    }

    class ArchiveReader final : public ResponseReader {
    public:
        ArchiveReader(ProgressLabels const& labels, EventSink& events)
            : m_labels(labels)
            , m_events(events)
        {
        }

        void on_head(ResponseHead const& head) override
        {
            m_refused = false;
            if (m_resuming) {
                if (head.status == 206 && continues_here(head.content_range))
                    return;
                if (head.status != 200) {
                    m_refused = true;
                    return;
                }
            }
            // A whole body: the first answer, or a server that starts over
            // because it cannot or will not send the rest. The bar may go back
            // then, honestly.
            m_total = head.announced_length.value_or(0);
            m_progress = DownloadProgress(m_total);
            m_received = 0;
            m_archive.prepare(m_total);
            // A weak entity tag may not guard a range; the date is the fallback.
            m_validator = !head.etag.empty() && !head.etag.starts_with("W/") ? head.etag : head.last_modified;
        }

        Result<void> on_body(std::span<char const> bytes) override
        {
            if (m_refused)
                return Error { "the server did not continue the download" };
            if (Result<void> stored = m_archive.append(bytes); !stored) {
                m_failed = true;
                return stored;
            }
            m_received += bytes.size();
            if (auto report = m_progress.on_received(m_received))
                send(*report);
            return {};
        }

        // What the next attempt asks for: the rest, when some of the body
        // has arrived and a validator can prove it is the same file;
        // otherwise the whole body again.
        std::optional<RangeRequest> next_request()
        {
            m_resuming = m_received > 0 && !m_validator.empty();
            if (!m_resuming)
                return std::nullopt;
            return RangeRequest { m_received, m_validator };
        }

        // The answer to a resume was neither the rest nor the whole body.
        bool refused() const { return m_refused; }
        // Storing the bytes failed; asking again would not help.
        bool failed() const { return m_failed; }

        std::vector<std::uint8_t> finish()
        {
            if (auto report = m_progress.on_finished(m_received))
                send(*report);
            return m_archive.take();
        }

    private:
        bool continues_here(std::string const& content_range) const
        {
            std::optional<ContentRange> const range = parse_content_range(content_range);
            return range && range->first == m_received && (m_total == 0 || !range->total || *range->total == m_total);
        }

        void send(ProgressReport const& report)
        {
            m_events.emit("download-progress",
                { { "id", m_labels.download_id }, { "product_name", m_labels.product_name },
                    { "progress", report.progress }, { "tag", m_labels.tag }, { "size", size_text(report.size_bytes) },
                    { "status", 200 }, { "statusMessage", "Downloading..." } });
        }

        ProgressLabels const& m_labels;
        EventSink& m_events;
        DownloadProgress m_progress { 0 };
        std::uint64_t m_total { 0 };
        std::uint64_t m_received { 0 };
        ArchiveBuffer m_archive;
        std::string m_validator;
        bool m_resuming { false };
        bool m_refused { false };
        bool m_failed { false };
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

Result<std::vector<std::uint8_t>> download_file(HttpClient& client, std::string const& url,
    ProgressLabels const& labels, EventSink& events, TransferPolicy const& policy, std::stop_token stop)
{
    ArchiveReader reader(labels, events);
    TransferLimits const limits { policy.stall_time, stop };
    std::optional<std::string> interrupted;
    for (std::size_t attempt = 0;; ++attempt) {
        TransferOutcome const outcome = client.get(url, reader, limits, reader.next_request());
        if (outcome.failure == TransferOutcome::Failure::Cancelled)
            return Error { outcome.description };
        if (reader.refused())
            return Error { *interrupted };
        switch (outcome.failure) {
        case TransferOutcome::Failure::None:
            return reader.finish();
        case TransferOutcome::Failure::BeforeBody:
            // The first request reaching no server is not a dropped transfer.
            if (!interrupted)
                return Error { outcome.description };
            interrupted = outcome.description;
            break;
        case TransferOutcome::Failure::DuringBody:
            if (reader.failed())
                return Error { "Chunk read error: " + outcome.description };
            interrupted = "Chunk read error: " + outcome.description;
            break;
        case TransferOutcome::Failure::Stalled:
            interrupted = outcome.description;
            break;
        case TransferOutcome::Failure::Cancelled:
            break;
        }
        if (attempt >= policy.resume_pauses.size())
            return Error { *interrupted };
        if (!pause(policy.resume_pauses[attempt], stop))
            return Error { transfer_cancelled };
    }
}

}
