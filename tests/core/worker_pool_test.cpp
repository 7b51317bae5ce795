/*
 * Exercises the two ways WorkerPool runs work: post queues a task for a bounded set of threads,
 * while spawn starts a job at once, on a lingering thread if one is idle and on a new one
 * otherwise. A spawned thread lingers after its task for a limited time, which the constructor's
 * second argument sets. Destroying the pool finishes the work and ends the threads, so several
 * tests close the pool's block first and check their counters afterwards. Waits for another thread
 * are mostly polls with a 20 second bound, so a fault shows as a failed check.
 */
#include "lib/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <stdexcept>

namespace orvane {
namespace {

    using namespace std::chrono_literals;

    TEST(WorkerPoolTest, every_posted_task_runs_on_a_bounded_set_of_threads)
    {
        // Declared outside the pool's block because the tasks refer to these until the pool's
        // destructor has returned.
        std::atomic<int> ran { 0 };
        std::mutex mutex;
        std::set<std::thread::id> threads;
        {
            WorkerPool pool(3);
            for (int i = 0; i < 500; ++i) {
                pool.post([&] {
                    {
                        std::lock_guard lock(mutex);
                        threads.insert(std::this_thread::get_id());
                    }
                    ++ran;
                });
            }
        }
        // The destructor ran everything still queued.
        EXPECT_EQ(ran, 500);
        // An upper bound only, since a quick thread may take many tasks before another gets one.
        EXPECT_LE(threads.size(), 3u);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }

    TEST(WorkerPoolTest, spawned_jobs_run_at_once_even_while_the_pool_is_busy)
    {
        WorkerPool pool(1);
        std::promise<void> release_pool;
        auto pool_released = release_pool.get_future().share();
        // Occupies the pool's only thread, so a job that needed it could not start.
        pool.post([pool_released] { pool_released.wait(); });

        // Several jobs that can only finish together: each waits for all of them.
        constexpr int jobs = 5;
        std::atomic<int> started { 0 };
        std::atomic<int> finished { 0 };
        for (int i = 0; i < jobs; ++i) {
            pool.spawn([&] {
                ++started;
                auto const deadline = std::chrono::steady_clock::now() + 20s;
                // Run one after another, the first four jobs would give up at their deadline and
                // only the fifth would see all 5 started.
                while (started < jobs && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(1ms);
                // The loop also ends on the deadline, so the count is checked again before the job
                // is taken as finished.
                if (started == jobs)
                    ++finished;
            });
        }
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        while (finished < jobs && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        EXPECT_EQ(finished, jobs);
        release_pool.set_value();
    }

    // True once `condition` holds, false if it did not within a generous bound.
    template <typename Condition> bool eventually(Condition condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    TEST(WorkerPoolTest, a_spawned_thread_whose_task_ended_runs_the_next_spawned_task)
    {
        WorkerPool pool(1);
        std::set<std::thread::id> threads;
        for (int i = 0; i < 20; ++i) {
            std::promise<std::thread::id> ran;
            auto on = ran.get_future();
            pool.spawn([&ran] { ran.set_value(std::this_thread::get_id()); });
            threads.insert(on.get());
            // Waiting until the thread lingers keeps the promise alive until the task is done with
            // it, and makes sure the next spawn finds an idle thread to reuse.
            ASSERT_TRUE(eventually([&] { return pool.lingering_threads() == 1; }));
        }
        EXPECT_EQ(threads.size(), 1u);
    }

    TEST(WorkerPoolTest, a_lingering_thread_lets_go_of_its_task_and_ends_after_its_linger)
    {
        WorkerPool pool(1, 50ms);
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watched = held;
        std::promise<void> ran;
        // The pointer is moved into the task, so the test keeps no owner and the weak pointer
        // expires only once the task's captures are destroyed.
        pool.spawn([held = std::move(held), &ran] { ran.set_value(); });
        ran.get_future().wait();
        // What a task captured goes as it ends: a download's registration
        // must not outlive its job while the thread waits for another.
        EXPECT_TRUE(eventually([&] { return watched.expired(); }));
        EXPECT_TRUE(eventually([&] { return pool.lingering_threads() == 0; }));
    }

    TEST(WorkerPoolTest, a_task_spawned_while_every_lingering_thread_is_busy_gets_a_thread_of_its_own)
    {
        WorkerPool pool(1);
        pool.spawn([] {});
        ASSERT_TRUE(eventually([&] { return pool.lingering_threads() == 1; }));
        // Two blocking tasks at once: the one lingering thread takes one, the
        // other must not wait behind it.
        std::promise<void> release;
        auto released = release.get_future().share();
        std::atomic<int> started { 0 };
        for (int i = 0; i < 2; ++i)
            pool.spawn([&started, released] {
                ++started;
                released.wait();
            });
        // Neither task can end before the release, so both having started proves they are on two
        // threads.
        EXPECT_TRUE(eventually([&] { return started == 2; }));
        release.set_value();
    }

    TEST(WorkerPoolTest, destroying_the_pool_ends_its_lingering_threads_at_once)
    {
        std::atomic<bool> ran { false };
        {
            // With a linger of an hour, a destructor that waited it out would stall the test here.
            WorkerPool pool(1, std::chrono::hours(1));
            pool.spawn([&] { ran = true; });
            // Makes sure the thread is already idle and waiting when the destructor runs.
            ASSERT_TRUE(eventually([&] { return pool.lingering_threads() == 1; }));
        }
        EXPECT_TRUE(ran);
    }

    TEST(WorkerPoolTest, a_throwing_task_leaves_the_pool_working_and_finished_jobs_are_joined)
    {
        std::atomic<int> ran { 0 };
        {
            WorkerPool pool(1);
            // Posted first on a single thread, so the next task runs only if that thread outlives
            // the exception. One that escaped a thread's function would end the whole process.
            pool.post([] { throw std::runtime_error("lost"); });
            pool.post([&] { ++ran; });
            for (int i = 0; i < 50; ++i)
                pool.spawn([&ran, i] {
                    if (i % 2)
                        throw std::runtime_error("lost");
                    ++ran;
                });
        }
        // One posted task plus the 25 spawned with an even index, 0 to 48; the 25 odd ones throw
        // before counting. The total is final because the pool is already gone.
        EXPECT_EQ(ran, 26);
    }

}
}
