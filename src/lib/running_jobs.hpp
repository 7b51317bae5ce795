#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>

namespace orvane {

// The download jobs that are running, by download id, so `cancel_download`
// can reach them. Thread-safe: jobs come and go on their own threads while
// cancels arrive on the main thread.
class RunningJobs : public std::enable_shared_from_this<RunningJobs> {
    using Entries = std::multimap<std::string, std::stop_source, std::less<>>;

public:
    // Keeps one job registered for as long as it lives.
    class Ticket {
    public:
        Ticket(std::shared_ptr<RunningJobs> jobs, Entries::iterator entry, std::stop_token stop)
            : m_jobs(std::move(jobs))
            , m_entry(entry)
            , m_stop(std::move(stop))
        {
        }
        ~Ticket();
        Ticket(Ticket const&) = delete;
        Ticket& operator=(Ticket const&) = delete;

        std::stop_token const& stop() const { return m_stop; }

    private:
        std::shared_ptr<RunningJobs> m_jobs;
        Entries::iterator m_entry;
        std::stop_token m_stop;
    };

    static std::shared_ptr<RunningJobs> create() { return std::shared_ptr<RunningJobs>(new RunningJobs()); }

    std::unique_ptr<Ticket> start(std::string download_id);

    // Asks every running job with this id to stop; an id that names no
    // running job (unknown, or already ended) is no error.
    void cancel(std::string_view download_id);

    // How many jobs are registered now, stopping ones included.
    std::size_t count();

private:
    RunningJobs() = default;

    std::mutex m_mutex;
    Entries m_entries;
};

}
