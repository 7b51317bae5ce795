#pragma once

#include "common/result.hpp"

#include <cstddef>
#include <functional>

namespace orvane {

inline constexpr std::size_t startup_stack_size = 8 * 1024 * 1024;
inline constexpr char const* startup_thread_failure = "unable to create thread with 8MiB stack";

// Runs `work` on a short-lived thread with an 8 MiB stack and waits for it.
// Fails with startup_thread_failure when that thread cannot be started. An
// exception thrown by `work` does not leave the thread; it fails the Result.
Result<void> run_on_startup_thread(std::function<void()> const& work);

}
