/*
 * Writes file entries on worker threads while one owning thread queues them and runs the progress
 * callback. A queued entry stays in m_in_flight until its outcome is settled, and its key there
 * holds back later entries that collide with it. One mutex guards the queue, that list, the done
 * flags and the failure; it is released for the two slow parts, writing and reporting. The owner
 * waits for true before starting a file and calls finish last.
 */
#include "lib/zip/entry_pool.hpp"

#include "lib/zip/entry_writer.hpp"

#include <algorithm>
#include <exception>
#include <new>

namespace orvane::zip {

namespace {

    // Enough entries queued that a thread finishing one finds the next at
    // once, few enough that checking a new entry against them stays cheap.
    constexpr std::size_t queued_per_thread = 4;

    // An exception leaving a worker's thread function would end the process, so it becomes the
    // entry's error here.
    Result<void> write_file(ZipArchive const& archive, ZipEntry const& entry, std::string const& path,
        OutputBuffers& buffers, std::stop_token const& stop, CoreBudget& cores) noexcept
    {
        try {
            return write_entry_file(archive, entry, path, buffers, InflateBackend::fast, stop, &cores);
        } catch (std::bad_alloc const&) {
            return Error { "out of memory" };
        } catch (std::exception const& error) {
            return Error { error.what() };
        }
    }

}

EntryPool::EntryPool(
    ZipArchive const& archive, ExtractionProgress const& progress, CoreBudget& cores, std::stop_token stop)
    : m_archive(archive)
    , m_progress(progress)
    , m_stop(std::move(stop))
    , m_cores(cores)
    , m_count(archive.entries().size())
    , m_width(cores.cores())
    , m_done(m_count, false)
{
}

// Workers leave at their next look at the queue, dropping what is still queued. The lock is given
// up before the joins, as a worker needs it to settle its entry.
EntryPool::~EntryPool()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_work_ready.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

bool EntryPool::wait_for_folder(TargetKey const& folder)
{
    return wait_until([&] {
        return std::none_of(m_in_flight.begin(), m_in_flight.end(),
            [&](InFlight const& file) { return folder.within(file.key.parent()); });
    });
}

bool EntryPool::wait_for_file(TargetKey const& file)
{
    return wait_until([&] {
        return m_in_flight.size() < m_width * queued_per_thread
            && std::none_of(m_in_flight.begin(), m_in_flight.end(),
                [&](InFlight const& other) { return file.within(other.key) || other.key.within(file); });
    });
}

void EntryPool::start_file(std::size_t index, std::string path, TargetKey key, Interruptible interruptible)
{
    {
        std::lock_guard lock(m_mutex);
        m_in_flight.push_back({ index, std::move(key) });
        m_queue.push_back({ index, std::move(path), interruptible });
        // A thread is added only while entries in flight outnumber threads, so files that each
        // finish before the next is queued share one.
        if (m_threads.size() < m_width && m_threads.size() < m_in_flight.size())
            m_threads.emplace_back([this] { work(); });
    }
    m_work_ready.notify_one();
}

void EntryPool::handled(std::size_t index, Result<void> outcome)
{
    std::unique_lock lock(m_mutex);
    settle(index, std::move(outcome));
    report(lock);
}

Result<void> EntryPool::finish()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        report(lock);
        if (m_in_flight.empty())
            break;
        m_progressed.wait(lock);
    }
    if (m_failed_at)
        return m_failure;
    return {};
}

void EntryPool::work()
{
    OutputBuffers buffers;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_work_ready.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_stopping)
            return;
        Queued const item = std::move(m_queue.front());
        m_queue.pop_front();
        // With a failure at 5, entry 7 is dropped and entry 3 still runs. Left in the list, 7
        // would keep finish waiting forever.
        if (m_failed_at && item.index > *m_failed_at) {
            // Never started: a failure earlier in the archive ends the extraction.
            std::erase_if(m_in_flight, [&](InFlight const& file) { return file.index == item.index; });
            m_progressed.notify_one();
            continue;
        }
        lock.unlock();
        Result<void> outcome = write_file(m_archive, m_archive.entries()[item.index], item.path, buffers,
            item.interruptible == Interruptible::Yes ? m_stop : std::stop_token {}, m_cores);
        lock.lock();
        settle(item.index, std::move(outcome));
    }
}

// Needs m_mutex held. The lowest failing index wins: after 9, a failure at 5 replaces it, one at 7
// then does not.
void EntryPool::settle(std::size_t index, Result<void> outcome)
{
    std::erase_if(m_in_flight, [&](InFlight const& file) { return file.index == index; });
    if (outcome) {
        m_done[index] = true;
    } else if (!m_failed_at || index < *m_failed_at) {
        m_failed_at = index;
        m_failure = outcome.error();
    }
    m_progressed.notify_one();
}

// With entries 0, 1 and 3 done, this reports 1 and 2 and holds the last back until entry 2 is
// done. Entries may settle during the callbacks, so it looks again, and callers test their
// conditions after it.
void EntryPool::report(std::unique_lock<std::mutex>& lock)
{
    for (;;) {
        std::size_t const from = m_next_to_report;
        std::size_t to = from;
        while (to < m_count && m_done[to])
            ++to;
        if (to == from)
            return;
        m_next_to_report = to;
        // The listener may be slow (it builds and sends an event); the
        // workers go on meanwhile.
        lock.unlock();
        for (std::size_t index = from; index < to; ++index)
            m_progress(index + 1, m_count);
        lock.lock();
    }
}

// A true answer outlives the lock: workers only remove entries in flight, and the owner alone adds
// them.
bool EntryPool::wait_until(std::function<bool()> const& may_go)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        report(lock);
        if (m_failed_at)
            return false;
        if (may_go())
            return true;
        m_progressed.wait(lock);
    }
}

}
