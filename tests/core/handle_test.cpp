#include "common/handle.hpp"

#include <gtest/gtest.h>
#include <vector>

namespace {

std::vector<int> released;
void release_value(int value) { released.push_back(value); }
using TestHandle = orvane::Handle<int, release_value, -1>;

TEST(HandleTest, each_resource_is_released_exactly_once_across_moves)
{
    released.clear();
    {
        TestHandle a(1);
        TestHandle b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(b.get(), 1);

        TestHandle c(2);
        c = std::move(b); // releases 2, takes 1
        EXPECT_EQ(released, std::vector<int> { 2 });
        auto& alias = c;
        c = std::move(alias); // moving onto itself keeps the resource
        EXPECT_EQ(c.get(), 1);

        TestHandle d(3);
        EXPECT_EQ(d.release(), 3); // handed over, never released here
        d.reset(4);
        TestHandle empty;
    }
    // 4 (d) and 1 (c) at scope end; nothing twice, nothing for the empty ones.
    EXPECT_EQ(released, (std::vector<int> { 2, 4, 1 }));
}

}
