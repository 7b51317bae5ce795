// The window's thread dispatches every command. Here a folder stands in for a
// network mount that has stopped answering (stat() and open() below it wait
// until the test releases it): a command about a path there must not hold
// the dispatching thread, which goes on answering everything else.

#include "core/core_test_support.hpp"
#include "support/stalled_folder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    using nlohmann::json;
    using testing::RouterHarness;
    using testing::write_file;

    // Dispatches on this thread and keeps the one reply for later.
    struct PendingCall {
        std::shared_ptr<std::promise<CommandReply>> promise = std::make_shared<std::promise<CommandReply>>();
        std::future<CommandReply> future = promise->get_future();

        PendingCall(RouterHarness& harness, std::string const& name, json const& args)
        {
            EXPECT_TRUE(harness.router.dispatch(
                name, args, [promise = promise](CommandReply reply) { promise->set_value(std::move(reply)); }));
        }
        bool answered() const { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    };

    TEST(WindowThreadTest, a_path_command_that_hangs_leaves_the_caller_answering_every_other_call)
    {
        struct Case {
            char const* command;
            // The reply once the mount answers again.
            json released;
        };
        Case const cases[] = {
            { "validate_path", json(true) },
            { "read_image_file", json("Y292ZXI=") },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.command);
            RouterHarness harness;
            auto const mount = harness.folder / "dead-mount";
            std::filesystem::create_directory(mount);
            write_file(mount / "cover.jpg", "cover");
            write_file(harness.folder / "local.jpg", "local");
            std::string const path = (mount / (c.command == std::string("validate_path") ? "" : "cover.jpg")).string();
            testing::stall_folder(mount.c_str());

            PendingCall hung(harness, c.command, { { "path", path } });
            testing::wait_for_stalled_calls(1);
            EXPECT_FALSE(hung.answered());

            // The same question again joins the hung call: no second thread.
            int const spawned = harness.tasks.spawned;
            PendingCall again(harness, c.command, { { "path", path } });
            EXPECT_EQ(harness.tasks.spawned, spawned);

            // Meanwhile every other call is answered, the path commands too.
            EXPECT_EQ(*harness.call("validate_path", { { "path", harness.folder.str() } }), true);
            EXPECT_EQ(
                *harness.call("read_image_file", { { "path", (harness.folder / "local.jpg").string() } }), "bG9jYWw=");
            EXPECT_EQ(*harness.call("get_library"), "{}");
            EXPECT_EQ(*harness.call("open_folder", { { "path", path } }), nullptr);
            EXPECT_EQ(*harness.call("cancel_download", { { "downloadId", "none" } }), nullptr);
            EXPECT_FALSE(hung.answered());
            EXPECT_FALSE(again.answered());

            testing::release_stalled_folder();
            for (auto* call : { &hung, &again }) {
                auto reply = call->future.get();
                ASSERT_TRUE(reply) << reply.error().message;
                EXPECT_EQ(*reply, c.released);
            }
            // Once answered, the next call runs anew.
            EXPECT_EQ(*harness.call(c.command, { { "path", path } }), c.released);
            EXPECT_GT(harness.tasks.spawned, spawned);
        }
    }

    TEST(WindowThreadTest, a_hung_path_in_a_list_holds_up_only_that_list_and_is_never_checked_twice_at_once)
    {
        RouterHarness harness;
        auto const mount = harness.folder / "dead-mount";
        std::filesystem::create_directory(mount);
        std::filesystem::create_directory(harness.folder / "live");
        std::string const dead = mount.string();
        std::string const live = (harness.folder / "live").string();
        testing::stall_folder(mount.c_str());

        PendingCall list(harness, "validate_paths", { { "paths", { live, dead } } });
        testing::wait_for_stalled_calls(1);
        EXPECT_FALSE(list.answered());

        // The live one is checked and answered meanwhile. Once that answer is
        // in, no check of it runs any more, whichever thread did it.
        EXPECT_EQ(*harness.call("validate_path", { { "path", live } }), true);
        // The hung path, asked again alone or in another list, joins the
        // running check; only the live one of the second list is new.
        int const spawned = harness.tasks.spawned;
        PendingCall alone(harness, "validate_path", { { "path", dead } });
        PendingCall second(harness, "validate_paths", { { "paths", { dead, live } } });
        EXPECT_EQ(harness.tasks.spawned, spawned + 1);
        EXPECT_EQ(*harness.call("validate_paths", { { "paths", { live } } }), json({ true }));
        EXPECT_FALSE(list.answered());
        EXPECT_FALSE(alone.answered());
        EXPECT_FALSE(second.answered());

        testing::release_stalled_folder();
        EXPECT_EQ(*list.future.get(), json({ true, true }));
        EXPECT_EQ(*alone.future.get(), true);
        EXPECT_EQ(*second.future.get(), json({ true, true }));
    }

}
}
