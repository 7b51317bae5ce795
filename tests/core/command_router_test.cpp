/*
 * Checks the command router from the outside: which names it accepts, how it words bad arguments,
 * where the work runs, and how jobs fail, stop and are waited for. Each test builds its own
 * RouterHarness, whose job and repair members are replaced with functions that record, fail, throw
 * or wait. harness.call() hands back the reply itself and suits commands that end on their own.
 * Jobs that wait for a cancel go through router.dispatch() with a promise, so that the test thread
 * stays free to stop them.
 */
#include "core/core_test_support.hpp"

#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <stop_token>

namespace orvane {
namespace {

    using nlohmann::json;
    using testing::read_file;
    using testing::RouterHarness;

    // A name must match in full: the list has near misses by a letter, by case, by separator, and
    // by a trailing space or line break.
    TEST(CommandRouterTest, names_that_are_not_exactly_a_command_are_not_handled)
    {
        RouterHarness harness;
        for (std::string name : { "get_libary", "get_librarys", "Get_library", "get-library", "getLibrary", "",
                 "download_products", "delete_installations", "open_folde", "read_image_file ", "validate_path\n" }) {
            SCOPED_TRACE(name);
            bool replied = false;
            // A false return means the reply function was not used, so the caller still has to
            // answer. Both halves are checked, since a reply together with false would give two
            // answers.
            EXPECT_FALSE(harness.router.dispatch(name, json::object(), [&](CommandReply) { replied = true; }));
            EXPECT_FALSE(replied);
        }
    }

    // Rejection is checked twice over: the exact message of each case, then the absence of side
    // effects once all of them have run.
    TEST(CommandRouterTest, bad_arguments_are_rejected_before_the_command_runs)
    {
        RouterHarness harness;
        harness.add_product("a", (harness.folder / "a").string());
        // A real folder, so that a delete running in spite of its bad arguments would have
        // something to remove.
        std::filesystem::create_directory(harness.folder / "a");
        // Taken after the product was added, so the comparison at the end covers only what the
        // rejected calls did.
        auto const library_before = read_file(harness.config());

        json const good_download = { { "productCode", "C" }, { "downloadId", "D" }, { "installDir", "/i" } };
        struct Case {
            char const* command;
            json args;
            std::string message;
        };
        // Member names are matched exactly, and the commands differ in spelling:
        // change_install_path reads productKey, while delete_installation reads product_key, so
        // each case with the other spelling reports a missing member. Values are not converted
        // either: the text "true" and the number 1 both fail as delete_files. An array in place of
        // the arguments object counts as an object without the argument.
        Case const cases[] = {
            { "validate_path", json::object(), R"(Missing argument "path" of command "validate_path")" },
            { "open_folder", { { "Path", "/tmp" } }, R"(Missing argument "path" of command "open_folder")" },
            { "read_image_file", { { "path", 7 } },
                R"(Invalid argument "path" of command "read_image_file": expected a string, got a number)" },
            { "open_folder", { { "path", nullptr } },
                R"(Invalid argument "path" of command "open_folder": expected a string, got null)" },
            { "validate_path", json::array({ "/tmp" }), R"(Missing argument "path" of command "validate_path")" },
            { "validate_paths", json::object(), R"(Missing argument "paths" of command "validate_paths")" },
            { "validate_paths", { { "paths", "/tmp" } },
                R"(Invalid argument "paths" of command "validate_paths": expected an array, got a string)" },
            { "validate_paths", { { "paths", { "/tmp", 7 } } },
                R"(Invalid argument "paths" of command "validate_paths": expected an array of strings, got a number in it)" },
            { "download_product", json::object(), R"(Missing argument "params" of command "download_product")" },
            { "download_product", { { "params", "text" } },
                R"(Invalid argument "params" of command "download_product": expected an object, got a string)" },
            { "download_product", { { "params", { { "productCode", "C" }, { "downloadId", "D" } } } },
                R"(Invalid argument "params" of command "download_product": missing member "installDir")" },
            { "download_product",
                { { "params", { { "productCode", "C" }, { "downloadId", 5 }, { "installDir", "/i" } } } },
                R"(Invalid argument "params" of command "download_product": member "downloadId" must be a string, got a number)" },
            { "change_install_path", { { "params", { { "productKey", "a" } } } },
                R"(Invalid argument "params" of command "change_install_path": missing member "newInstallPath")" },
            { "change_install_path", { { "params", { { "product_key", "a" }, { "newInstallPath", "/n" } } } },
                R"(Invalid argument "params" of command "change_install_path": missing member "productKey")" },
            { "delete_installation",
                { { "params", { { "productKey", "a" }, { "installPath", "/x" }, { "delete_files", false } } } },
                R"(Invalid argument "params" of command "delete_installation": missing member "product_key")" },
            { "delete_installation",
                { { "params", { { "product_key", "a" }, { "installPath", "/x" }, { "delete_files", "true" } } } },
                R"(Invalid argument "params" of command "delete_installation": member "delete_files" must be a boolean, got a string)" },
            { "delete_installation",
                { { "params", { { "product_key", "a" }, { "installPath", "/x" }, { "delete_files", 1 } } } },
                R"(Invalid argument "params" of command "delete_installation": member "delete_files" must be a boolean, got a number)" },
            { "delete_installation",
                { { "params", { { "product_key", "a" }, { "installPath", (harness.folder / "a").string() } } } },
                R"(Invalid argument "params" of command "delete_installation": missing member "delete_files")" },
        };
        for (auto const& c : cases) {
            // The command names repeat across the cases, so a failure is labelled with the
            // arguments that caused it.
            SCOPED_TRACE(c.args.dump());
            auto reply = harness.call(c.command, c.args);
            // A fatal check, because the next line reads error(), which a successful reply does
            // not have.
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, c.message);
        }
        // No download started, no folder was opened, and both the library file and the folder on
        // disk are as they were.
        EXPECT_EQ(harness.jobs_run, 0);
        EXPECT_TRUE(harness.desktop.opened().empty());
        EXPECT_EQ(read_file(harness.config()), library_before);
        EXPECT_TRUE(std::filesystem::exists(harness.folder / "a"));
    }

    // Compares the list command with the single one, so the two cannot drift apart in what they
    // call a valid path.
    TEST(CommandRouterTest, validate_paths_answers_each_path_as_validate_path_does_in_the_list_order)
    {
        RouterHarness harness;
        std::filesystem::create_directory(harness.folder / "kit");
        // A plain file exists but is no folder, which makes the difference between "exists" and
        // "valid" visible.
        testing::write_file(harness.folder / "file", "not a folder");
        std::string const kit = (harness.folder / "kit").string();
        std::string const file = (harness.folder / "file").string();
        std::string const gone = (harness.folder / "gone").string();
        struct Case {
            std::vector<std::string> paths;
            json answers;
        };
        // Answers are matched by position only. In the last case kit stands at index 1 and 3 and
        // gets true at both, so duplicates are neither merged nor dropped; an empty list gives an
        // empty array and not an error.
        Case const cases[] = {
            { {}, json::array() },
            { { kit }, { true } },
            { { gone, kit, file, kit, "" }, { false, true, false, true, false } },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(json(c.paths).dump());
            auto reply = harness.call("validate_paths", { { "paths", c.paths } });
            ASSERT_TRUE(reply) << reply.error().message;
            EXPECT_EQ(*reply, c.answers);
            // Asks for the same path alone and expects the answer found at the same index of the
            // list.
            for (std::size_t index = 0; index < c.paths.size(); ++index)
                EXPECT_EQ(*harness.call("validate_path", { { "path", c.paths[index] } }), c.answers[index]);
        }
    }

    // Unknown members are tried at both levels: extra inside params and unused beside it. Neither
    // stops the command nor changes its effect.
    TEST(CommandRouterTest, members_a_record_does_not_name_are_ignored)
    {
        RouterHarness harness;
        harness.add_product("a", "/old");
        auto reply = harness.call("change_install_path",
            { { "params", { { "productKey", "a" }, { "newInstallPath", "/new" }, { "extra", { 1, 2 } } } },
                { "unused", true } });
        ASSERT_TRUE(reply) << reply.error().message;
        EXPECT_EQ(*reply, nullptr);
        // get_library replies with a string holding JSON text, so it has to be parsed before a
        // member can be read.
        auto library = json::parse(harness.call("get_library")->get<std::string>());
        // The file's member is install_path although the argument was newInstallPath; reading it
        // back shows that the change was stored and not just accepted.
        EXPECT_EQ(library["a"]["install_path"], "/new");
    }

    // The counters are never reset, so the expected numbers add up from block to block: spawned
    // goes 0, 2, 2, 3 and posted goes 0, 0, 4, 4. A command added in the middle shifts all the
    // numbers after it.
    TEST(CommandRouterTest, each_command_runs_where_its_kind_says)
    {
        RouterHarness harness;
        // Commands that never wait for the file system answer before dispatch
        // returns, on the caller's thread.
        for (auto const& [name, args] :
            { std::pair<std::string, json> { "pause_download", { { "downloadId", "none" } } },
                { "running_download_count", json::object() } }) {
            SCOPED_TRACE(name);
            // A plain bool is enough, because the reply must come on this thread before dispatch
            // returns.
            bool replied = false;
            std::thread::id replied_on;
            ASSERT_TRUE(harness.router.dispatch(name, args, [&](CommandReply) {
                replied = true;
                replied_on = std::this_thread::get_id();
            }));
            EXPECT_TRUE(replied);
            EXPECT_EQ(replied_on, std::this_thread::get_id());
        }
        // The sum is zero only if neither way of leaving the calling thread was used.
        EXPECT_EQ(harness.tasks.posted + harness.tasks.spawned, 0);

        // Those that ask the file system about a path get a thread each.
        ASSERT_TRUE(harness.call("validate_path", { { "path", "/nonexistent" } }));
        // Reading a missing file fails, yet it still counts: the thread is taken before the
        // outcome is known.
        ASSERT_FALSE(harness.call("read_image_file", { { "path", "/nonexistent" } }));
        EXPECT_EQ(harness.tasks.spawned, 2);
        EXPECT_EQ(harness.tasks.posted, 0);

        // Opening a folder waits for the desktop to find the folder's
        // handler, so it runs on the pool like the short tasks.
        ASSERT_TRUE(harness.call("get_library"));
        ASSERT_TRUE(harness.call("open_folder", { { "path", "/nonexistent" } }));
        // This test never adds a product "k"; the change and the delete below succeed all the
        // same, and only the place they run matters here.
        ASSERT_TRUE(harness.call(
            "change_install_path", { { "params", { { "productKey", "k" }, { "newInstallPath", "/" } } } }));
        ASSERT_TRUE(harness.call("delete_installation",
            { { "params", { { "product_key", "k" }, { "installPath", "/x" }, { "delete_files", false } } } }));
        EXPECT_EQ(harness.tasks.posted, 4);
        EXPECT_EQ(harness.tasks.spawned, 2);

        // A download job gets a thread of its own, even when rejected.
        ASSERT_FALSE(harness.call("download_product", json::object()));
        EXPECT_EQ(harness.tasks.spawned, 3);
        EXPECT_EQ(harness.tasks.posted, 4);
    }

    // Covers both ends of a job: the three members arrive in the fields of DownloadParams, and the
    // Result comes back as the reply.
    TEST(CommandRouterTest, download_product_runs_the_job_with_its_params_and_replies_with_its_outcome)
    {
        RouterHarness harness;
        DownloadParams seen;
        harness.job = [&](DownloadParams const& params, std::stop_token) -> Result<void> {
            // Copied, since params is only a reference to something the job does not own. The test
            // reads seen after the reply, which the job can only cause by returning.
            seen = params;
            return {};
        };
        json const params = { { "productCode", "CODE-1" }, { "downloadId", "6f1c" }, { "installDir", "/home/u/Kits" } };
        auto reply = harness.call("download_product", { { "params", params } });
        ASSERT_TRUE(reply);
        // A Result<void> has no value to send, so success is the JSON null.
        EXPECT_EQ(*reply, nullptr);
        EXPECT_EQ(seen.product_code, "CODE-1");
        EXPECT_EQ(seen.download_id, "6f1c");
        EXPECT_EQ(seen.install_dir, "/home/u/Kits");

        // The second job fails by returning an Error. Its text arrives unchanged, without the
        // prefix that a thrown exception gets.
        harness.job
            = [](DownloadParams const&, std::stop_token) -> Result<void> { return Error { "Download was refused" }; };
        reply = harness.call("download_product", { { "params", params } });
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, "Download was refused");
        // The job that failed counts as run too.
        EXPECT_EQ(harness.jobs_run, 2);
    }

    // An exception in a job must not end the process or leave the call unanswered; it becomes an
    // error reply with a prefix that sets it apart from an ordinary failure.
    TEST(CommandRouterTest, a_body_that_throws_still_replies_once_and_the_router_goes_on)
    {
        RouterHarness harness;
        harness.job = [](DownloadParams const&, std::stop_token) -> Result<void> { throw std::runtime_error("boom"); };
        auto reply = harness.call("download_product",
            { { "params", { { "productCode", "C" }, { "downloadId", "D" }, { "installDir", "/i" } } } });
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().message, "Unexpected failure: boom");
        // A throw outside the library lock leaves the library usable; the next test covers a throw
        // while the lock is held.
        EXPECT_TRUE(harness.call("get_library"));
    }

    // Once a function has thrown while holding the library lock, the data behind it may be half
    // changed, so later commands must refuse to use it.
    TEST(CommandRouterTest, library_commands_fail_with_the_lock_message_once_the_lock_is_poisoned)
    {
        RouterHarness harness;
        harness.add_product("a", "/a");
        // A download's finishing step dying while it holds the lock.
        harness.job = [&](DownloadParams const&, std::stop_token) -> Result<void> {
            // The exception starts inside with_library(), and so passes through the code that
            // holds the lock on its way to the job's caller.
            return harness.context.with_library([](RuntimeSetting&) -> Result<void> { throw std::bad_alloc(); });
        };
        auto died = harness.call("download_product",
            { { "params", { { "productCode", "C" }, { "downloadId", "D" }, { "installDir", "/i" } } } });
        ASSERT_FALSE(died);
        // The call that broke the lock reports its own exception, not the lock message. The text
        // after the prefix is what() of std::bad_alloc, which the standard library chooses.
        EXPECT_EQ(died.error().message, "Unexpected failure: std::bad_alloc");

        // Read from disk and not through get_library, which no longer answers at this point.
        auto const library_before = read_file(harness.config());
        struct Case {
            char const* command;
            json args;
        };
        // The arguments are all valid, so the only thing left to fail is the lock. Reading is
        // refused just as the two writing commands are.
        Case const cases[] = {
            { "get_library", json::object() },
            { "change_install_path", { { "params", { { "productKey", "a" }, { "newInstallPath", "/n" } } } } },
            { "delete_installation",
                { { "params", { { "product_key", "a" }, { "installPath", "/x" }, { "delete_files", false } } } } },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.command);
            auto reply = harness.call(c.command, c.args);
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, "Failed to acquire lock!");
        }
        // A refused change or delete must not write the file before it finds the lock unusable.
        EXPECT_EQ(read_file(harness.config()), library_before);
    }

    // A job that waits for its stop token, as a download waits on the network.
    Result<void> job_until_cancelled(std::stop_token stop)
    {
        std::mutex mutex;
        // Only condition_variable_any has a wait that takes a stop token; std::condition_variable
        // does not.
        std::condition_variable_any woken;
        std::unique_lock lock(mutex);
        // The predicate is never true, so only a stop request ends this wait. A request made
        // before the wait began ends it at once, so an early cancel is not lost.
        woken.wait(lock, stop, [] { return false; });
        return Error { "Download cancelled" };
    }

    // Runs two jobs side by side and stops them one after the other, to show that the id alone
    // picks the job.
    TEST(CommandRouterTest, cancel_download_stops_exactly_the_job_it_names)
    {
        RouterHarness harness;
        harness.job = [](DownloadParams const&, std::stop_token stop) { return job_until_cancelled(stop); };
        auto start = [&](std::string const& id) {
            // A promise can be moved but not copied, so the reply function holds it by shared
            // pointer. That also keeps it alive after start() has returned. A second reply would
            // make set_value throw.
            auto reply = std::make_shared<std::promise<CommandReply>>();
            // Dispatched on this thread, then cancelled at once: the job must
            // already be registered even if its thread has not started yet.
            EXPECT_TRUE(harness.router.dispatch("download_product",
                { { "params", { { "productCode", "C" }, { "downloadId", id }, { "installDir", "/i" } } } },
                [reply](CommandReply answer) { reply->set_value(std::move(answer)); }));
            // The future may be taken after the reply has arrived, since the promise keeps the
            // value.
            return reply->get_future();
        };
        auto first = start("first");
        auto second = start("second");

        // The cancel has a reply of its own, null; the outcome of the stopped download comes
        // through that download's own promise.
        auto cancelled = harness.call("cancel_download", { { "downloadId", "first" } });
        ASSERT_TRUE(cancelled);
        EXPECT_EQ(*cancelled, nullptr);
        // Blocks until the first job has ended, so the check on the second job below is made after
        // the cancel took effect.
        CommandReply const first_reply = first.get();
        ASSERT_FALSE(first_reply);
        EXPECT_EQ(first_reply.error().message, "Download cancelled");

        // The other job still runs until it is named.
        EXPECT_EQ(second.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        // Also needed for the test to finish: a job that is never cancelled would wait forever.
        ASSERT_TRUE(harness.call("cancel_download", { { "downloadId", "second" } }));
        EXPECT_FALSE(second.get());
    }

    // Has two halves: jobs that stop when asked, where the call must report success, and one job
    // that does not end in time, where it must give up and say so.
    TEST(CommandRouterTest, pausing_every_download_at_quit_waits_until_each_job_has_ended)
    {
        RouterHarness harness;
        std::atomic<int> ended { 0 };
        // A second job that does not stop until the test lets it, as one
        // finishing a file that was there before.
        std::promise<void> release;
        // A shared future can be waited on by reference from the job's thread while the test
        // thread keeps the promise.
        std::shared_future<void> released = release.get_future().share();
        harness.job = [&](DownloadParams const& params, std::stop_token stop) {
            Result<void> outcome = job_until_cancelled(stop);
            if (params.download_id == "stubborn")
                released.wait();
            // Counted just before the job returns, so the number says how many jobs got past their
            // waits, not how many were asked to stop.
            ++ended;
            return outcome;
        };
        std::vector<std::future<CommandReply>> replies;
        for (std::string const id : { "first", "second" }) {
            auto reply = std::make_shared<std::promise<CommandReply>>();
            // Taken before dispatch and kept, so that both outcomes can be read after the pause.
            replies.push_back(reply->get_future());
            EXPECT_TRUE(harness.router.dispatch("download_product",
                { { "params", { { "productCode", "C" }, { "downloadId", id }, { "installDir", "/i" } } } },
                [reply](CommandReply answer) { reply->set_value(std::move(answer)); }));
        }
        // The minute is an upper limit and not a delay: the call returns as soon as both jobs have
        // ended. True means that none was left.
        EXPECT_TRUE(harness.router.pause_all_downloads(std::chrono::minutes(1)));
        // Checked without waiting for the replies first, because the pause itself promises that
        // the jobs are over.
        EXPECT_EQ(ended.load(), 2);
        EXPECT_EQ(harness.router.running_download_count(), 0u);
        // The paused downloads still answer their callers, with the error their job returned.
        for (auto& reply : replies)
            EXPECT_FALSE(reply.get());

        auto stubborn = std::make_shared<std::promise<CommandReply>>();
        auto stubborn_reply = stubborn->get_future();
        EXPECT_TRUE(harness.router.dispatch("download_product",
            { { "params", { { "productCode", "C" }, { "downloadId", "stubborn" }, { "installDir", "/i" } } } },
            [stubborn](CommandReply answer) { stubborn->set_value(std::move(answer)); }));
        // The wait gives up on a job that has not ended; quitting goes on.
        EXPECT_FALSE(harness.router.pause_all_downloads(std::chrono::milliseconds(0)));
        // Without this the job would never return, and the get() below would block for good.
        release.set_value();
        // That this returns at all shows that the call which gave up had still requested the stop:
        // the job reaches released.wait() only after its token fires.
        EXPECT_FALSE(stubborn_reply.get());
        // The two jobs of the first half plus the stubborn one. It has ended before the test
        // returns, which matters because the job uses ended and released by reference.
        EXPECT_EQ(ended.load(), 3);
    }

    // Repairs share the rules of downloads: arguments are checked on the job's own thread, and
    // cancel_download finds the job by its downloadId.
    TEST(CommandRouterTest, repair_installation_runs_its_job_on_a_thread_of_its_own_that_cancel_download_stops)
    {
        RouterHarness harness;
        for (auto const& [args, message] : std::vector<std::pair<json, std::string>> {
                 { json::object(), R"(Missing argument "params" of command "repair_installation")" },
                 { { { "params", { { "productKey", "k" } } } },
                     R"(Invalid argument "params" of command "repair_installation": missing member "downloadId")" },
             }) {
            auto reply = harness.call("repair_installation", args);
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error().message, message);
        }
        // Each of the two rejected calls took a thread although no job ran.
        EXPECT_EQ(harness.tasks.spawned, 2);
        EXPECT_EQ(harness.jobs_run, 0);

        RepairParams seen;
        harness.repair = [&](RepairParams const& params, std::stop_token stop) -> Result<void> {
            // Stored before the wait, so the parameters are there even if the cancel arrives
            // first.
            seen = params;
            (void)job_until_cancelled(stop);
            // Returned in place of the "Download cancelled" from the helper, so the reply below
            // can only have come from the repair function.
            return Error { "Repair cancelled" };
        };
        auto reply = std::make_shared<std::promise<CommandReply>>();
        // Dispatched and not called: the reply comes only after the cancel, so waiting for it here
        // would block the test for good.
        ASSERT_TRUE(harness.router.dispatch("repair_installation",
            { { "params", { { "productKey", "deep-kit" }, { "downloadId", "r1" } } } },
            [reply](CommandReply answer) { reply->set_value(std::move(answer)); }));
        ASSERT_TRUE(harness.call("cancel_download", { { "downloadId", "r1" } }));
        // Waits for the repair to end, which also makes it fine to read seen without a lock
        // afterwards.
        CommandReply const cancelled = reply->get_future().get();
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().message, "Repair cancelled");
        EXPECT_EQ(seen.product_key, "deep-kit");
        EXPECT_EQ(seen.download_id, "r1");
        // Two rejected calls and this one; the cancel took no thread of its own.
        EXPECT_EQ(harness.tasks.spawned, 3);
    }

    // A cancel can cross with the end of its job, so an id that names nothing running is a success
    // and not an error.
    TEST(CommandRouterTest, cancel_download_of_an_unknown_or_ended_job_replies_null)
    {
        RouterHarness harness;
        // The call returns with the job's reply, so "done" is the id of a job that did run and is
        // over.
        ASSERT_TRUE(harness.call("download_product",
            { { "params", { { "productCode", "C" }, { "downloadId", "done" }, { "installDir", "/i" } } } }));
        for (std::string const id : { "done", "never-started", "" }) {
            SCOPED_TRACE(id);
            CommandReply reply = harness.call("cancel_download", { { "downloadId", id } });
            ASSERT_TRUE(reply);
            // The same null as for a cancel that stopped something; the caller cannot tell the two
            // apart from this reply.
            EXPECT_EQ(*reply, nullptr);
        }
    }

    // The id must be given as text and at the top level of the arguments.
    TEST(CommandRouterTest, cancel_download_without_a_text_download_id_is_rejected)
    {
        RouterHarness harness;
        struct Case {
            json args;
            std::string error;
        };
        // The last case nests the id under params, where download_product expects it.
        // cancel_download does not look there, so the id counts as missing and not as invalid.
        Case const cases[] = {
            { json::object(), "Missing argument \"downloadId\" of command \"cancel_download\"" },
            { { { "downloadId", 7 } },
                "Invalid argument \"downloadId\" of command \"cancel_download\": expected a string, got a number" },
            { { { "params", { { "downloadId", "x" } } } },
                "Missing argument \"downloadId\" of command \"cancel_download\"" },
        };
        for (auto const& c : cases) {
            auto reply = harness.call("cancel_download", c.args);
            ASSERT_FALSE(reply);
            // The whole text is compared, so both the argument's name and the type that was found
            // belong to what callers may rely on.
            EXPECT_EQ(reply.error().message, c.error);
        }
    }

}
}
