#pragma once

#include "lib/job_stop.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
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
    struct Entry {
        std::stop_source stop;
        std::shared_ptr<std::atomic<bool>> pausing { std::make_shared<std::atomic<bool>>(false) };
    };
    using Entries = std::multimap<std::string, Entry, std::less<>>;

public:
    // Keeps one job registered for as long as it lives.
    class Ticket {
    public:
        Ticket(std::shared_ptr<RunningJobs> jobs, Entries::iterator entry, JobStop stop)
            : m_jobs(std::move(jobs))
            , m_entry(entry)
            , m_stop(std::move(stop))
        {
        }
        ~Ticket();
        Ticket(Ticket const&) = delete;
        Ticket& operator=(Ticket const&) = delete;

        JobStop const& stop() const { return m_stop; }

    private:
        std::shared_ptr<RunningJobs> m_jobs;
        Entries::iterator m_entry;
        JobStop m_stop;
    };

    static std::shared_ptr<RunningJobs> create() { return std::shared_ptr<RunningJobs>(new RunningJobs()); }

    std::unique_ptr<Ticket> start(std::string download_id);

    // Asks every running job with this id to stop; an id that names no
    // running job (unknown, or already ended) is no error.
    // Reports whether a job with this id was running.
    bool cancel(std::string_view download_id);
    // Asks every running job with this id to stop and keep what it has
    // downloaded; an id that names no running job is no error.
    void pause(std::string_view download_id);
    // Asks every running job to stop as a pause (the app is quitting) and
    // waits, at most `longest`, until none runs. Reports whether none does.
    bool pause_all(std::chrono::milliseconds longest);
    std::size_t count();
    bool is_running(std::string_view download_id);

private:
    RunningJobs() = default;

    std::mutex m_mutex;
    std::condition_variable m_ended;
    Entries m_entries;
};

}
