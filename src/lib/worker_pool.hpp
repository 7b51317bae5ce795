#pragma once

#include "lib/task_runner.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace orvane {

// The background task runtime: `post` queues a short task for a small fixed
// pool of threads; `spawn` gives a long task (a download job) a thread of its
// own, so any number of jobs run at once and none waits behind the pool.
// A spawned thread whose task has ended waits up to `linger` for another
// spawned task before it ends: the page's folder checks, one spawned call
// each every poll, then reuse a few threads instead of creating one per call.
// A task that throws is dropped and the thread lives on.
// Thread-safe. The destructor runs every queued task, then waits for every
// spawned task to end.
class WorkerPool final : public TaskRunner {
public:
    static constexpr std::chrono::seconds default_linger { 30 };

    explicit WorkerPool(std::size_t workers = 4, std::chrono::milliseconds linger = default_linger);
    ~WorkerPool() override;

    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void post(std::function<void()> task) override;
    void spawn(std::function<void()> task) override;

    // Spawned threads whose task has ended and that wait for another.
    std::size_t lingering_threads();

private:
    void work();
    // Runs `task`, then every task handed over while the thread lingers.
    void run_spawned(std::function<void()> task);
    // Joins the spawned threads that have already ended; m_jobs_mutex held.
    void join_finished_jobs();

    std::mutex m_queue_mutex;
    std::condition_variable m_queue_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping { false };
    std::vector<std::thread> m_workers;

    std::chrono::milliseconds const m_linger;
    std::mutex m_jobs_mutex;
    std::condition_variable m_handoff_changed;
    // Spawned tasks waiting for a lingering thread; never more than there
    // are lingering threads, so none waits for a thread to end its task.
    std::deque<std::function<void()>> m_handoff;
    std::size_t m_lingering { 0 };
    bool m_jobs_stopping { false };
    std::list<std::thread> m_jobs;
    std::vector<std::thread::id> m_finished_jobs;
};

}
