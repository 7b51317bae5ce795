/*
 * Runs a function on a pthread with a chosen stack size and turns its outcome into a Result. The
 * caller blocks in the join, so the worker can use an object on the caller's stack.
 */
#include "shell/startup_thread.hpp"

#include <exception>
#include <pthread.h>
#include <string>

namespace orvane {

namespace {

    struct StartupWork {
        std::function<void()> const& work;
        std::string failure;
    };

    void* run_work(void* data)
    {
        auto& startup = *static_cast<StartupWork*>(data);
        try {
            // An exception leaving a thread's start function would end the process, so the
            // handlers turn it into text.
            startup.work();
        } catch (std::exception const& error) {
            startup.failure = error.what();
        } catch (...) {
            startup.failure = "unknown error";
        }
        return nullptr;
    }

}

Result<void> run_on_startup_thread(std::function<void()> const& work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return Error { startup_thread_failure };
    StartupWork startup { work, {} };
    pthread_t thread;
    // The && stops at the first failure, so a thread is created only with the requested stack
    // size, never with the default one.
    bool const started = pthread_attr_setstacksize(&attributes, startup_stack_size) == 0
        && pthread_create(&thread, &attributes, run_work, &startup) == 0;
    // Needed on both paths; a running thread no longer uses the attributes it was created with.
    pthread_attr_destroy(&attributes);
    if (!started)
        return Error { startup_thread_failure };
    // After the join the worker's writes to failure are visible here without a lock.
    pthread_join(thread, nullptr);
    if (!startup.failure.empty())
        return Error { startup.failure };
    return {};
}

}
