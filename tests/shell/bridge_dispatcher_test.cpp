/*
 * Sends calls through the dispatcher as JSON text and checks where they end up: in the program's
 * command handler, in a registered operation, or in an error reply. Harness wires a dispatcher to
 * a recording handler and an event hub, and its call() insists on exactly one reply per message.
 * The later tests use the same route for the identity, event and path operations.
 */
#include "shell/bridge/bridge_dispatcher.hpp"
#include "shell/bridge/common_operations.hpp"
#include "shell/bridge/event_hub.hpp"
#include "shell/bridge/path_operations.hpp"
#include "shell/shell_config.hpp"

#include <gtest/gtest.h>
#include <set>

namespace {

using namespace orvane;
using nlohmann::json;

// The names the recording handler accepts. Any other name makes it return false, which leaves the
// dispatcher to answer with the unknown-command error.
std::set<std::string> const program_commands { "get_library", "validate_path", "read_image_file", "open_folder",
    "download_product", "change_install_path", "delete_installation" };

// Records what reached the program's command handler and what each call
// answered, so a test sees both routing and replies.
struct Harness {
    // The handler captures `this` and fills `commands`, a member built after the dispatcher. That
    // works because it only runs once a call arrives, but a Harness must not be copied or moved.
    // The hub gets an empty callback, as the tests read its queue themselves.
    explicit Harness(AutomationMode mode = AutomationMode::Off)
        : dispatcher(PermissionTable::main_window(), mode,
            [this](std::string const& name, json const& args, ReplyFn reply) {
                if (!program_commands.contains(name))
                    return false;
                commands.push_back({ name, args });
                reply(json("ran " + name));
                return true;
            })
        , events([] {})
    {
        add_common_operations(dispatcher, events, app_identity);
    }

    // The reply must arrive before handle_message returns, because the lambda refers to locals of
    // this function. Both a missing and a second reply fail the count.
    CommandReply call(std::string_view message)
    {
        std::optional<CommandReply> answer;
        int replies = 0;
        dispatcher.handle_message(message, [&](CommandReply outcome) {
            ++replies;
            answer.emplace(std::move(outcome));
        });
        EXPECT_EQ(replies, 1) << message;
        // With no reply at all the caller gets an error, so its own check fails instead of an
        // empty optional being read.
        return answer ? std::move(*answer) : CommandReply { Error { "no reply" } };
    }

    // Builds the message as text, so these calls pass through the same parsing as the raw ones.
    CommandReply call(std::string const& name, json args)
    {
        return call(json { { "name", name }, { "args", args } }.dump());
    }

    BridgeDispatcher dispatcher;
    EventHub events;
    std::vector<std::pair<std::string, json>> commands;
};

TEST(BridgeDispatcher, program_commands_reach_the_command_handler_with_their_arguments)
{
    Harness harness;
    auto reply = harness.call("validate_path", { { "path", "/tmp" } });
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, json("ran validate_path"));
    ASSERT_EQ(harness.commands.size(), 1u);
    EXPECT_EQ(harness.commands[0].second, (json { { "path", "/tmp" } }));

    // A call without "args" is a call with no arguments.
    ASSERT_TRUE(harness.call(R"({"name":"get_library"})"));
    // The second recorded call. The handler receives an empty object, so it need not tell absent
    // arguments from empty ones.
    EXPECT_EQ(harness.commands[1].second, json::object());
}

TEST(BridgeDispatcher, unknown_and_near_miss_names_get_the_unknown_command_error)
{
    Harness harness;
    // Covers a dropped letter, an extra one, wrong case, a dash for an underscore, a plural, a
    // misspelt operation and plain nonsense. The empty name belongs here too: it is a text, so the
    // call is well formed and merely unknown.
    for (auto const* name : { "get_libary", "get_libraryy", "Get_library", "validate-path", "delete_installations",
             "dialog:opn", "frobnicate", "" }) {
        auto reply = harness.call(name, json::object());
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error().message, unknown_command_message(name));
    }
    EXPECT_TRUE(harness.commands.empty());
}

TEST(BridgeDispatcher, refused_operations_are_answered_with_an_error_and_never_run)
{
    Harness harness;
    bool ran = false;
    // Registered on purpose: the refusal must come from the permission table, not from the lack of
    // a handler, and `ran` proves the handler was not reached.
    harness.dispatcher.add_operation("dialog:save", [&](json const&, ReplyFn reply) {
        ran = true;
        reply(json(nullptr));
    });
    for (auto const* name : { "dialog:save", "dialog:message", "dialog:ask", "shell:execute" }) {
        auto reply = harness.call(name, json::object());
        ASSERT_FALSE(reply) << name;
        EXPECT_EQ(reply.error().message, refused_operation_message(name));
    }
    EXPECT_FALSE(ran);
}

TEST(BridgeDispatcher, test_operations_are_unknown_outside_automation_runs)
{
    for (auto mode : { AutomationMode::Off, AutomationMode::On }) {
        Harness harness(mode);
        harness.dispatcher.add_operation(
            "test:set_next_folder", [](json const&, ReplyFn reply) { reply(json("set")); });
        auto reply = harness.call("test:set_next_folder", { { "path", "/tmp" } });
        // Both conditions are needed. In a build without automation the operation has no answer in
        // either round, even though it was registered.
        EXPECT_EQ(reply.has_value(), automation_build && mode == AutomationMode::On);
    }
}

TEST(BridgeDispatcher, malformed_calls_are_rejected_with_a_reason)
{
    Harness harness;
    // In order: no text, no JSON, an array instead of an object, no name, a name that is a number,
    // and arguments that are an array. The last one names a real command, so the handler's empty
    // record shows that it was stopped beforehand.
    for (auto const* message :
        { "", "not json", "[]", R"({"args":{}})", R"({"name":42})", R"({"name":"get_library","args":[1]})" }) {
        auto reply = harness.call(std::string_view(message));
        ASSERT_FALSE(reply) << message;
        EXPECT_NE(reply.error().message.find("malformed call"), std::string::npos) << message;
    }
    EXPECT_TRUE(harness.commands.empty());
}

TEST(BridgeDispatcher, a_throwing_operation_becomes_an_error_reply)
{
    Harness harness;
    // Throws without using its reply, so the single reply that call() demands has to come from the
    // dispatcher, carrying the exception's text.
    harness.dispatcher.add_operation(
        "app:shell_version", [](json const&, ReplyFn) { throw std::runtime_error("window gone"); });
    auto reply = harness.call("app:shell_version", json::object());
    ASSERT_FALSE(reply);
    EXPECT_NE(reply.error().message.find("window gone"), std::string::npos);
}

TEST(CommonOperations, identity_queries_answer_the_compiled_in_identity)
{
    Harness harness;
    // The {} becomes a JSON null here, so these calls send "args": null and are still accepted.
    EXPECT_EQ(*harness.call("app:name", {}), json("storeinstaller"));
    EXPECT_EQ(*harness.call("app:version", {}), json("0.1.0"));
    EXPECT_EQ(*harness.call("app:identifier", {}), json("com.storeInstaller.dev"));
}

TEST(CommonOperations, listening_gives_distinct_ids_and_only_subscribed_events_are_queued)
{
    Harness harness;
    auto first = harness.call("event:listen", { { "event", "download-progress" } });
    auto second = harness.call("event:listen", { { "event", "download-progress" } });
    ASSERT_TRUE(first && second);
    // Both listen to the same event, so the id is what tells them apart when one is removed.
    EXPECT_NE(*first, *second);

    harness.events.emit("download-progress", { { "id", "a" } });
    harness.events.emit("done_adding_product", { { "downloadId", "a" } });
    // Two listeners still give one queued event, and the event nobody listens to is dropped.
    // take_all() also empties the queue, so the later counts start from zero.
    EXPECT_EQ(harness.events.queue().take_all().size(), 1u);

    ASSERT_TRUE(harness.call("event:unlisten", { { "event", "download-progress" }, { "id", *first } }));
    harness.events.emit("download-progress", { { "id", "b" } });
    EXPECT_EQ(harness.events.queue().take_all().size(), 1u) << "one listener is left";
    ASSERT_TRUE(harness.call("event:unlisten", { { "event", "download-progress" }, { "id", *second } }));
    harness.events.emit("download-progress", { { "id", "c" } });
    EXPECT_TRUE(harness.events.queue().take_all().empty());

    auto bad = harness.call("event:listen", { { "event", 3 } });
    ASSERT_FALSE(bad);
    EXPECT_EQ(
        bad.error().message, R"(Invalid argument "event" of command "event:listen": expected a string, got a number)");
    EXPECT_FALSE(harness.call("event:unlisten", { { "event", "x" }, { "id", "1" } }));
}

#ifdef ORVANE_AUTOMATION
// Uses automation mode and adds the path operations itself, since Harness only registers the
// common ones.
TEST(PathOperations, path_helpers)
{
    Harness harness(AutomationMode::On);
    add_path_operations(harness.dispatcher);
    struct Case {
        char const* operation;
        json args;
        // "/c" does not restart the path: joining gives "/a/b/c", where the / operator of
        // std::filesystem would give "/c". The result is also normalized, so "a" and "../b" become
        // "b". An extension comes without its dot and is empty if there is none, and a bare file
        // name has "." as its folder.
        json expected;
    } const cases[] = {
        { "path:basename", { { "path", "/home/u/Kits/Drums/" } }, "Drums" },
        { "path:basename", { { "path", "/home/u/cover.jpg" } }, "cover.jpg" },
        { "path:dirname", { { "path", "/home/u/cover.jpg" } }, "/home/u" },
        { "path:dirname", { { "path", "cover.jpg" } }, "." },
        { "path:extname", { { "path", "/home/u/cover.jpg" } }, "jpg" },
        { "path:extname", { { "path", "/home/u/README" } }, "" },
        { "path:is_absolute", { { "path", "/home" } }, true },
        { "path:is_absolute", { { "path", "home" } }, false },
        { "path:normalize", { { "path", "/a/./b/../c" } }, "/a/c" },
        { "path:join", { { "paths", { "/a", "b", "/c" } } }, "/a/b/c" },
        { "path:join", { { "paths", { "a", "../b" } } }, "b" },
    };
    for (auto const& c : cases) {
        auto reply = harness.call(c.operation, c.args);
        ASSERT_TRUE(reply) << c.operation << " " << c.args;
        EXPECT_EQ(*reply, c.expected) << c.operation << " " << c.args;
    }
    // "/x", "y" and ".." make "/x/y/..", which reduces to "/x". Starting from an absolute path
    // keeps the result independent of the working folder.
    auto resolved = harness.call("path:resolve", { { "paths", { "/x", "y", ".." } } });
    ASSERT_TRUE(resolved);
    EXPECT_EQ(*resolved, json("/x"));
    struct Rejection {
        char const* operation;
        json args;
        char const* message;
    } const rejections[] = {
        { "path:join", { { "paths", "a" } },
            R"(Invalid argument "paths" of command "path:join": expected an array, got a string)" },
        { "path:join", { { "paths", { "a", 1 } } },
            R"(Invalid argument "paths" of command "path:join": expected an array of strings, got a number in it)" },
        { "path:basename", json::object(), R"(Missing argument "path" of command "path:basename")" },
    };
    for (auto const& r : rejections) {
        auto reply = harness.call(r.operation, r.args);
        ASSERT_FALSE(reply) << r.operation << " " << r.args;
        EXPECT_EQ(reply.error().message, r.message);
    }
}

#endif

}
