/*
 * Checks that concurrent withLock actions never interleave and that an action's return value
 * reaches the caller.
 */
#include "shared/Locked.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(Locked, SerialisesEveryAccess)
{
    Locked<long> counter(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&counter] {
            // Unserialised increments could overwrite one another and leave the total short of 8 *
            // 20000 = 160000.
            for (int i = 0; i < 20000; ++i)
                counter.withLock([](long& value) { ++value; });
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter.copy(), 8 * 20000);
}

TEST(Locked, ReturnsTheActionsResult)
{
    Locked<std::vector<int>> box(std::vector<int>{1, 2, 3});
    const auto size = box.withLock([](std::vector<int>& values) {
        values.push_back(4);
        return values.size();
    });
    EXPECT_EQ(size, 4u);
}
