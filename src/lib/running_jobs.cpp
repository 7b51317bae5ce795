#include "lib/running_jobs.hpp"

namespace orvane {

RunningJobs::Ticket::~Ticket()
{
    std::lock_guard guard(m_jobs->m_mutex);
    m_jobs->m_entries.erase(m_entry);
}

std::unique_ptr<RunningJobs::Ticket> RunningJobs::start(std::string download_id)
{
    std::lock_guard guard(m_mutex);
    auto entry = m_entries.emplace(std::move(download_id), std::stop_source());
    return std::make_unique<Ticket>(shared_from_this(), entry, entry->second.get_token());
}

void RunningJobs::cancel(std::string_view download_id)
{
    std::lock_guard guard(m_mutex);
    auto [first, last] = m_entries.equal_range(download_id);
    for (auto entry = first; entry != last; ++entry)
        entry->second.request_stop();
}

std::size_t RunningJobs::count()
{
    std::lock_guard guard(m_mutex);
    return m_entries.size();
}

}
