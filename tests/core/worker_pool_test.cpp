#include "lib/worker_pool.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

namespace orvane {
namespace {

    using namespace std::chrono_literals;

    TEST(WorkerPoolTest, every_posted_task_runs_on_a_bounded_set_of_threads)
    {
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
        EXPECT_LE(threads.size(), 3u);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }

    TEST(WorkerPoolTest, spawned_jobs_run_at_once_even_while_the_pool_is_busy)
    {
        WorkerPool pool(1);
        std::promise<void> release_pool;
        auto pool_released = release_pool.get_future().share();
        pool.post([pool_released] { pool_released.wait(); });

        // Several jobs that can only finish together: each waits for all of them.
        constexpr int jobs = 5;
        std::atomic<int> started { 0 };
        std::atomic<int> finished { 0 };
        for (int i = 0; i < jobs; ++i) {
            pool.spawn([&] {
                ++started;
                auto const deadline = std::chrono::steady_clock::now() + 20s;
                while (started < jobs && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(1ms);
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

    TEST(WorkerPoolTest, a_throwing_task_leaves_the_pool_working_and_finished_jobs_are_joined)
    {
        std::atomic<int> ran { 0 };
        {
            WorkerPool pool(1);
            pool.post([] { throw std::runtime_error("lost"); });
            pool.post([&] { ++ran; });
            for (int i = 0; i < 50; ++i)
                pool.spawn([&ran, i] {
                    if (i % 2)
                        throw std::runtime_error("lost");
                    ++ran;
                });
        }
        EXPECT_EQ(ran, 26);
    }

}
}
