#include "lib/command_router.hpp"

#include "installer_context/installer_context.hpp"
#include "lib/change_install_path.hpp"
#include "lib/delete_installation.hpp"
#include "lib/desktop.hpp"
#include "lib/get_library.hpp"
#include "lib/joined_calls.hpp"
#include "lib/protocol/answers.hpp"
#include "lib/protocol/commands.hpp"
#include "lib/read_image_file.hpp"
#include "lib/running_jobs.hpp"
#include "lib/task_runner.hpp"
#include "lib/validate_path.hpp"
#include "lib/verify_installation.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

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

    // Where a command runs: inline on the caller's (main) thread, on the worker
    // pool, or on a thread of its own. Commands that ask the file system about
    // a path the page names never run inline: one dead network mount would
    // freeze the window. They get a thread of their own, not the pool's, so a
    // hung one holds up nothing else, and a call asking exactly what a running
    // one asks joins it.
    enum class Runs { inline_on_caller, on_pool, on_own_thread, on_own_thread_joined };

    // What the bodies work on, besides their arguments.
    struct Services {
        InstallerContext& context;
        Desktop& desktop;
        // Copies: a task may outlive the router that started it.
        DownloadJob download_job;
        RepairJob repair_job;
        std::shared_ptr<RunningJobs> running;
        PausedDownloads paused;
        // The download job's own: requested by `cancel_download` and `pause_download`.
        JobStop stop;
    };

    // Whether a call is a download job, registered under its download id
    // before its task starts, so a cancel sent right after cannot miss it.
    enum class Registers { nothing, download_job };

    struct Command {
        std::string_view name;
        Runs runs;
        CommandReply (*run)(Services const&, std::string_view name, json const& args);
        Registers registers { Registers::nothing };
    };

    constexpr std::array<Command, 13> commands { {
        { "get_library", Runs::on_pool,
            [](Services const& services, std::string_view, json const&) {
                return value_or(get_library(services.context));
            } },
        { "validate_path", Runs::on_own_thread_joined,
            [](Services const&, std::string_view name, json const& args) -> CommandReply {
                auto path = TRY(decode_path(name, args));
                return json(validate_path(path));
            } },
        { "read_image_file", Runs::on_own_thread_joined,
            [](Services const&, std::string_view name, json const& args) -> CommandReply {
                auto path = TRY(decode_path(name, args));
                return value_or(read_image_file(path));
            } },
        { "open_folder", Runs::on_pool,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto path = TRY(decode_path(name, args));
                return null_or(services.desktop.open_folder(path));
            } },
        { "download_product", Runs::on_own_thread,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = TRY(decode_download_params(name, args));
                return null_or(services.download_job(params, services.stop));
            },
            Registers::download_job },
        { "repair_installation", Runs::on_own_thread,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = decode_repair_params(name, args);
                if (!params)
                    return params.error();
                return null_or(services.repair_job(*params, services.stop));
            },
            Registers::download_job },
        { "cancel_download", Runs::on_pool,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto download_id = TRY(decode_download_id(name, args));
                // A paused download has no job to stop: its bytes on disk go.
                if (!services.running->cancel(download_id) && services.paused.discard)
                    services.paused.discard(download_id);
                return json(nullptr);
            } },
        { "pause_download", Runs::inline_on_caller,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto download_id = TRY(decode_download_id(name, args));
                services.running->pause(download_id);
                return json(nullptr);
            } },
        { "get_unfinished_downloads", Runs::on_pool,
            [](Services const& services, std::string_view, json const&) -> CommandReply {
                UnfinishedDownloadsAnswer listing
                    = services.paused.list ? services.paused.list() : UnfinishedDownloadsAnswer {};
                // A running job's record is its own, not a paused card (a page
                // reloaded while it runs follows it through its events).
                std::erase_if(listing.downloads, [&](PausedDownloadAnswer const& download) {
                    return services.running->is_running(download.download_id);
                });
                return json(listing);
            } },
        { "running_download_count", Runs::inline_on_caller,
            [](Services const& services, std::string_view, json const&) -> CommandReply {
                return json(services.running->count());
            } },
        { "change_install_path", Runs::on_pool,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = TRY(decode_change_install_params(name, args));
                return null_or(change_install_path(services.context, params));
            } },
        { "delete_installation", Runs::on_pool,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto params = TRY(decode_delete_params(name, args));
                // The reply is what the user must be told, or null.
                auto told = TRY(delete_installation(services.context, params));
                return told ? json(*told) : json(nullptr);
            } },
        // Reads every file of a product: its own thread, so a big product
        // never holds up the pool's library commands.
        { "verify_installation", Runs::on_own_thread,
            [](Services const& services, std::string_view name, json const& args) -> CommandReply {
                auto product_key = TRY(decode_product_key(name, args));
                return value_or(verify_installation(services.context, product_key));
            } },
    } };

    // The command of exactly this name, or null.
    Command const* command_named(std::string_view name)
    {
        auto const found
            = std::find_if(commands.begin(), commands.end(), [&](Command const& c) { return c.name == name; });
        return found == commands.end() ? nullptr : &*found;
    }

    // Runs a call on a thread of its own unless one asking exactly the same
    // runs already; then `reply` gets that one's answer.
    void run_joined(TaskRunner& tasks, std::shared_ptr<JoinedCalls> const& joined, Command const& command,
        Services services, json args, ReplyFn reply)
    {
        std::string key = std::string(command.name) + '\n' + args.dump(-1, ' ', false, json::error_handler_t::replace);
        if (!joined->start_or_join(key, std::move(reply)))
            return;
        tasks.spawn(
            [services = std::move(services), command = &command, args = std::move(args), key = std::move(key), joined] {
                joined->finish(key, guarded([&] { return command->run(services, command->name, args); }));
            });
    }

    // The answers of one call per item, replied at once, in the items' order,
    // when the last has answered; an item whose call failed answers null.
    class AnswerList {
    public:
        AnswerList(std::size_t count, ReplyFn reply)
            : m_answers(count)
            , m_missing(count)
            , m_reply(std::move(reply))
        {
        }

        void answer(std::size_t index, CommandReply const& outcome)
        {
            std::unique_lock lock(m_mutex);
            m_answers[index] = outcome ? outcome.value() : json(nullptr);
            if (--m_missing > 0)
                return;
            json answers(std::move(m_answers));
            lock.unlock();
            m_reply(std::move(answers));
        }

    private:
        std::mutex m_mutex;
        std::vector<json> m_answers;
        std::size_t m_missing;
        ReplyFn m_reply;
    };

}

CommandRouter::CommandRouter(InstallerContext& context, Desktop& desktop, TaskRunner& tasks, DownloadJob download_job,
    RepairJob repair_job, PausedDownloads paused)
    : m_context(context)
    , m_desktop(desktop)
    , m_tasks(tasks)
    , m_download_job(std::move(download_job))
    , m_repair_job(std::move(repair_job))
    , m_paused(std::move(paused))
    , m_running(RunningJobs::create())
    , m_joined(std::make_shared<JoinedCalls>())
{
}

void CommandRouter::validate_paths(json const& args, ReplyFn reply)
{
    auto paths = decode_paths("validate_paths", args);
    if (!paths) {
        reply(paths.error());
        return;
    }
    if (paths->empty()) {
        reply(json::array());
        return;
    }
    // Each path is a `validate_path` call of its own: one that hangs on a dead
    // mount holds its thread alone, and a later check of the same path, alone
    // or in a list, joins it instead of taking another thread.
    Command const& validate_path = *command_named("validate_path");
    auto answers = std::make_shared<AnswerList>(paths->size(), std::move(reply));
    for (std::size_t index = 0; index < paths->size(); ++index) {
        Services services { m_context, m_desktop, m_download_job, m_repair_job, m_running, m_paused, {} };
        run_joined(m_tasks, m_joined, validate_path, std::move(services), json { { "path", (*paths)[index] } },
            [answers, index](CommandReply outcome) { answers->answer(index, outcome); });
    }
}

bool CommandRouter::dispatch(std::string const& name, json const& args, ReplyFn reply)
{
    if (name == "validate_paths") {
        validate_paths(args, std::move(reply));
        return true;
    }
    Command const* command = command_named(name);
    if (!command)
        return false;

    Services services { m_context, m_desktop, m_download_job, m_repair_job, m_running, m_paused, {} };
    if (command->runs == Runs::inline_on_caller) {
        reply(guarded([&] { return command->run(services, command->name, args); }));
        return true;
    }
    if (command->runs == Runs::on_own_thread_joined) {
        run_joined(m_tasks, m_joined, *command, std::move(services), args, std::move(reply));
        return true;
    }
    // The task's copy of the ticket keeps a job registered until it has ended.
    std::shared_ptr<RunningJobs::Ticket> ticket;
    if (command->registers == Registers::download_job) {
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

std::size_t CommandRouter::running_download_count() const { return m_running->count(); }

bool CommandRouter::pause_all_downloads(std::chrono::milliseconds longest) { return m_running->pause_all(longest); }

}
