#pragma once

#include "common/result.hpp"
#include "installer_context/folder_claims.hpp"
#include "installer_context/settings/runtime_setting.hpp"

#include <exception>
#include <mutex>
#include <type_traits>
#include <utility>

namespace orvane {

inline constexpr char const* lock_failure_message = "Failed to acquire lock!";

// The native side's shared state: the library store behind the one library
// lock. Thread-safe. A holder that leaves by an exception poisons the lock; from
// then on every attempt fails with "Failed to acquire lock!" instead of working
// on a store that may be half-changed.
class InstallerContext {
public:
    explicit InstallerContext(RuntimeSetting setting)
        : m_setting(std::move(setting))
    {
    }

    // Runs `work(RuntimeSetting&)` with the lock held and returns its Result.
    template <typename Work> auto with_library(Work&& work) -> std::invoke_result_t<Work, RuntimeSetting&>;

    AppFolder const& app_folder() const { return m_setting.app_folder(); }

    // The product folders running download jobs are writing; not behind the
    // library lock, it has its own.
    FolderClaims& claims() { return m_claims; }

private:
    FolderClaims m_claims;
    std::mutex m_mutex;
    bool m_poisoned { false };
    RuntimeSetting m_setting;
};

template <typename Work> auto InstallerContext::with_library(Work&& work) -> std::invoke_result_t<Work, RuntimeSetting&>
{
    std::lock_guard guard(m_mutex);
    if (m_poisoned)
        return Error { lock_failure_message };
    struct PoisonOnUnwind {
        bool& poisoned;
        int exceptions = std::uncaught_exceptions();
        ~PoisonOnUnwind()
        {
            if (std::uncaught_exceptions() > exceptions)
                poisoned = true;
        }
    } poison_on_unwind { m_poisoned };
    return std::forward<Work>(work)(m_setting);
}

}
