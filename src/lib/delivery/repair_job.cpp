/*
 * Repairs one installed product: its files are checked against the installation list kept for it,
 * and new copies of the damaged ones are fetched from the archive. repair() runs the steps in
 * order, and the later ones rely on the product and list that find_product() stores in the
 * members. Progress goes through one JobEvents, created once the product's labels are known. A
 * failure at any step ends repair() and reaches run(), which swaps in the cancellation text when a
 * stop was requested.
 */
#include "lib/delivery/repair_job.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/delivery/entry_fetch.hpp"
#include "lib/delivery/get_download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/job_events.hpp"
#include "lib/delivery/remote_directory.hpp"
#include "lib/event_sink.hpp"
#include "lib/installation/count_text.hpp"
#include "lib/installation/folder_handles.hpp"
#include "lib/installation/installation_lists.hpp"
#include "lib/installation/verify_files.hpp"
#include "lib/protocol/events.hpp"

#include <filesystem>
#include <optional>
#include <unordered_map>

namespace orvane {

namespace {

    // The scratch files of a repair are named apart from a download's
    // partial file of the same archive, which a paused download may keep.
    std::string scratch_name(std::string const& file_name) { return file_name + ".repair"; }

    class RepairJob final : public DownloadListener {
    public:
        RepairJob(RepairParams const& params, DeliveryEndpoints const& endpoints, InstallerContext& context,
            EventSink& events, JobStop stop)
            : m_params(params)
            , m_endpoints(endpoints)
            , m_context(context)
            , m_events(events)
            , m_stop(std::move(stop))
        {
        }

        Result<void> run()
        {
            Result<void> repaired = repair();
            // A step cut short by the stop request fails with its own text.
            if (!repaired && m_stop.stop_requested())
                return Error { repair_cancelled };
            return repaired;
        }

        // The fallback's full download takes the bar to 85, as a fetch of
        // the entries alone would.
        void on_progress(ProgressReport const& report) override
        {
            // m_job_events is set by now: this listener is handed out only in the fetch, after
            // repair() has created it.
            m_job_events->on_repairing(report.progress, report.size_bytes);
        }
        void on_transfer(TransferStats const& stats) override { m_job_events->on_transfer(stats); }

    private:
        Result<void> repair()
        {
            TRY(find_product());
            // Kept in a local so that it lasts until repair() returns, over the check, the fetch
            // and the writing of the list.
            auto claim = TRY(m_context.claims().claim(
                m_product.install_path, m_product.product_name, FolderClaims::Activity::repairing));
            m_job_events.emplace(
                m_events, ProgressLabels { m_params.download_id, m_product.product_name, m_product.tag });
            m_job_events->on_repairing(0.0, 0);

            // Stays open past the check, because the fetch is given this handle together with the
            // path.
            auto root = open_folder_no_follow(m_product.install_path);
            if (!root)
                return Error { "Could not open the folder of " + m_product.product_name + " (" + m_product.install_path
                    + "): " + root.error().message };
            VerifyReport const report = verify_files(m_product.install_path, m_list);
            // With nothing damaged the job ends here, before any request is made and with the list
            // left as it was.
            if (report.damaged.empty()) {
                complete("All " + count_of(report.files, "file") + " of " + m_product.product_name
                    + " are intact: nothing to repair");
                return {};
            }
            std::vector<std::string> damaged;
            for (auto const& file : report.damaged)
                damaged.push_back(file.path);

            HttpClient client = TRY(HttpClient::create());
            RecordLookup lookup
                = get_download_info(client, m_endpoints.delivery_service_url, m_list.product_code, limits());
            // A refusal is sent to the page before the record is unwrapped, because a failed
            // record leaves repair() on the next statement.
            if (lookup.refusal)
                send_event(m_events, refusal_event(*lookup.refusal, m_params.download_id));
            DownloadInfo const info = TRY(std::move(lookup.record));
            // The code was stored at installation and is looked up afresh now. If it leads to
            // another product, that product's files must not be written into this folder.
            if (info.product_key != m_params.product_key)
                return Error { "The product code of " + m_product.product_name + " now names another product" };

            // A directory that could not be read is no error here: look then goes on to the fetch
            // without entries.
            RemoteArchive look = TRY(look_at_archive(client, info.url, limits()));
            // Progress arrives by two ways, the lambda for fetched entries and this object as the
            // listener of a full download. Both end in on_repairing(), so they share one bar and
            // one thinning.
            std::vector<EntryToFetch> written = TRY(fetch_files(client, { info.url, info.file_name, look }, damaged,
                { root->get(), m_product.install_path }, scratch(info),
                { [&](FetchProgress const& progress) {
                     m_job_events->on_repairing(progress.percentage(), progress.bytes_total);
                 },
                    *this },
                m_endpoints.transfers, m_stop.token));
            // The list is written before success is announced, so a failed write is reported as a
            // failed repair and the bar never reaches 100.
            TRY(record(written));
            complete("Repaired " + count_of(written.size(), "file") + " of " + m_product.product_name);
            return {};
        }

        Result<void> find_product()
        {
            TRY(m_context.with_library([&](RuntimeSetting& setting) -> Result<void> {
                auto const record = setting.product_library.find(m_params.product_key);
                if (record == setting.product_library.end())
                    return Error { "This product is not in the library" };
                // Copied, so the rest of the job works without going back to the library.
                m_product = record->second;
                return {};
            }));
            // TRY passes on a failed read, while an empty result means that no list was kept.
            auto list = TRY(read_installation_list(m_context.app_folder(), m_params.product_key));
            if (!list)
                return Error { m_product.product_name
                    + " was installed before the app kept a list of its files: there is nothing to repair it from" };
            m_list = std::move(*list);
            // repair() looks the download up by this code, so a list without one ends the job
            // before the folder is claimed.
            if (m_list.product_code.empty())
                return Error { m_product.product_name
                    + " was installed before the app kept its product code: install it again to repair it" };
            return {};
        }

        // The list holds what the archive says of each file written now.
        Result<void> record(std::vector<EntryToFetch> const& written)
        {
            // The pointers lead into written, which outlives the map.
            std::unordered_map<std::string, zip::ZipEntry const*> by_path;
            for (auto const& file : written)
                by_path.emplace(file.path, &file.entry);
            // Entries that were not written keep their old size and checksum, and a written path
            // the list does not hold is not added.
            for (auto& entry : m_list.entries) {
                if (auto const found = by_path.find(entry.path); found != by_path.end()) {
                    entry.size = found->second->uncompressed_size;
                    entry.crc32 = found->second->crc;
                }
            }
            return write_installation_list(m_context.app_folder(), m_list);
        }

        void complete(std::string const& message)
        {
            // Exactly 100 passes the thinning whatever was sent last, so the bar is full before
            // the closing event goes out.
            m_job_events->on_repairing(100.0, 0);
            send_event(m_events, DoneAddingProductEvent::repaired(m_params.download_id, message));
        }

        FetchScratch scratch(DownloadInfo const& info) const
        {
            // For a product in /apps/demo and an archive demo.zip, the scratch folder is /apps and
            // the name demo.zip.repair, outside the folder being repaired.
            return { std::filesystem::path(m_product.install_path).parent_path().string(),
                scratch_name(info.file_name) };
        }

        // Used for the lookup and the look at the archive, so a stop request reaches both; the
        // fetch gets the transfer settings and the token directly.
        TransferLimits limits() const { return { m_endpoints.transfers.stall_time, m_stop.token }; }

        // Borrowed from the caller of run_repair_job(), which stays in that call until run() has
        // returned.
        RepairParams const& m_params;
        DeliveryEndpoints const& m_endpoints;
        InstallerContext& m_context;
        EventSink& m_events;
        JobStop m_stop;
        InstalledProduct m_product;
        InstallationList m_list;
        // Empty until repair() has found the product and claimed its folder; the callbacks
        // dereference it without a check.
        std::optional<JobEvents> m_job_events;
    };

}

Result<void> run_repair_job(RepairParams const& params, DeliveryEndpoints const& endpoints, InstallerContext& context,
    EventSink& events, JobStop stop)
{
    RepairJob job(params, endpoints, context, events, std::move(stop));
    return job.run();
}

}
