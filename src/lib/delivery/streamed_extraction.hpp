#pragma once

#include "common/result.hpp"
#include "lib/delivery/partial_file.hpp"
#include "lib/zip/arriving_bytes.hpp"
#include "lib/zip/core_budget.hpp"
#include "lib/zip/created_paths.hpp"
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/zip_archive.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// Unpacks an archive while it is being downloaded into its partial file:
// each entry is written, on the extraction's own threads, as soon as its
// local header and data are in the file. It follows the directory read from
// the archive's tail before the body was asked for, with the reader's rules
// of a whole archive (names kept inside the install folder, sizes and CRC-32
// checked, entries that share bytes refused), and records what it creates
// in `created()`.
//
// The directory read ahead is a server's word: once the download is complete,
// `follows_the_archive` compares it with the one the file itself holds, and
// when they differ the job undoes this extraction and unpacks the finished
// file instead.
//
// Thread affinity: `arrived` and `abandon` on the download's thread, the
// rest on the job's thread; the progress callback runs on the extraction's
// thread.
class StreamedExtraction {
public:
    // Whether an archive can be unpacked as it arrives: its size is known
    // and its directory was read ahead, in arrival order.
    static bool suits(
        std::optional<std::uint64_t> const& size, std::optional<std::vector<zip::ZipEntry>> const& entries);

    // Starts unpacking into `install_dir` from a view of the `total` bytes
    // `file` will hold; the bytes already in it count as arrived. `cores`,
    // which must outlive the extraction, are the ones it keeps busy;
    // `on_created` is told of each path `created()` gains.
    static Result<std::unique_ptr<StreamedExtraction>> start(PartialFile const& file, std::uint64_t total,
        std::vector<zip::ZipEntry> entries, std::string install_dir, ExtractionProgress progress,
        zip::CoreBudget& cores, std::stop_token job_stop, CreatedPaths::Observer on_created = {});

    // Stops the extraction and waits for its threads.
    ~StreamedExtraction();
    StreamedExtraction(StreamedExtraction const&) = delete;
    StreamedExtraction& operator=(StreamedExtraction const&) = delete;

    // The file now holds `bytes` bytes.
    void arrived(std::uint64_t bytes);
    // The bytes read so far may go (the body starts over) or the rest will
    // not come: stops the extraction and waits until nothing reads the file.
    void abandon();
    bool abandoned() const { return m_abandoned; }

    // The download is complete: waits for the last entries and returns the
    // first failure in archive order.
    Result<void> finish();
    // Whether the finished file's own directory is the one followed.
    bool follows_the_archive() const;

    CreatedPaths const& created() const { return m_created; }

private:
    StreamedExtraction(FileView view, std::uint64_t total, std::vector<zip::ZipEntry> entries, std::string install_dir,
        ExtractionProgress progress, zip::CoreBudget& cores, std::stop_token job_stop,
        CreatedPaths::Observer on_created);
    void stop_and_wait();

    FileView m_view;
    zip::ZipArchive m_archive;
    zip::ArrivingBytes m_arriving;
    std::string m_install_dir;
    ExtractionProgress m_progress;
    zip::CoreBudget& m_cores;
    CreatedPaths m_created;
    std::stop_source m_stop;
    std::stop_callback<std::function<void()>> m_job_stop;
    std::optional<Result<void>> m_outcome;
    std::thread m_thread;
    bool m_abandoned { false };
};

}
