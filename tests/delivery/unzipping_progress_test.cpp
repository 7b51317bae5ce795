/*
 * Checks what JobEvents sends to its sink as archive entries are unpacked, and the percentage rule
 * for that phase, which takes over at 85 where the download leaves off. The job must not suffer
 * when the sink throws.
 */
#include "lib/delivery/job_events.hpp"
#include "lib/delivery/unzipping_progress.hpp"
#include "support/recording_sink.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    using testing::RecordingSink;

    ProgressLabels const labels { "id-1", "Kit One", "sdk" };

    TEST(UnzippingProgress, carries_exactly_the_unzipping_members_and_no_size)
    {
        RecordingSink events;
        JobEvents(events, labels).on_unzipped(3, 3);
        auto const sent = events.events();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].name, "download-progress");
        // The whole object is compared, so an extra member such as a size fails the test as surely
        // as a missing one.
        EXPECT_EQ(sent[0].payload,
            (nlohmann::json {
                { "id", "id-1" },
                { "product_name", "Kit One" },
                { "progress", 95.0 },
                { "tag", "sdk" },
                { "status", 200 },
                { "statusMessage", "Unzipping..." },
            }));
    }

    TEST(UnzippingProgress, the_bar_starts_at_85_and_stays_below_100)
    {
        // The bar is 85 + (done - 1) * 15 / count, so the entry just finished is not yet counted:
        // 2 of 3 gives 85 + 5 = 90, and the last of 3 gives 95, not 100.
        struct Case {
            std::size_t entries_done;
            std::size_t entry_count;
            double progress;
        };
        // One folder and two files give 85, 90 and 95; uneven counts give fractions.
        for (Case const c : { Case { 1, 3, 85.0 }, Case { 2, 3, 90.0 }, Case { 3, 3, 95.0 }, Case { 1, 1, 85.0 },
                 Case { 2, 7, 85.0 + 15.0 / 7 }, Case { 7, 7, 85.0 + 90.0 / 7 },
                 Case { 20000, 20000, 85.0 + 19999.0 * 15.0 / 20000 } }) {
            SCOPED_TRACE(std::to_string(c.entries_done) + " of " + std::to_string(c.entry_count));
            EXPECT_DOUBLE_EQ(unzipping_percentage(c.entries_done, c.entry_count), c.progress);
        }
    }

    TEST(UnzippingProgress, a_throwing_sink_loses_the_event_quietly)
    {
        struct ThrowingSink final : EventSink {
            void emit(std::string const&, nlohmann::json) override { throw std::runtime_error("page gone"); }
        } events;
        EXPECT_NO_THROW(JobEvents(events, labels).on_unzipped(1, 2));
    }

}
}
