/*
 * Lets a test send router commands by name and get each callback reply back as a plain return
 * value. A test fills the library with add_product, sends a command through call, then inspects
 * the reply, the config file, the opened folders or the counters. Download and repair work goes
 * through replaceable functions, so a test decides what a job does without building another
 * router.
 */
#pragma once

// A command router over real parts: a library store in a temporary folder, a
// real worker pool, and a desktop that records what it was asked to open.

#include "installer_context/installer_context.hpp"
#include "lib/command_router.hpp"
#include "lib/desktop.hpp"
#include "lib/worker_pool.hpp"
#include "library_store/library_store_test_support.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace orvane::testing {

class RecordingDesktop final : public Desktop {
public:
    Result<void> open_folder(std::string const& path) override
    {
        // One mutex guards both the list and the refusal, so a call from another thread sees
        // either the old refusal or the whole new one.
        std::lock_guard lock(m_mutex);
        // Recorded before the refusal is looked at, so a refused folder still appears in opened().
        m_opened.push_back(path);
        if (m_refusal)
            return Error { *m_refusal };
        return {};
    }
    // From now on every folder is refused with `text`, as a desktop without a file manager does.
    void refuse_with(std::string text)
    {
        std::lock_guard lock(m_mutex);
        m_refusal = std::move(text);
    }
    std::vector<std::string> opened()
    {
        // The list is copied under the lock, so the caller can examine it while more folders are
        // opened.
        std::lock_guard lock(m_mutex);
        return m_opened;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_opened;
    std::optional<std::string> m_refusal;
};

// Counts which of the two task kinds a command used.
class CountingRunner final : public TaskRunner {
public:
    void post(std::function<void()> task) override
    {
        // Counted before the hand-over, so the count is already raised when the task starts to
        // run.
        ++posted;
        m_pool.post(std::move(task));
    }
    void spawn(std::function<void()> task) override
    {
        ++spawned;
        m_pool.spawn(std::move(task));
    }
    std::atomic<int> posted { 0 };
    std::atomic<int> spawned { 0 };

private:
    WorkerPool m_pool { 2 };
};

struct RouterHarness {
    // Members are built in this order: the folder must exist before the context starts in it, and
    // the router comes last because it is given the context, the desktop and the tasks.
    TempFolder folder;
    InstallerContext context { started_context(folder.path()) };
    RecordingDesktop desktop;
    CountingRunner tasks;
    std::atomic<int> jobs_run { 0 };
    std::function<Result<void>(DownloadParams const&, std::stop_token)> job
        = [](DownloadParams const&, std::stop_token) -> Result<void> { return {}; };
    std::function<Result<void>(RepairParams const&, std::stop_token)> repair
        = [](RepairParams const&, std::stop_token) -> Result<void> { return {}; };
    CommandRouter router { context, desktop, tasks,
        [this](DownloadParams const& params, std::stop_token stop) {
            // Downloads and repairs share this counter. The function member is looked up when the
            // job starts, so a test may replace it after the harness is built.
            ++jobs_run;
            return job(params, std::move(stop));
        },
        [this](RepairParams const& params, std::stop_token stop) {
            ++jobs_run;
            return repair(params, std::move(stop));
        } };

    std::filesystem::path config() const { return folder / "config.json"; }

    // Dispatches and waits for the one reply.
    CommandReply call(std::string const& name, nlohmann::json const& args = nlohmann::json::object())
    {
        auto promise = std::make_shared<std::promise<CommandReply>>();
        // Shared ownership keeps the promise and the counter alive for a reply that arrives after
        // call has already given up. The counter makes a second reply fail with a readable error.
        auto replies = std::make_shared<std::atomic<int>>(0);
        auto future = promise->get_future();
        if (!router.dispatch(name, args, [promise, replies](CommandReply reply) {
                if (++*replies == 1)
                    promise->set_value(std::move(reply));
                else
                    throw std::logic_error("replied twice");
            }))
            throw std::logic_error("not routed: " + name);
        // The time limit turns a lost reply into an exception instead of a test that hangs.
        if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
            throw std::runtime_error("no reply from " + name);
        return future.get();
    }

    void add_product(std::string const& key, std::string const& install_path)
    {
        // A failed save throws, so a test never goes on with a library that lacks its product.
        auto saved = context.with_library([&](RuntimeSetting& s) {
            return s.save_new_product({ install_path, "Name of " + key, key, "/app/tmp/" + key + ".jpg", "sdk",
                "3.00 MB", "specs", "description", "2024-02-02" });
        });
        if (!saved)
            throw std::runtime_error(saved.error().message);
    }
};

}
