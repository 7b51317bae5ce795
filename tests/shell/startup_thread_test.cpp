/*
 * Checks that run_on_startup_thread() runs work on a separate thread with a large stack, waits for
 * it and turns an exception into an error result.
 */
#include "shell/startup_thread.hpp"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace {

using namespace orvane;

TEST(StartupThread, work_runs_on_another_thread_with_an_8_mib_stack_and_is_awaited)
{
    std::size_t stack_size = 0;
    std::thread::id worker;
    // The work writes to locals by reference, which is sound because the call returns after the
    // work has ended.
    auto ran = run_on_startup_thread([&] {
        pthread_attr_t attributes;
        // A failed ASSERT leaves just the lambda; stack_size then stays 0 and the size check below
        // fails too.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        pthread_attr_getstacksize(&attributes, &stack_size);
        pthread_attr_destroy(&attributes);
        worker = std::this_thread::get_id();
    });
    ASSERT_TRUE(ran);
    EXPECT_GE(stack_size, startup_stack_size);
    EXPECT_NE(worker, std::thread::id {});
    EXPECT_NE(worker, std::this_thread::get_id());
}

TEST(StartupThread, an_exception_in_the_work_becomes_an_error_instead_of_ending_the_process)
{
    auto ran = run_on_startup_thread([] { throw std::runtime_error("table broken"); });
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().message, "table broken");
}

}
