// The handle set against a std::unordered_set, with handles met in rising, falling and random
// order, close together and far apart (where the bitmap gives way to hashing on the way).

#include "outline/HandleSet.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

namespace
{

TEST(HandleSetTest, AgreesWithAHashSet)
{
    const struct {
        const char* Name;
        uint64_t First;  // the lowest handle
        uint64_t Spread; // handles lie in First .. First + Spread - 1
        int Order;       // 0 random, 1 rising, -1 falling
        int Count;
    } cases[] = {
        {"rising, dense", 1, 3000, 1, 3000},
        {"falling, dense", 500, 3000, -1, 3000},
        {"random, dense, with repeats", 77, 20000, 0, 30000},
        {"random over a span too wide for a bitmap", 5, uint64_t(1) << 40, 0, 4000},
        {"rising, far from zero", uint64_t(1) << 40, 200000, 1, 5000},
        {"random from zero", 0, 5000000, 0, 20000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::mt19937_64 random(11);
        std::vector<uint64_t> handles;
        for (int i = 0; i < c.Count; ++i) {
            const uint64_t step = c.Spread / static_cast<uint64_t>(c.Count);
            if (c.Order > 0)
                handles.push_back(c.First + static_cast<uint64_t>(i) * step);
            else if (c.Order < 0)
                handles.push_back(c.First + c.Spread - 1 - static_cast<uint64_t>(i) * step);
            else
                handles.push_back(c.First + random() % c.Spread);
        }
        THandleSet set;
        std::unordered_set<uint64_t> model;
        for (size_t i = 0; i < handles.size(); ++i) {
            const uint64_t h = handles[i];
            ASSERT_EQ(set.Contains(h), model.count(h) != 0) << i;
            ASSERT_EQ(set.Insert(h), model.insert(h).second) << i;
            ASSERT_TRUE(set.Contains(h)) << i;
            ASSERT_EQ(set.Count(), model.size()) << i;
            // A handle that was never added, near one that was.
            const uint64_t near = h + 1 + random() % 300;
            ASSERT_EQ(set.Contains(near), model.count(near) != 0) << i;
        }
        for (uint64_t h : handles)
            ASSERT_FALSE(set.Insert(h));
        EXPECT_EQ(set.Count(), model.size());
    }
}

TEST(HandleSetTest, EmptySetHoldsNothing)
{
    const THandleSet set;
    for (uint64_t h : {uint64_t(0), uint64_t(1), uint64_t(64), ~uint64_t(0)})
        EXPECT_FALSE(set.Contains(h)) << h;
    EXPECT_EQ(set.Count(), 0u);
}

} // namespace
