/*
 * Checks the counting in CoreBudget: take_spare() succeeds only while fewer threads are counted
 * than there are cores, whereas count_in() always counts its thread and may push the total over.
 */
#include "lib/zip/core_budget.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

    TEST(CoreBudget, helpers_take_only_spare_cores_and_an_entry_thread_always_counts)
    {
        zip::CoreBudget cores(3);
        EXPECT_EQ(cores.cores(), 3u);
        cores.count_in(); // an entry's own thread
        EXPECT_TRUE(cores.take_spare());
        EXPECT_TRUE(cores.take_spare());
        EXPECT_FALSE(cores.take_spare()) << "every core is taken";
        EXPECT_FALSE(cores.overcommitted());

        // A second entry's thread comes in regardless: the helpers should leave.
        cores.count_in();
        EXPECT_TRUE(cores.overcommitted());
        // Two threads leaving bring the count from four to two of three cores, so one is spare
        // again.
        cores.count_out();
        cores.count_out();
        EXPECT_FALSE(cores.overcommitted());
        EXPECT_TRUE(cores.take_spare());
    }

    TEST(CoreBudget, a_machine_that_tells_no_cores_has_one)
    {
        zip::CoreBudget cores(0);
        EXPECT_EQ(cores.cores(), 1u);
        EXPECT_TRUE(cores.take_spare());
        EXPECT_FALSE(cores.take_spare());
    }

}
}
