#include "lib/delivery/download_job.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/finishing.hpp"
#include "lib/delivery/get_download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/unzipping_progress.hpp"
#include "lib/event_sink.hpp"
#include "lib/installation/archive_listing.hpp"
#include "lib/installation/created_removal.hpp"
#include "lib/zip/created_paths.hpp"
#include "lib/zip/entry_target.hpp"
#include "lib/zip/extract_zip.hpp"

#include <optional>
#include <utility>

namespace orvane {

namespace {

    // A job moves forward through these stages and never back. Each stage is one
    // awaited step; the first failure ends the job with that step's text.
    enum class JobStage {
        // Asking the delivery service for the download record. Only this stage
        // may end in a 400 completion event (refused or failed status).
        LookingUp,
        // Streaming the archive into memory with thinned progress events.
        Downloading,
        // Unpacking the in-memory archive into the install folder.
        Extracting,
        // Caching the cover, recording the product, then the 200 completion event.
        Finishing,
        Ended,
    };

    class Job {
    public:
        Job(DownloadParams const& params, DeliveryEndpoints const& endpoints, InstallerContext& context,
            EventSink& events, HttpClient client, std::stop_token stop)
            : m_params(params)
            , m_endpoints(endpoints)
            , m_context(context)
            , m_events(events)
            , m_client(std::move(client))
            , m_stop(std::move(stop))
        {
        }

        Result<void> run()
        {
            while (m_stage != JobStage::Ended) {
                if (m_stage != JobStage::Finishing && m_stop.stop_requested())
                    return cancel();
                Result<void> step = run_stage();
                // A step cut short by the stop request fails with its own
                // text; the cancel is what the job reports.
                if (m_stage != JobStage::Finishing && m_stop.stop_requested())
                    return cancel();
                if (!step) {
                    m_stage = JobStage::Ended;
                    return step;
                }
                m_stage = next_stage(m_stage);
            }
            return {};
        }

    private:
        Result<void> cancel()
        {
            // Only what this job created, and nothing another running job
            // has claimed since.
            remove_created_paths(m_params.installDir, m_created.paths(), [&](std::filesystem::path const& path) {
                return m_context.claims().claimed_by_other(path, m_claim.get());
            });
            m_stage = JobStage::Ended;
            return Error { download_cancelled };
        }

        TransferLimits limits() const { return { m_endpoints.transfers.stall_time, m_stop }; }

        static JobStage next_stage(JobStage stage)
        {
            switch (stage) {
            case JobStage::LookingUp:
                return JobStage::Downloading;
            case JobStage::Downloading:
                return JobStage::Extracting;
            case JobStage::Extracting:
                return JobStage::Finishing;
            case JobStage::Finishing:
            case JobStage::Ended:
                break;
            }
            return JobStage::Ended;
        }

        Result<void> run_stage()
        {
            switch (m_stage) {
            case JobStage::LookingUp:
                return look_up();
            case JobStage::Downloading:
                return download();
            case JobStage::Extracting:
                return extract();
            case JobStage::Finishing:
                return finish();
            case JobStage::Ended:
                break;
            }
            return {};
        }

        Result<void> look_up()
        {
            Result<DownloadInfo> record = get_download_info(m_client, m_endpoints.delivery_service_url,
                m_params.productCode, m_params.downloadId, m_events, limits());
            if (!record)
                return record.error();
            m_record = std::move(record.value());
            // Refused at once when a running job writes the same product folder.
            auto claim = m_context.claims().claim(
                std::filesystem::path(m_params.installDir) / zip::without_zip(m_record->file_name),
                m_record->product_name);
            if (!claim)
                return claim.error();
            m_claim = std::move(claim.value());
            return {};
        }

        Result<void> download()
        {
            ProgressLabels const labels { m_params.downloadId, m_record->product_name, m_record->tag };
            Result<std::vector<std::uint8_t>> archive
                = download_file(m_client, m_record->url, labels, m_events, m_endpoints.transfers, m_stop);
            if (!archive)
                return archive.error();
            m_archive = std::move(archive.value());
            return {};
        }

        Result<void> extract()
        {
            // The archive buffer is handed over and freed by the extraction.
            ProgressLabels const labels { m_params.downloadId, m_record->product_name, m_record->tag };
            // An unreadable archive is the extraction's to report.
            if (auto listed = list_archive_entries(m_archive, m_params.installDir, m_record->file_name))
                m_listed = std::move(listed.value());
            Result<std::string> folder = extract_zip(std::move(m_archive), m_params.installDir, m_record->file_name,
                [&](std::size_t entries_done, std::size_t entry_count) {
                    send_unzipping_progress(m_events, labels, entries_done, entry_count);
                },
                { m_stop, &m_created });
            if (!folder)
                return folder.error();
            m_product_folder = std::move(folder.value());
            return {};
        }

        Result<void> finish()
        {
            Result<std::filesystem::path> cover
                = copy_cover_image(m_context.locator(), m_product_folder, m_record->file_name);
            if (!cover)
                return cover.error();
            Result<void> listed = record_installation_list(
                m_context.locator(), m_record->product_key, m_product_folder, std::move(m_listed), m_created.paths());
            if (!listed)
                return listed;
            Result<void> saved = save_product_metadata(m_context, m_product_folder, *cover, *m_record);
            if (!saved)
                return saved;
            m_events.emit("done_adding_product",
                { { "downloadId", m_params.downloadId }, { "message", "Downloaded " + m_record->product_name },
                    { "status", 200 } });
            return {};
        }

        DownloadParams const& m_params;
        DeliveryEndpoints const& m_endpoints;
        InstallerContext& m_context;
        EventSink& m_events;
        HttpClient m_client;
        std::stop_token m_stop;
        // What the extraction brought into existence, removed again on cancel.
        CreatedPaths m_created;
        // This job's product folder, held from the look-up to the end.
        std::unique_ptr<FolderClaims::Claim> m_claim;
        // What the archive puts into the product folder, for its list.
        std::vector<ListedEntry> m_listed;
        JobStage m_stage { JobStage::LookingUp };
        std::optional<DownloadInfo> m_record;
        std::vector<std::uint8_t> m_archive;
        std::filesystem::path m_product_folder;
    };

}

Result<void> run_download_job(DownloadParams const& params, DeliveryEndpoints const& endpoints,
    InstallerContext& context, EventSink& events, std::stop_token stop)
{
    Result<HttpClient> client = HttpClient::create();
    if (!client)
        return client.error();
    Job job(params, endpoints, context, events, std::move(client.value()), std::move(stop));
    return job.run();
}

}
