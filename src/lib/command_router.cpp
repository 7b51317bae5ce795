#include "lib/command_router.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/change_install_path.hpp"
#include "lib/command_decoding.hpp"
#include "lib/delete_installation.hpp"
#include "lib/desktop.hpp"
#include "lib/get_library.hpp"
#include "lib/read_image_file.hpp"
#include "lib/running_jobs.hpp"
#include "lib/task_runner.hpp"
#include "lib/validate_path.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string_view>

namespace orvane {

namespace {

    using nlohmann::json;

    CommandReply null_or(Result<void> const& result)
    {
        if (!result)
            return result.error();
        return json(nullptr);
    }

    template <typename T> CommandReply value_or(Result<T> result)
    {
        if (!result)
            return result.error();
        return json(std::move(result).value());
    }

    // No exception leaves a command: a body that fails unexpectedly still gets
    // exactly one reply, and the page's promise settles.
    template <typename Body> CommandReply guarded(Body&& body)
    {
        try {
            return body();
        } catch (std::exception const& exception) {
            return Error { std::string("Unexpected failure: ") + exception.what() };
        } catch (...) {
            return Error { "Unexpected failure" };
        }
    }

    // The download id of a `download_product` call, when its arguments name
    // one; the full decoding, with its errors, happens in the task.
    std::optional<std::string> peek_download_id(json const& args)
    {
        if (!args.is_object())
            return std::nullopt;
        auto const params = args.find("params");
        if (params == args.end() || !params->is_object())
            return std::nullopt;
        auto const id = params->find("downloadId");
        if (id == params->end() || !id->is_string())
            return std::nullopt;
        return id->get<std::string>();
    }

    // Where a command runs: inline on the caller's (main) thread, on the worker
    // pool, or on a thread of its own.
    enum class Runs { inline_on_caller, on_pool, on_own_thread };

    // What the bodies work on, besides their arguments.
    struct Services {
        InstallerContext& context;
        Desktop& desktop;
        // A copy: a task may outlive the router that started it.
        DownloadJob download_job;
        std::shared_ptr<RunningJobs> running;
        // The download job's own: requested by `cancel_download`.
        std::stop_token stop;
    };

    struct Command {
        std::string_view name;
        Runs runs;
        CommandReply (*run)(Services const&, std::string_view name, json const& args);
    };

    constexpr std::array<Command, 8> commands { {
        { "get_library", Runs::on_pool,
            [](Services const& services, std::string_view, json const&) {
                return value_or(get_library(services.context));
            } },
        { "validate_path", Runs::inline_on_caller,
            [](Services const&, std::string_view name, json const& args) -> CommandReply {
                auto path = decode_path(name, args);
                if (!path)
                    return path.error();
                return json(validate_path(*path));
            } },
        { "read_image_file", Runs::inline_on_caller,
            [](Services const&, std::string_view name, json const& args) -> CommandReply {
                auto path = decode_path(name, args);
                if (!path)
                    return path.error();
                return value_or(read_image_file(*path));
            } },
        { "open_folder", Runs::inline_on_caller,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto path = decode_path(name, args);
                if (!path)
                    return path.error();
                return null_or(services.desktop.open_folder(*path));
            } },
        { "download_product", Runs::on_own_thread,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = decode_download_params(name, args);
                if (!params)
                    return params.error();
                return null_or(services.download_job(*params, services.stop));
            } },
        { "cancel_download", Runs::inline_on_caller,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto download_id = decode_download_id(name, args);
                if (!download_id)
                    return download_id.error();
                services.running->cancel(*download_id);
                return json(nullptr);
            } },
        { "change_install_path", Runs::on_pool,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = decode_change_install_params(name, args);
                if (!params)
                    return params.error();
                return null_or(change_install_path(services.context, *params));
            } },
        { "delete_installation", Runs::on_pool,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = decode_delete_params(name, args);
                if (!params)
                    return params.error();
                return null_or(delete_installation(services.context, *params));
            } },
    } };

}

CommandRouter::CommandRouter(InstallerContext& context, Desktop& desktop, TaskRunner& tasks, DownloadJob download_job)
    : m_context(context)
    , m_desktop(desktop)
    , m_tasks(tasks)
    , m_download_job(std::move(download_job))
    , m_running(RunningJobs::create())
{
}

bool CommandRouter::dispatch(std::string const& name, json const& args, ReplyFn reply)
{
    auto const command
        = std::find_if(commands.begin(), commands.end(), [&](Command const& c) { return c.name == name; });
    if (command == commands.end())
        return false;

    Services services { m_context, m_desktop, m_download_job, m_running, {} };
    if (command->runs == Runs::inline_on_caller) {
        reply(guarded([&] { return command->run(services, command->name, args); }));
        return true;
    }
    // A download is registered before its task starts, so a cancel sent right
    // after the call cannot miss it; the task's copy of the ticket keeps it
    // registered until the job has ended.
    std::shared_ptr<RunningJobs::Ticket> ticket;
    if (command->name == "download_product") {
        if (auto id = peek_download_id(args)) {
            ticket = m_running->start(std::move(*id));
            services.stop = ticket->stop();
        }
    }
    // Arguments are decoded inside the task, so an asynchronous command
    // replies from its task whether it is rejected or runs. The task holds
    // no reference to the router itself.
    auto task = [services = std::move(services), ticket = std::move(ticket), command, args, reply = std::move(reply)] {
        reply(guarded([&] { return command->run(services, command->name, args); }));
    };
    if (command->runs == Runs::on_pool)
        m_tasks.post(std::move(task));
    else
        m_tasks.spawn(std::move(task));
    return true;
}

}
