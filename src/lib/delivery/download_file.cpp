#include "lib/delivery/download_file.hpp"

#include "lib/delivery/download_progress.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/size_text.hpp"
#include "lib/event_sink.hpp"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

namespace orvane {

namespace {

    // No single archive gets more memory up front than half of the machine's: a
    // length that lies high costs at most that much address space, and the
    // buffer still grows if the body really is that large.
    std::uint64_t reserve_cap()
    {
        long const pages = sysconf(_SC_PHYS_PAGES);
        long const page_size = sysconf(_SC_PAGESIZE);
        if (pages <= 0 || page_size <= 0)
            return std::uint64_t { 1 } << 30;
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size) / 2;
    }

    // Filling a gigabyte of fresh 4 KiB pages costs a page fault every 4 KiB and
    // thrashes the TLB during the copy; asking for huge pages over the reserved
    // buffer cuts the faults about 500-fold. Only advice: where the kernel has no
    // huge pages to give, nothing changes.
    void advise_huge_pages(std::vector<std::uint8_t>& buffer)
    {
        constexpr std::uintptr_t huge_page = 2 * 1024 * 1024;
        auto const start = reinterpret_cast<std::uintptr_t>(buffer.data());
        std::uintptr_t const first = (start + huge_page - 1) & ~(huge_page - 1);
        std::uintptr_t const last = (start + buffer.capacity()) & ~(huge_page - 1);
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }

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
            m_archive.clear();
            // Sized once from the announced length, the buffer never reallocates
            // while it fills, so the peak stays near one archive instead of two.
            try {
                m_archive.reserve(static_cast<std::size_t>(std::min(total, reserve_cap())));
                advise_huge_pages(m_archive);
            } catch (std::bad_alloc const&) {
                m_archive.shrink_to_fit();
            }
        }

        Result<void> on_body(std::span<char const> bytes) override
        {
            try {
                auto const* first = reinterpret_cast<std::uint8_t const*>(bytes.data());
                m_archive.insert(m_archive.end(), first, first + bytes.size());
            } catch (std::bad_alloc const&) {
                return Error { "Out of memory" };
            }
            m_received += bytes.size();
            if (auto report = m_progress.on_received(m_received))
                send(*report);
            return {};
        }

        std::vector<std::uint8_t> finish()
        {
            if (auto report = m_progress.on_finished(m_received))
                send(*report);
            return std::move(m_archive);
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
        std::vector<std::uint8_t> m_archive;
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
