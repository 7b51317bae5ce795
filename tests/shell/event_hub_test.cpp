/*
 * Checks how events and replies travel from the thread that produces them to the page. emit() and
 * push_reply() put items in one shared queue, the hub calls its wake callback when that queue
 * turns non-empty, and the main loop then takes the whole queue and renders it as one JSON batch.
 * The tests pin down the order of items across threads, the number of wakes, the dropping of
 * events without a listener and the form of the rendered batch.
 */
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
    // Runs on whichever thread made the queue non-empty, so the counter is changed under the
    // mutex.
    void wake()
    {
        std::lock_guard guard(mutex);
        ++pending_flushes;
        changed.notify_all();
    }

    bool run_one_flush(EventHub& hub, std::vector<DeliveryItem>& delivered)
    {
        std::unique_lock lock(mutex);
        // The predicate looks at the counter, so a wake() that came before this wait is not lost.
        // After ten seconds without one the caller gets false, and the test fails instead of
        // hanging.
        if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return pending_flushes > 0; }))
            return false;
        --pending_flushes;
        // Released before the queue is drained, so a worker inside wake() does not have to wait
        // for the drain.
        lock.unlock();
        for (auto& item : hub.queue().take_all())
            delivered.push_back(std::move(item));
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
    int const total = 10'000;

    std::thread worker([&] {
        for (int n = 0; n < total; ++n)
            hub.emit("tick", { { "n", n } });
        hub.push_reply({ "call-1", json("done") });
    });

    std::vector<DeliveryItem> delivered;
    int received = 0;
    bool replied = false;
    while (!replied) {
        // One flush may bring any part of the 10,000 events, so the loop goes on until the reply
        // turns up.
        ASSERT_TRUE(loop.run_one_flush(hub, delivered)) << "no flush was scheduled";
        for (auto const& item : delivered) {
            // Catches an item that follows the reply within the same batch.
            ASSERT_FALSE(replied) << "an item arrived after the reply";
            if (auto const* event = std::get_if<QueuedEvent>(&item)) {
                // The payload number must equal the count received so far, which exposes a lost,
                // repeated or swapped event at once.
                ASSERT_EQ(event->payload["n"].get<int>(), received);
                ++received;
                continue;
            }
            EXPECT_EQ(received, total) << "the reply overtook events emitted before it";
            EXPECT_EQ(std::get<QueuedReply>(item).call_id, "call-1");
            replied = true;
        }
        // run_one_flush() appends, so items left here would be counted again in the next round.
        delivered.clear();
    }
    worker.join();
    EXPECT_EQ(received, total);
}

// How many flushes a concurrent burst takes depends on the scheduler; what
// must hold is that a burst queued before the main loop turns costs one wake
// and reaches the page in one batch.
TEST(EventHub, a_burst_from_a_worker_costs_one_wake_and_one_batch)
{
    // A plain int is enough, since it is read after join(), which makes the worker's writes
    // visible here.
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

    auto const batch = hub.queue().take_all();
    // The size has to be right before the loop below indexes the batch.
    ASSERT_EQ(batch.size(), static_cast<size_t>(total));
    for (int n = 0; n < total; ++n)
        ASSERT_EQ(std::get<QueuedEvent>(batch[n]).payload["n"].get<int>(), n);
}

TEST(EventHub, a_flush_renders_events_and_answers_in_one_batch_in_queue_order)
{
    EventHub hub([] {});
    hub.listen("e");
    hub.emit("e", { { "n", 1 } });
    hub.emit("e", { { "n", 2 } });
    hub.push_reply({ "doc:1", json { { "kits", 3 } } });
    hub.emit("e", { { "n", 3 } });
    hub.push_reply({ "doc:2", Error { "unknown command \"x\"" } });
    hub.emit("e", { { "n", 4 } });

    // Parsing the rendered text again compares structure, so spacing and key order do not matter.
    // Replies carry a success flag before their value or error text.
    auto const batch = json::parse(render_delivery_batch(hub.queue().take_all()));
    EXPECT_EQ(batch,
        json::parse(R"([["event", "e", {"n": 1}], ["event", "e", {"n": 2}], ["reply", "doc:1", true, {"kits": 3}],
                        ["event", "e", {"n": 3}], ["reply", "doc:2", false, "unknown command \"x\""],
                        ["event", "e", {"n": 4}]])"));
}

TEST(EventHub, wake_is_requested_only_when_the_queue_turns_non_empty)
{
    int wakes = 0;
    EventHub hub([&] { ++wakes; });
    hub.listen("e");
    hub.emit("e", json::object());
    hub.emit("e", json::object());
    hub.push_reply({ "doc:1", json(nullptr) });
    // Three items, one of them a reply, cost one wake because the queue was empty just before the
    // first. Taking them all empties it again, so the next emit raises the count to 2.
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
    // The event is dropped before it reaches the queue, so the main loop is not woken either.
    EXPECT_EQ(wakes, 0);
    EXPECT_TRUE(hub.queue().take_all().empty());

    hub.listen("download-progress");
    hub.forget_listeners();
    hub.emit("download-progress", json::object());
    EXPECT_TRUE(hub.queue().take_all().empty());
}

TEST(EventBatch, invalid_utf8_in_an_event_or_an_answer_is_replaced_not_thrown)
{
    std::vector<DeliveryItem> items {
        QueuedEvent { "done_adding_product", { { "message", std::string("Downloaded \xff kit") } } },
        QueuedReply { "doc:1", Error { std::string("cannot open \xfe") } },
    };
    auto const batch = json::parse(render_delivery_batch(items));
    // The bytes 0xFF and 0xFE cannot occur in UTF-8, and each becomes U+FFFD, encoded as EF BF BD.
    // Index 2 is an event's payload and index 3 a reply's error text.
    EXPECT_EQ(batch[0][2]["message"], "Downloaded \xEF\xBF\xBD kit");
    EXPECT_EQ(batch[1][3], "cannot open \xEF\xBF\xBD");
}

}
