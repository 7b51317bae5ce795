#include "lib/delivery/download_job.hpp"

#include "common/saturating.hpp"
#include "installer_context/installer_context.hpp"
#include "lib/delivery/adoption.hpp"
#include "lib/delivery/created_journal.hpp"
#include "lib/delivery/download_file.hpp"
#include "lib/delivery/finishing.hpp"
#include "lib/delivery/get_download_info.hpp"
#include "lib/delivery/http_client.hpp"
#include "lib/delivery/job_events.hpp"
#include "lib/delivery/partial_file.hpp"
#include "lib/delivery/remote_directory.hpp"
#include "lib/delivery/streamed_extraction.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "lib/installation/archive_listing.hpp"
#include "lib/installation/created_removal.hpp"
#include "lib/protocol/events.hpp"
#include "lib/zip/created_paths.hpp"
#include "lib/zip/entry_target.hpp"
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/machine_width.hpp"

#include <mutex>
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
        // Learning the archive's size and unpacked size, checking they fit,
        // and claiming the partial file (new, or the one a paused job left).
        Preparing,
        // Receiving the archive into the partial file with thinned progress
        // events and transfer reports; when the archive's directory was read
        // ahead, unpacking each entry as soon as its bytes are in the file.
        Downloading,
        // Unpacking what is left: the last entries of an archive unpacked as
        // it arrived, or the whole archive, read from the partial file, when
        // it could not be (no directory read ahead, or the file's own
        // directory differs from the one read ahead).
        Extracting,
        // Caching the cover, recording the product, then the 200 completion event.
        Finishing,
        Ended,
    };

    class Job final : public DownloadListener {
    public:
        Job(DownloadParams const& params, DeliveryEndpoints const& endpoints, InstallerContext& context,
            UnfinishedDownloads& unfinished, EventSink& events, HttpClient client, JobStop stop)
            : m_params(params)
            , m_endpoints(endpoints)
            , m_context(context)
            , m_unfinished(unfinished)
            , m_events(events)
            , m_client(std::move(client))
            , m_stop(std::move(stop))
            , m_resumed(unfinished.find(params.download_id))
        {
        }

        Result<void> run()
        {
            while (m_stage != JobStage::Ended) {
                if (m_stage != JobStage::Finishing && m_stop.stop_requested())
                    return stop();
                Result<void> step = run_stage();
                // A step cut short by the stop request fails with its own
                // text; the cancel or the pause is what the job reports.
                if (m_stage != JobStage::Finishing && m_stop.stop_requested())
                    return stop();
                if (!step) {
                    fail();
                    return step;
                }
                m_stage = next_stage(m_stage);
            }
            return {};
        }

        void on_archive(ArchiveIdentity const& identity) override
        {
            m_record.archive = identity;
            // Without the record a later start could not continue; the
            // download itself goes on either way.
            (void)m_unfinished.put(m_record);
        }
        void on_stored(std::uint64_t bytes_in_file) override
        {
            if (m_stream)
                m_stream->arrived(bytes_in_file);
        }
        // The bytes read so far are not the archive's any more.
        void before_restart() override
        {
            if (m_stream)
                m_stream->abandon();
        }
        void on_progress(ProgressReport const& report) override { m_job_events->on_progress(report); }
        void on_transfer(TransferStats const& stats) override { m_job_events->on_transfer(stats); }

    private:
        Result<void> stop()
        {
            end_stream(Undo::Yes);
            remove_created(m_params.install_dir, m_created.paths());
            m_view = {};
            m_stage = JobStage::Ended;
            if (m_stop.pause_requested()) {
                if (m_partial)
                    m_partial->flush();
                if (m_claimed)
                    m_unfinished.forget_unpacked(m_params.download_id);
                return Error { download_paused };
            }
            discard_download();
            return Error { download_cancelled };
        }

        // A failed job leaves what it unpacked (as a failed extraction
        // always did) but no partial file and no paused card behind; a
        // paused download that could not even start again (no network, no
        // room) stays paused, with its bytes.
        void fail()
        {
            // A download that failed leaves nothing unpacked, as before
            // unpacking began during the download.
            end_stream(m_stage == JobStage::Downloading ? Undo::Yes : Undo::No);
            m_view = {};
            if (m_claimed && (m_stage >= JobStage::Downloading || !m_resumed))
                discard_download();
            m_stage = JobStage::Ended;
        }

        // Only what this job (or a killed job of the same download) created,
        // and nothing another running job has claimed since.
        void remove_created(std::string const& install_dir, std::vector<std::filesystem::path> const& paths)
        {
            remove_created_paths(install_dir, paths, [&](std::filesystem::path const& path) {
                return m_context.claims().claimed_by_other(path, m_claim.get());
            });
        }

        // Every path this job creates goes into its journal as it is made.
        CreatedPaths::Observer journalled() const
        {
            return [this](std::filesystem::path const& path) { m_journal.record(path); };
        }

        enum class Undo { No, Yes };
        // Stops the extraction that ran beside the download, if any, and
        // removes what it created or adopts it as the job's.
        void end_stream(Undo undo)
        {
            if (!m_stream)
                return;
            m_stream->abandon();
            if (undo == Undo::Yes) {
                remove_created(m_params.install_dir, m_stream->created().paths());
                std::lock_guard lock(m_unzipped_mutex);
                m_unzipped.reset();
            } else {
                for (auto& path : m_stream->created().paths())
                    m_created.add(std::move(path));
            }
            m_stream.reset();
        }

        // Unzipping events begin once the download is done, so the bar keeps
        // its two phases; the entries unpacked meanwhile are told at once
        // then, one by one, so the page sees the events an extraction after
        // the download would have sent.
        void on_unzipped(std::size_t entries_done, std::size_t entry_count)
        {
            std::lock_guard lock(m_unzipped_mutex);
            if (m_unzipping_shown)
                m_job_events->on_unzipped(entries_done, entry_count);
            else
                m_unzipped = { entries_done, entry_count };
        }
        void show_unzipping()
        {
            std::lock_guard lock(m_unzipped_mutex);
            m_unzipping_shown = true;
            if (!m_unzipped)
                return;
            auto const [entries_done, entry_count] = *m_unzipped;
            for (std::size_t done = 1; done <= entries_done; ++done)
                m_job_events->on_unzipped(done, entry_count);
        }

        void discard_download()
        {
            if (m_partial)
                m_partial->remove();
            else if (m_resumed)
                PartialFile::discard(m_resumed->install_dir, m_resumed->archive_name);
            if (m_claimed || m_resumed)
                m_unfinished.remove(m_params.download_id);
        }

        TransferLimits limits() const { return { m_endpoints.transfers.stall_time, m_stop.token }; }

        static JobStage next_stage(JobStage stage)
        {
            switch (stage) {
            case JobStage::LookingUp:
                return JobStage::Preparing;
            case JobStage::Preparing:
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
            case JobStage::Preparing:
                return prepare();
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
            RecordLookup lookup
                = get_download_info(m_client, m_endpoints.delivery_service_url, m_params.product_code, limits());
            if (lookup.refusal)
                send_event(m_events, refusal_event(*lookup.refusal, m_params.download_id));
            if (!lookup.record)
                return lookup.record.error();
            m_info = std::move(lookup.record.value());
            m_job_events.emplace(m_events, ProgressLabels { m_params.download_id, m_info->product_name, m_info->tag });
            // Refused at once when a running job writes the same product folder.
            auto claim = TRY(m_context.claims().claim(
                std::filesystem::path(m_params.install_dir) / zip::without_zip(m_info->file_name),
                m_info->product_name));
            m_claim = std::move(claim);
            return {};
        }

        // The bytes a paused job left count only for the same archive in the
        // same folder; anything else starts over.
        bool continues_paused_download() const
        {
            return m_resumed && m_resumed->install_dir == m_params.install_dir
                && m_resumed->archive_name == m_info->file_name;
        }

        Result<void> prepare()
        {
            // A job of this download that was killed had no chance to undo
            // what it unpacked: it goes now, as a pause would have removed
            // it, so what this job unpacks again is all its own.
            if (m_resumed)
                remove_created(m_resumed->install_dir, m_unfinished.unpacked_by(*m_resumed));
            if (m_resumed && !continues_paused_download()) {
                PartialFile::discard(m_resumed->install_dir, m_resumed->archive_name);
                m_unfinished.remove(m_params.download_id);
                m_resumed.reset();
            }
            m_record = { m_params.download_id, m_params.product_code, m_info->product_name, m_info->tag,
                m_params.install_dir, m_info->file_name, m_resumed ? m_resumed->archive : ArchiveIdentity {} };
            // Recorded before the file exists, so no crash can leave a
            // partial file that no record names, and before the look at the
            // archive, so a second job into the same folder is refused at once.
            Result<bool> claimed = m_unfinished.claim(m_record);
            if (!claimed)
                return claimed.error();
            if (!*claimed)
                return Error { m_info->product_name + " is already being installed into this folder" };
            m_claimed = true;
            m_journal = TRY(m_unfinished.start_journal(m_record));

            auto look = TRY(look_at_archive(m_client, m_info->url, limits()));
            // The product folder is there already: only what differs is fetched.
            if (!m_resumed)
                m_adoption = Adoption::plan(m_params.install_dir, m_info->file_name, look);
            if (m_adoption)
                return check_room(m_params.install_dir, m_adoption->bytes_to_write());
            m_look = std::move(look);
            std::uint64_t on_disk = 0;
            if (m_resumed) {
                on_disk = PartialFile::size_on_disk(m_params.install_dir, m_info->file_name).value_or(0);
                // A changed archive starts over; its bytes on disk go.
                if (m_look->size && *m_look->size != m_resumed->archive.total)
                    on_disk = 0;
            }
            if (m_look->size) {
                std::uint64_t const archive_left = *m_look->size - std::min(*m_look->size, on_disk);
                std::uint64_t const content = m_look->entries ? unpacked_size(*m_look->entries) : 0;
                TRY(check_room(m_params.install_dir, saturating_add(archive_left, content)));
            }

            TRY(make_install_folder());
            Result<PartialFile> partial = m_resumed ? PartialFile::reopen(m_params.install_dir, m_info->file_name)
                                                    : PartialFile::create(m_params.install_dir, m_info->file_name);
            if (!partial && m_resumed) {
                // The partial file went missing: start the download afresh.
                m_resumed.reset();
                m_record.archive = {};
                partial = PartialFile::create(m_params.install_dir, m_info->file_name);
            }
            if (!partial)
                return partial.error();
            m_partial.emplace(std::move(partial.value()));
            return {};
        }

        // The install folder the user named may not exist yet; the folders
        // made for it are the job's, and go again on cancel.
        Result<void> make_install_folder()
        {
            std::vector<std::filesystem::path> missing;
            std::error_code error;
            for (std::filesystem::path at = m_params.install_dir;
                 !at.empty() && !std::filesystem::exists(std::filesystem::symlink_status(at, error));
                 at = at.parent_path()) {
                missing.push_back(at);
                if (at == at.parent_path())
                    break;
            }
            std::filesystem::create_directories(m_params.install_dir, error);
            for (auto folder = missing.rbegin(); folder != missing.rend(); ++folder)
                m_created.add(*folder);
            if (error)
                return Error { "Could not create the install folder " + m_params.install_dir + ": " + error.message() };
            return {};
        }

        Result<void> download()
        {
            if (m_adoption)
                return m_adoption->fetch(
                    m_client, m_info->url, *m_job_events, m_endpoints.transfers, m_stop.token, m_created);
            std::optional<ArchiveIdentity> resume;
            if (m_resumed && m_partial->size() > 0)
                resume = m_record.archive;
            TRY(start_stream(resume));
            TRY(download_file(m_client, m_info->url, *m_partial, resume, *this, m_endpoints.transfers, m_stop.token));
            // An archive of another length than the one looked at is not the
            // one whose directory the extraction followed.
            if (m_stream && m_partial->size() != *m_look->size)
                m_stream->abandon();
            // Not flushed: the file goes once unpacked, a crash of the app
            // leaves its bytes to the kernel all the same, and a power cut
            // leaves at most a shorter file, which a resume continues.
            return {};
        }

        // Unpacks beside the download when the look read the directory, and
        // the bytes a paused job left (unpacked again from the start) can
        // belong to the archive looked at.
        Result<void> start_stream(std::optional<ArchiveIdentity> const& resume)
        {
            if (!StreamedExtraction::suits(m_look->size, m_look->entries) || (resume && resume->total != *m_look->size))
                return {};
            m_stream = TRY(StreamedExtraction::start(
                *m_partial, *m_look->size, *m_look->entries, m_params.install_dir,
                [this](std::size_t entries_done, std::size_t entry_count) { on_unzipped(entries_done, entry_count); },
                m_stream_cores, m_stop.token, journalled()));
            return {};
        }

        Result<void> extract()
        {
            if (m_adoption) {
                m_listed = m_adoption->listing();
                m_product_folder = m_adoption->product_folder();
                m_unfinished.remove(m_params.download_id);
                m_claimed = false;
                return {};
            }
            auto view = TRY(m_partial->view());
            m_view = std::move(view);
            if (m_stream && !m_stream->abandoned()) {
                show_unzipping();
                Result<void> streamed = m_stream->finish();
                if (m_stream->follows_the_archive()) {
                    end_stream(Undo::No);
                    TRY(streamed);
                    return installed(std::filesystem::path(m_params.install_dir) / zip::without_zip(m_info->file_name));
                }
            }
            // What was unpacked from bytes that turned out not to be the
            // archive looked at goes; the finished file decides alone.
            end_stream(Undo::Yes);
            show_unzipping();
            auto folder = TRY(extract_zip(m_view.bytes(), m_params.install_dir, m_info->file_name,
                [&](std::size_t entries_done, std::size_t entry_count) { on_unzipped(entries_done, entry_count); },
                { m_stop.token, &m_created }));
            return installed(std::move(folder));
        }

        Result<void> installed(std::filesystem::path product_folder)
        {
            // An unreadable archive is the extraction's to report.
            if (auto listed = list_archive_entries(m_view.bytes(), m_params.install_dir, m_info->file_name))
                m_listed = std::move(listed.value());
            m_view = {};
            m_product_folder = std::move(product_folder);
            // The product is on disk: the archive and its record have done their part.
            m_partial->remove();
            m_unfinished.remove(m_params.download_id);
            m_claimed = false;
            return {};
        }

        Result<void> finish()
        {
            auto cover = TRY(copy_cover_image(m_context.app_folder(), m_product_folder, m_info->file_name));
            TRY(record_installation_list(m_context.app_folder(), m_info->product_key, m_params.product_code,
                m_product_folder, std::move(m_listed), m_created.paths()));
            TRY(save_product_metadata(m_context, m_product_folder, cover, *m_info));
            send_event(m_events, DoneAddingProductEvent::installed(m_params.download_id, m_info->product_name));
            return {};
        }

        DownloadParams const& m_params;
        DeliveryEndpoints const& m_endpoints;
        InstallerContext& m_context;
        UnfinishedDownloads& m_unfinished;
        EventSink& m_events;
        HttpClient m_client;
        JobStop m_stop;
        // The paused download this job continues, when its id is on record.
        std::optional<UnfinishedDownload> m_resumed;
        // What this job unpacks, for the next start should the process die
        // before the job ends.
        CreatedJournal m_journal;
        // What the extraction brought into existence, removed again on cancel.
        CreatedPaths m_created { journalled() };
        // This job's product folder, held from the look-up to the end.
        std::unique_ptr<FolderClaims::Claim> m_claim;
        // What the archive puts into the product folder, for its list.
        std::vector<ListedEntry> m_listed;
        JobStage m_stage { JobStage::LookingUp };
        std::optional<DownloadInfo> m_info;
        std::optional<JobEvents> m_job_events;
        UnfinishedDownload m_record;
        // This job's entry in the record of unfinished downloads is its own.
        bool m_claimed { false };
        std::optional<PartialFile> m_partial;
        // What the look at the archive learned before its body was asked for.
        std::optional<RemoteArchive> m_look;
        // Unzipping events held back while the download runs.
        std::mutex m_unzipped_mutex;
        std::optional<std::pair<std::size_t, std::size_t>> m_unzipped;
        bool m_unzipping_shown { false };
        // The cores of the extraction that runs beside the download.
        zip::CoreBudget m_stream_cores { zip::machine_width() };
        // The extraction that runs beside the download, until it ends; it
        // reports through the members above.
        std::unique_ptr<StreamedExtraction> m_stream;
        // Set when the product folder is already there and its files are adopted.
        std::optional<Adoption> m_adoption;
        FileView m_view;
        std::filesystem::path m_product_folder;
    };

}

Result<void> run_download_job(DownloadParams const& params, DeliveryEndpoints const& endpoints,
    InstallerContext& context, UnfinishedDownloads& unfinished, EventSink& events, JobStop stop)
{
    auto client = TRY(HttpClient::create());
    Job job(params, endpoints, context, unfinished, events, std::move(client), std::move(stop));
    return job.run();
}

}
