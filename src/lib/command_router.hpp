#pragma once

#include "common/result.hpp"
#include "lib/job_stop.hpp"
#include "lib/protocol/answers.hpp"
#include "lib/protocol/commands.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>

namespace orvane {

class InstallerContext;
class EventSink;
class Desktop;
class TaskRunner;
class RunningJobs;
class JoinedCalls;

using CommandReply = Result<nlohmann::json>;
// Called exactly once per handled call; from the calling thread for the
// synchronous commands, from another thread for the asynchronous ones.
using ReplyFn = std::function<void(CommandReply)>;
// The whole download job (delivery): blocking, run on its own task; ends
// early once its stop token is requested (`cancel_download`).
using DownloadJob = std::function<Result<void>(DownloadParams const&, JobStop)>;
// The whole repair job of one installation: blocking, run on its own task,
// registered under its download id like a download, so `cancel_download`
// stops it.
using RepairJob = std::function<Result<void>(RepairParams const&, JobStop)>;

// What the router offers of the downloads that are not running; the
// delivery side keeps them. Either may be left empty (no paused downloads).
struct PausedDownloads {
    // The reply of `get_unfinished_downloads`.
    std::function<UnfinishedDownloadsAnswer()> list;
    // Removes a paused download's partial file and its record.
    std::function<void(std::string const&)> discard;
};

// Routes the program's commands by exact name, decodes their arguments and
// runs them inline (pause_download, running_download_count: neither waits
// for the file system) or as tasks; nothing that touches the file system runs on the
// calling thread, so the window's thread never waits for a disk.
// Thread-safe for the asynchronous commands; call dispatch() from the thread
// that owns the synchronous ones (the main thread). Tasks keep no reference
// to the router, only to the context and the desktop, which must outlive the
// task runner (as must whatever the download job refers to).
class CommandRouter {
public:
    CommandRouter(InstallerContext& context, Desktop& desktop, TaskRunner& tasks, DownloadJob download_job,
        RepairJob repair_job, PausedDownloads paused = {});

    // False when `name` is none of them: the caller answers with its
    // unknown-command error and `reply` is never called.
    bool dispatch(std::string const& name, nlohmann::json const& args, ReplyFn reply);

    // Thread-safe: the window asks before it closes.
    std::size_t running_download_count() const;
    // Thread-safe: the app is quitting; every job is paused (it keeps what
    // it downloaded and removes what it unpacked) and this waits, at most
    // `longest`, for all of them to end. Reports whether they all did.
    bool pause_all_downloads(std::chrono::milliseconds longest);

private:
    // `validate_paths`: every path of the list checked as by `validate_path`,
    // the answers in the list's order.
    void validate_paths(nlohmann::json const& args, ReplyFn reply);

    InstallerContext& m_context;
    Desktop& m_desktop;
    TaskRunner& m_tasks;
    DownloadJob m_download_job;
    RepairJob m_repair_job;
    PausedDownloads m_paused;
    // Shared with the download tasks, which may outlive the router.
    std::shared_ptr<RunningJobs> m_running;
    // The path commands still running, shared with their tasks.
    std::shared_ptr<JoinedCalls> m_joined;
};

}
