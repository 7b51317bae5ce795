/*
 * Checks when closing the window is allowed and when the page is asked instead. Each test builds
 * an EventHub with a wake callback that does nothing, hands it to a CloseGuard with a count of
 * running downloads, and calls allow_close(). The returned value and the events left in the hub's
 * queue are checked together, because a refusal has to come with a question to the page and a
 * permission has to come with none.
 */
#include "lib/protocol/events.hpp"
#include "shell/bridge/close_guard.hpp"

#include <gtest/gtest.h>
#include <optional>

namespace {

using namespace orvane;
using nlohmann::json;

// The events that reached the queue for the page.
std::vector<QueuedEvent> queued_events(EventHub& hub)
{
    std::vector<QueuedEvent> events;
    // Taking the items empties the queue, so a second call sees just what was queued since the
    // first. Replies are skipped.
    for (auto& item : hub.queue().take_all()) {
        if (auto* event = std::get_if<QueuedEvent>(&item))
            events.push_back(std::move(*event));
    }
    return events;
}

TEST(CloseGuard, asks_the_page_only_while_downloads_run_and_the_page_listens)
{
    struct Case {
        char const* what;
        std::optional<std::size_t> running; // empty: no count was handed to the shell
        bool page_listens;
        bool closes;
    } const cases[] = {
        { "nothing runs", 0, true, true },
        { "two run and the page listens", 2, true, false },
        { "one runs and the page listens", 1, true, false },
        { "downloads run but the page does not listen (still loading, or broken)", 3, false, true },
        { "no count was handed to the shell", std::nullopt, true, true },
    };
    for (auto const& c : cases) {
        EventHub hub([] {});
        if (c.page_listens)
            hub.listen(CloseRequestedEvent::name);
        // Left default-constructed for the row without a count, which must let the window close.
        RunningDownloadCount count;
        if (c.running)
            count = [n = *c.running] { return n; };
        CloseGuard guard(hub, count);

        EXPECT_EQ(guard.allow_close(), c.closes) << c.what;
        auto const events = queued_events(hub);
        if (c.closes) {
            EXPECT_TRUE(events.empty()) << c.what;
        } else {
            // ASSERT rather than EXPECT, because events[0] is read next.
            ASSERT_EQ(events.size(), 1u) << c.what;
            EXPECT_EQ(events[0].name, "close-requested") << c.what;
            EXPECT_EQ(events[0].payload, json({ { "running", *c.running } })) << c.what;
        }
    }
}

TEST(CloseGuard, asks_again_at_every_close_with_the_count_of_that_moment_and_lets_go_once_all_ended)
{
    EventHub hub([] {});
    auto const listener = hub.listen(CloseRequestedEvent::name);
    std::size_t running = 2;
    // Captured by reference, so the later assignments to running change what the guard is told.
    CloseGuard guard(hub, [&running] { return running; });

    EXPECT_FALSE(guard.allow_close());
    running = 1;
    EXPECT_FALSE(guard.allow_close());
    // Both refusals are drained together: payloads of 2 and then 1 show that the count was read at
    // each call.
    auto const events = queued_events(hub);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].payload["running"], 2);
    EXPECT_EQ(events[1].payload["running"], 1);

    running = 0;
    EXPECT_TRUE(guard.allow_close());

    // A page that stopped listening (a reload under way) never holds the window.
    running = 4;
    hub.unlisten(CloseRequestedEvent::name, listener);
    EXPECT_TRUE(guard.allow_close());
    // The queue was drained before running became 0, so this covers both closes that were let
    // through.
    EXPECT_TRUE(queued_events(hub).empty());
}

}
