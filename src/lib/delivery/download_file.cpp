#include "lib/delivery/download_file.hpp"

#include "lib/delivery/archive_buffer.hpp"
#include "lib/delivery/download_progress.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/size_text.hpp"
#include "lib/event_sink.hpp"

namespace orvane {

namespace {

    class ArchiveReader final : public ResponseReader {
    public:
        ArchiveReader(ProgressLabels const& labels, EventSink& events)
            : m_labels(labels)
            , m_events(events)
        {
        }

        void on_head(std::optional<std::uint64_t> announced_length) override
        {
            std::uint64_t const total = announced_length.value_or(0);
            m_progress = DownloadProgress(total);
            m_received = 0;
            m_archive.prepare(total);
        }

        Result<void> on_body(std::span<char const> bytes) override
        {
            if (Result<void> stored = m_archive.append(bytes); !stored)
                return stored;
            m_received += bytes.size();
            if (auto report = m_progress.on_received(m_received))
                send(*report);
            return {};
        }

        std::vector<std::uint8_t> finish()
        {
            if (auto report = m_progress.on_finished(m_received))
                send(*report);
            return m_archive.take();
        }

    private:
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
        std::uint64_t m_received { 0 };
        ArchiveBuffer m_archive;
    };

}

Result<std::vector<std::uint8_t>> download_file(
    HttpClient& client, std::string const& url, ProgressLabels const& labels, EventSink& events)
{
    ArchiveReader reader(labels, events);
    TransferOutcome const outcome = client.get(url, reader);
    switch (outcome.failure) {
    case TransferOutcome::Failure::BeforeBody:
        return Error { outcome.description };
    case TransferOutcome::Failure::DuringBody:
        return Error { "Chunk read error: " + outcome.description };
    case TransferOutcome::Failure::None:
        break;
    }
    return reader.finish();
}

}
