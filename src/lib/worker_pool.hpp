#pragma once

#include "lib/task_runner.hpp"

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
// A task that throws is dropped and the thread lives on.
// Thread-safe. The destructor runs every queued task, then waits for every
// spawned task to end.
class WorkerPool final : public TaskRunner {
public:
    explicit WorkerPool(std::size_t workers = 4);
    ~WorkerPool() override;

    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void post(std::function<void()> task) override;
    void spawn(std::function<void()> task) override;

private:
    void work();
    // Joins the spawned threads that have already ended; m_jobs_mutex held.
    void join_finished_jobs();

    std::mutex m_queue_mutex;
    std::condition_variable m_queue_changed;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping { false };
    std::vector<std::thread> m_workers;

    std::mutex m_jobs_mutex;
    std::list<std::thread> m_jobs;
    std::vector<std::thread::id> m_finished_jobs;
};

}
