// Process entry: creates the library store before any window exists, wires the
// commands to the shell and runs the window until it closes.

#include "installer_context/app_folder.hpp"
#include "installer_context/installer_context.hpp"
#include "installer_context/settings/runtime_setting.hpp"
#include "lib/command_router.hpp"
#include "lib/delivery/download_job.hpp"
#include "lib/delivery/repair_job.hpp"
#include "lib/delivery/unfinished_downloads.hpp"
#include "lib/worker_pool.hpp"
#include "shell/assets/page_assets.hpp"
#include "shell/shell.hpp"
#include "shell/startup_thread.hpp"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace {

using namespace orvane;

// Only automation builds look at the command line at all: WebKitWebDriver
// starts the app with --automation. Every other build reads no arguments.
ShellOptions shell_options([[maybe_unused]] int argc, [[maybe_unused]] char** argv)
{
    ShellOptions options;
#ifdef ORVANE_AUTOMATION
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--automation")
            options.automation = AutomationMode::On;
    }
#endif
    return options;
}

int fail(std::string const& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    return EXIT_FAILURE;
}

// How long quitting waits for the running downloads to pause.
constexpr std::chrono::seconds pause_at_quit { 5 };

// Download jobs run on threads of their own and may still be working when the
// window closes; ending without unwinding the objects they use is the only
// exit that cannot race them. Nothing is saved at exit anyway.
[[noreturn]] void end_process(int status)
{
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

int run(int argc, char** argv)
{
    // Before any thread starts: the backend may set the environment its
    // helper processes inherit.
    auto shell = create_platform_shell(shell_options(argc, argv));

    auto app_folder = AppFolder::of_running_executable();
    if (!app_folder)
        return fail(app_folder.error().message);
    auto setting = RuntimeSetting::create(*app_folder);
    if (!setting)
        return fail(setting.error().message);
    InstallerContext context(std::move(setting.value()));

    // A file-size limit must end a download with a clear error, not the process.
    std::signal(SIGXFSZ, SIG_IGN);
    UnfinishedDownloads unfinished(*app_folder / UnfinishedDownloads::file_name);

    WorkerPool pool;
    EventSink& events = shell->events();
    CommandRouter router(
        context, shell->desktop(), pool,
        [&context, &unfinished, &events](DownloadParams const& params, JobStop stop) {
            return run_download_job(params, DeliveryEndpoints { ORVANE_DELIVERY_SERVICE_URL }, context, unfinished,
                events, std::move(stop));
        },
        [&context, &events](RepairParams const& params, JobStop stop) {
            return run_repair_job(
                params, DeliveryEndpoints { ORVANE_DELIVERY_SERVICE_URL }, context, events, std::move(stop));
        },
        PausedDownloads { [&unfinished] { return listing_answer(unfinished.list()); },
            [&unfinished, &context](std::string const& id) {
                unfinished.discard(id, [&context](std::filesystem::path const& path) {
                    return context.claims().claimed_by_other(path, nullptr);
                });
            } });

    std::optional<Result<ShellConfig>> config;
    auto started = run_on_startup_thread(
        [&config] { config.emplace(build_shell_config(page_assets(), ORVANE_PRODUCT_SERVICE_URL)); });
    if (!started && started.error().message == startup_thread_failure)
        return fail(startup_thread_failure);
    if (!started || !config || !*config) {
        auto const reason = !started ? started.error().message : config ? config->error().message : "no configuration";
        return fail("the generated configuration failed during creation: " + reason);
    }

    auto ran = shell->run(
        config->value(),
        [&router](std::string const& name, nlohmann::json const& args, ReplyFn reply) {
            return router.dispatch(name, args, std::move(reply));
        },
        [&router] { return router.running_download_count(); });
    // Each running download is paused as its card's control would pause it:
    // its partial file is flushed and kept with its record, and what it had
    // unpacked beside the download goes, so the next start continues it into
    // a folder that holds nothing half-written. A job that does not end in
    // time is cut short by the exit all the same.
    (void)router.pause_all_downloads(pause_at_quit);
    end_process(ran ? EXIT_SUCCESS : fail("error while running the application: " + ran.error().message));
}

}

int main(int argc, char** argv) { return run(argc, argv); }
