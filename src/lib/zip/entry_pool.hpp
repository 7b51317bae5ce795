#pragma once

#include "common/result.hpp"
#include "lib/zip/core_budget.hpp"
#include "lib/zip/entry_target.hpp"
#include "lib/zip/extract_zip.hpp"
#include "lib/zip/zip_archive.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace orvane::zip {

// Writes an archive's file entries on as many threads as `cores` has,
// while the thread that owns the pool walks the archive in order,
// handles folders itself and reports progress. An entry counts as done when
// it is written; progress is reported for the longest run of done entries
// from the start of the archive, so reports arrive in archive order however
// the threads finish. After a failure no later entry starts; entries before
// it still run, since the reply is the first failure in archive order.
// Everything but the workers' own writing happens on the owning thread.
// Whether a stop request may end a file half-written: only one the
// extraction created itself, which its undo removes again.
enum class Interruptible { No, Yes };

class EntryPool {
public:
    EntryPool(
        ZipArchive const& archive, ExtractionProgress const& progress, CoreBudget& cores, std::stop_token stop = {});
    // Waits for the entries already started.
    ~EntryPool();

    EntryPool(EntryPool const&) = delete;
    EntryPool& operator=(EntryPool const&) = delete;

    // Waits until nothing in flight could change how a folder at `folder`
    // is created, or how an earlier file fares if it is: the file's folder
    // lies within it. Reports progress meanwhile. False once an entry failed.
    bool wait_for_folder(TargetKey const& folder);
    // Waits until a file at `file` may start: there is room in the queue and
    // no file in flight is the same file, lies within it or holds it. False
    // once an entry failed.
    bool wait_for_file(TargetKey const& file);

    // Queues file entry `index` to be written at `path`.
    void start_file(
        std::size_t index, std::string path, TargetKey key, Interruptible interruptible = Interruptible::No);
    // Records the outcome of an entry the owning thread handled itself.
    void handled(std::size_t index, Result<void> outcome);

    // Waits for every queued entry, reports what is left and returns the
    // first failure in archive order.
    Result<void> finish();

private:
    struct Queued {
        std::size_t index;
        std::string path;
        Interruptible interruptible;
    };
    struct InFlight {
        std::size_t index;
        TargetKey key;
    };

    void work();
    // Sends the reports that became due; takes and gives back `lock`.
    void report(std::unique_lock<std::mutex>& lock);
    void settle(std::size_t index, Result<void> outcome);
    bool wait_until(std::function<bool()> const& may_go);

    ZipArchive const& m_archive;
    ExtractionProgress const& m_progress;
    std::stop_token m_stop;
    CoreBudget& m_cores;
    std::size_t const m_count;
    std::size_t const m_width;

    std::mutex m_mutex;
    // Workers wait for queued entries; the owning thread waits for progress.
    std::condition_variable m_work_ready;
    std::condition_variable m_progressed;
    std::deque<Queued> m_queue;
    std::vector<InFlight> m_in_flight;
    std::vector<bool> m_done;
    std::size_t m_next_to_report { 0 };
    std::optional<std::size_t> m_failed_at;
    Error m_failure;
    bool m_stopping { false };
    std::vector<std::thread> m_threads;
};

}
