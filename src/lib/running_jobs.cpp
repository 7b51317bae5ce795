/*
 * Registers running jobs by download id and passes stop requests on to them. A Ticket from start
 * carries a token that shares its entry's stop state; destroying the Ticket removes the entry and
 * wakes pause_all. One mutex guards the map, and stop callbacks run inside request_stop while it
 * is held, so they must not call back into this class.
 */
#include "lib/running_jobs.hpp"

namespace orvane {

RunningJobs::Ticket::~Ticket()
{
    {
        std::lock_guard guard(m_jobs->m_mutex);
        // The iterator removes this job alone, even when another runs under the same id.
        m_jobs->m_entries.erase(m_entry);
    }
    m_jobs->m_ended.notify_all();
}

std::unique_ptr<RunningJobs::Ticket> RunningJobs::start(std::string download_id)
{
    std::lock_guard guard(m_mutex);
    auto entry = m_entries.emplace(std::move(download_id), Entry {});
    return std::make_unique<Ticket>(
        shared_from_this(), entry, JobStop(entry->second.stop.get_token(), entry->second.pausing));
}

bool RunningJobs::cancel(std::string_view download_id)
{
    std::lock_guard guard(m_mutex);
    auto [first, last] = m_entries.equal_range(download_id);
    for (auto entry = first; entry != last; ++entry)
        entry->second.stop.request_stop();
    return first != last;
}

void RunningJobs::pause(std::string_view download_id)
{
    std::lock_guard guard(m_mutex);
    auto [first, last] = m_entries.equal_range(download_id);
    for (auto entry = first; entry != last; ++entry) {
        // A cancel already under way stays a cancel.
        if (!entry->second.stop.stop_requested())
            entry->second.pausing->store(true);
        entry->second.stop.request_stop();
    }
}

bool RunningJobs::pause_all(std::chrono::milliseconds longest)
{
    std::unique_lock lock(m_mutex);
    for (auto& [id, entry] : m_entries) {
        // The flag is set before the stop is requested, so a job woken by the stop already finds
        // it set.
        if (!entry.stop.stop_requested())
            entry.pausing->store(true);
        entry.stop.request_stop();
    }
    // Waiting releases the mutex, which ending tickets need to remove themselves.
    return m_ended.wait_for(lock, longest, [this] { return m_entries.empty(); });
}

bool RunningJobs::is_running(std::string_view download_id)
{
    std::lock_guard guard(m_mutex);
    return m_entries.find(download_id) != m_entries.end();
}

std::size_t RunningJobs::count()
{
    std::lock_guard guard(m_mutex);
    return m_entries.size();
}

}
