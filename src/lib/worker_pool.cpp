/*
 * Runs short tasks on a fixed set of threads and long ones on threads of their own, each side with
 * its own lock and queue. A posted task goes through m_queue to work; a spawned one starts a
 * thread or goes through m_handoff to one that lingers. A spawned thread cannot join itself, so on
 * ending it leaves its id in m_finished_jobs for a later spawn to join; the destructor joins the
 * rest.
 */
#include "lib/worker_pool.hpp"

#include <algorithm>

namespace orvane {

namespace {

    void run_task(std::function<void()> const& task)
    {
        try {
            task();
        } catch (...) {
            // Tasks report their own failures through their replies; one that
            // escapes must not take the whole program down with its thread.
        }
    }

}

WorkerPool::WorkerPool(std::size_t workers, std::chrono::milliseconds linger)
    : m_linger(linger)
{
    // At least one worker is started, or posted tasks would never run.
    m_workers.reserve(std::max<std::size_t>(workers, 1));
    for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i)
        m_workers.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(m_queue_mutex);
        m_stopping = true;
    }
    m_queue_changed.notify_all();
    // Workers leave only once the queue is empty, and a task they still run may call spawn, so the
    // jobs are told to stop after this.
    for (auto& worker : m_workers)
        worker.join();

    {
        std::lock_guard lock(m_jobs_mutex);
        m_jobs_stopping = true;
    }
    m_handoff_changed.notify_all();
    // Repeated because a job that is still running may spawn another while the last batch is being
    // joined.
    for (;;) {
        std::list<std::thread> jobs;
        {
            std::lock_guard lock(m_jobs_mutex);
            if (m_jobs.empty())
                break;
            jobs.swap(m_jobs);
        }
        // Joined without the lock: an ending job takes it to report itself.
        for (auto& job : jobs)
            job.join();
    }
}

void WorkerPool::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_queue_mutex);
        m_queue.push_back(std::move(task));
    }
    m_queue_changed.notify_one();
}

void WorkerPool::spawn(std::function<void()> task)
{
    {
        std::lock_guard lock(m_jobs_mutex);
        join_finished_jobs();
        // Each task in m_handoff already claims one lingering thread: with 2 lingering and 1 task
        // waiting the new task is handed over, with 2 and 2 it gets a new thread.
        if (m_lingering <= m_handoff.size()) {
            m_jobs.emplace_back([this, task = std::move(task)]() mutable { run_spawned(std::move(task)); });
            return;
        }
        m_handoff.push_back(std::move(task));
    }
    m_handoff_changed.notify_one();
}

std::size_t WorkerPool::lingering_threads()
{
    std::lock_guard lock(m_jobs_mutex);
    return m_lingering;
}

void WorkerPool::run_spawned(std::function<void()> task)
{
    for (;;) {
        run_task(task);
        // What the task holds goes now, not when the thread next runs one: a
        // job's registration, for one, lasts exactly as long as its task.
        task = nullptr;
        std::unique_lock lock(m_jobs_mutex);
        ++m_lingering;
        m_handoff_changed.wait_for(lock, m_linger, [this] { return m_jobs_stopping || !m_handoff.empty(); });
        --m_lingering;
        // The queue decides, not the result of the wait, so a task handed over just as the linger
        // time ran out is still taken.
        if (m_handoff.empty()) {
            m_finished_jobs.push_back(std::this_thread::get_id());
            return;
        }
        task = std::move(m_handoff.front());
        m_handoff.pop_front();
    }
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_queue_mutex);
            m_queue_changed.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        run_task(task);
    }
}

void WorkerPool::join_finished_jobs()
{
    for (auto const id : m_finished_jobs) {
        auto const job
            = std::find_if(m_jobs.begin(), m_jobs.end(), [&](auto const& thread) { return thread.get_id() == id; });
        // During destruction the thread may already have been swapped out of m_jobs; the
        // destructor joins it then.
        if (job != m_jobs.end()) {
            job->join();
            m_jobs.erase(job);
        }
    }
    m_finished_jobs.clear();
}

}
