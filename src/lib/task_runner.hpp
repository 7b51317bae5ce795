#pragma once

#include <functional>

namespace orvane {

// Where asynchronous commands run. Thread-safe.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // A short task on the worker pool (get_library, change_install_path,
    // delete_installation).
    virtual void post(std::function<void()> task) = 0;
    // A long task that must never wait behind, or hold up, the pool: a
    // download job.
    virtual void spawn(std::function<void()> task) = 0;
};

}
