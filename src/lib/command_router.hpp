#pragma once

#include "common/result.hpp"
#include "lib/command_args.hpp"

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

using CommandReply = Result<nlohmann::json>;
// Called exactly once per handled call; from the calling thread for the
// synchronous commands, from a worker thread for the asynchronous ones.
using ReplyFn = std::function<void(CommandReply)>;
// The whole download job (delivery): blocking, run on its own task; ends
// early once its stop token is requested (`cancel_download`).
using DownloadJob = std::function<Result<void>(DownloadParams const&, std::stop_token)>;

// Routes the program's commands by exact name, decodes their arguments and
// runs them inline (validate_path, read_image_file, open_folder,
// cancel_download) or as tasks.
// Thread-safe for the asynchronous commands; call dispatch() from the thread
// that owns the synchronous ones (the main thread). Tasks keep no reference
// to the router, only to the context and the desktop, which must outlive the
// task runner (as must whatever the download job refers to).
class CommandRouter {
public:
    CommandRouter(InstallerContext& context, Desktop& desktop, TaskRunner& tasks, DownloadJob download_job);

    // False when `name` is none of them: the caller answers with its
    // unknown-command error and `reply` is never called.
    bool dispatch(std::string const& name, nlohmann::json const& args, ReplyFn reply);

    // How many download jobs are running. Any thread.
    std::size_t running_download_count() const;

private:
    InstallerContext& m_context;
    Desktop& m_desktop;
    TaskRunner& m_tasks;
    DownloadJob m_download_job;
    // Shared with the download tasks, which may outlive the router.
    std::shared_ptr<RunningJobs> m_running;
};

}
