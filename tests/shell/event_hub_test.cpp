#include "shell/bridge/event_hub.hpp"

#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace orvane;
using nlohmann::json;

// Plays the main loop: every wake() schedules one flush; the test runs the
// scheduled flushes on its own thread, as the idle callback would.
struct FakeMainLoop {
    void wake()
    {
        std::lock_guard guard(mutex);
        ++pending_flushes;
        changed.notify_all();
    }

    bool run_one_flush(EventHub& hub, std::vector<std::vector<QueuedEvent>>& batches)
    {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return pending_flushes > 0; }))
            return false;
        --pending_flushes;
        lock.unlock();
        auto items = hub.queue().take_all();
        drain_in_order(items, [&](std::vector<QueuedEvent> const& events) { batches.push_back(events); });
        return true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    int pending_flushes { 0 };
};

TEST(EventHub, ten_thousand_events_from_a_worker_arrive_in_order_before_the_reply)
{
    FakeMainLoop loop;
    EventHub hub([&] { loop.wake(); });
    hub.listen("tick");
    std::atomic<bool> replied { false };
    int const total = 10'000;

    std::thread worker([&] {
        for (int n = 0; n < total; ++n)
            hub.emit("tick", { { "n", n } });
        hub.push_reply([&] { replied = true; });
    });

    std::vector<std::vector<QueuedEvent>> batches;
    int received = 0;
    while (!replied) {
        ASSERT_TRUE(loop.run_one_flush(hub, batches)) << "no flush was scheduled";
        for (auto const& batch : batches) {
            for (auto const& event : batch) {
                ASSERT_EQ(event.payload["n"].get<int>(), received);
                ++received;
            }
        }
        batches.clear();
        if (replied) {
            EXPECT_EQ(received, total) << "the reply overtook events emitted before it";
        }
    }
    worker.join();
    EXPECT_EQ(received, total);
}

// How many flushes a concurrent burst takes depends on the scheduler; what
// must hold is that a burst queued before the main loop turns costs one wake
// and reaches the page in one batch.
TEST(EventHub, a_burst_from_a_worker_costs_one_wake_and_one_batch)
{
    int wakes = 0;
    EventHub hub([&] { ++wakes; });
    hub.listen("tick");
    int const total = 10'000;
    std::thread worker([&] {
        for (int n = 0; n < total; ++n)
            hub.emit("tick", { { "n", n } });
    });
    worker.join();
    EXPECT_EQ(wakes, 1);

    std::vector<std::vector<QueuedEvent>> batches;
    auto items = hub.queue().take_all();
    drain_in_order(items, [&](std::vector<QueuedEvent> const& events) { batches.push_back(events); });
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), static_cast<size_t>(total));
    for (int n = 0; n < total; ++n)
        ASSERT_EQ(batches[0][n].payload["n"].get<int>(), n);
}

TEST(EventHub, a_flush_hands_each_run_of_events_over_before_the_reply_that_follows_it)
{
    EventHub hub([] {});
    hub.listen("e");
    std::vector<std::string> log;
    hub.emit("e", { { "n", 1 } });
    hub.emit("e", { { "n", 2 } });
    hub.push_reply([&] { log.push_back("reply A"); });
    hub.emit("e", { { "n", 3 } });
    hub.push_reply([&] { log.push_back("reply B"); });
    hub.emit("e", { { "n", 4 } });

    auto items = hub.queue().take_all();
    drain_in_order(items, [&](std::vector<QueuedEvent> const& events) {
        std::string batch = "events";
        for (auto const& event : events)
            batch += " " + event.payload["n"].dump();
        log.push_back(batch);
    });
    EXPECT_EQ(log, (std::vector<std::string> { "events 1 2", "reply A", "events 3", "reply B", "events 4" }));
}

TEST(EventHub, wake_is_requested_only_when_the_queue_turns_non_empty)
{
    int wakes = 0;
    EventHub hub([&] { ++wakes; });
    hub.listen("e");
    hub.emit("e", json::object());
    hub.emit("e", json::object());
    hub.push_reply([] {});
    EXPECT_EQ(wakes, 1);
    (void)hub.queue().take_all();
    hub.emit("e", json::object());
    EXPECT_EQ(wakes, 2);
}

TEST(EventHub, events_nobody_listens_to_are_dropped_and_a_new_document_starts_without_listeners)
{
    int wakes = 0;
    EventHub hub([&] { ++wakes; });
    hub.emit("download-progress", json::object());
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(hub.queue().take_all().empty());

    hub.listen("download-progress");
    hub.forget_listeners();
    hub.emit("download-progress", json::object());
    EXPECT_TRUE(hub.queue().take_all().empty());
}

TEST(EventBatch, renders_one_deliver_call_with_name_payload_pairs_and_survives_invalid_utf8)
{
    std::vector<QueuedEvent> events {
        { "download-progress", { { "id", "a" }, { "progress", 12.5 } } },
        { "done_adding_product", { { "message", std::string("Downloaded \xff kit") } } },
    };
    auto const script = render_event_batch(events);
    std::string const prefix = "window.__orvane_deliver && window.__orvane_deliver(";
    ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 2), ");");
    auto const batch = json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0], (json { "download-progress", { { "id", "a" }, { "progress", 12.5 } } }));
    EXPECT_EQ(batch[1][0], "done_adding_product");
    EXPECT_EQ(batch[1][1]["message"], "Downloaded \xEF\xBF\xBD kit");
}

}
