/*
 * Runs the entry walk on a thread of its own over a view of a file that is still growing. The
 * download's byte counts go through `arrived` into m_arriving, which the walk's gate consults. A
 * stop from the job, from `abandon` or from the destructor goes through m_stop. The walk leaves
 * its result in m_outcome, which is read only after the thread is joined.
 */
#include "lib/delivery/streamed_extraction.hpp"

#include "lib/zip/entry_walk.hpp"

namespace orvane {

bool StreamedExtraction::suits(
    std::optional<std::uint64_t> const& size, std::optional<std::vector<zip::ZipEntry>> const& entries)
{
    return size && *size > 0 && entries && zip::in_arrival_order(*entries);
}

Result<std::unique_ptr<StreamedExtraction>> StreamedExtraction::start(PartialFile const& file, std::uint64_t total,
    std::vector<zip::ZipEntry> entries, std::string install_dir, ExtractionProgress progress, zip::CoreBudget& cores,
    std::stop_token job_stop, CreatedPaths::Observer on_created)
{
    FileView view = TRY(file.view(total));
    std::unique_ptr<StreamedExtraction> extraction(new StreamedExtraction(std::move(view), total, std::move(entries),
        std::move(install_dir), std::move(progress), cores, std::move(job_stop), std::move(on_created)));
    // Bytes kept from an earlier run count at once, capped at the view's length: 120 on disk with
    // a total of 100 reports 100.
    extraction->arrived(std::min(file.size(), total));
    return extraction;
}

StreamedExtraction::StreamedExtraction(FileView view, std::uint64_t total, std::vector<zip::ZipEntry> entries,
    std::string install_dir, ExtractionProgress progress, zip::CoreBudget& cores, std::stop_token job_stop,
    CreatedPaths::Observer on_created)
    : m_view(std::move(view))
    , m_archive(zip::ZipArchive::with_directory(m_view.bytes(), std::move(entries)))
    , m_arriving(total)
    , m_install_dir(std::move(install_dir))
    , m_progress(std::move(progress))
    , m_cores(cores)
    , m_created(std::move(on_created))
    , m_job_stop(std::move(job_stop), std::function<void()>([this] { m_stop.request_stop(); }))
{
    // Started in the body, once the members the walk uses are built. A job stop requested earlier
    // has already reached m_stop, because std::stop_callback then runs its function inside its
    // constructor.
    m_thread = std::thread([this] {
        std::stop_token const stop = m_stop.get_token();
        m_outcome = zip::walk_entries(m_archive, m_install_dir, m_progress, { stop, &m_created }, m_cores,
            zip::arrival_gate(m_archive, m_arriving, stop));
    });
}

StreamedExtraction::~StreamedExtraction() { stop_and_wait(); }

void StreamedExtraction::stop_and_wait()
{
    m_stop.request_stop();
    m_arriving.broken_off();
    // The walk reads m_view and m_archive, so it must be over before the members are destroyed.
    if (m_thread.joinable())
        m_thread.join();
}

void StreamedExtraction::arrived(std::uint64_t bytes) { m_arriving.arrived(bytes); }

void StreamedExtraction::abandon()
{
    // Makes `finish` report a stop even if the walk had already ended well.
    m_abandoned = true;
    stop_and_wait();
}

Result<void> StreamedExtraction::finish()
{
    if (m_thread.joinable())
        m_thread.join();
    if (m_abandoned || !m_outcome)
        return Error { extraction_stopped };
    return *m_outcome;
}

bool StreamedExtraction::follows_the_archive() const
{
    // Parses the directory afresh from the finished bytes; a file that does not open as an archive
    // counts as not followed.
    auto const whole = zip::ZipArchive::open(m_view.bytes());
    return whole && whole->entries() == m_archive.entries();
}

}
