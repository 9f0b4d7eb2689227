// The outline's handle index against a std::multimap, through additions in rising and in random
// order, removals and lookups, past the sizes where its runs merge and its blanks are dropped.

#include "viewwindow/HandleIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace
{

// A differential test: each step adds, removes or looks up in both containers, and the index must
// agree with the multimap.
TEST(HandleIndexTest, AgreesWithAMultimap)
{
    const struct {
        const char* Name;
        int RisingPercent; // additions whose key counts up from the last rising one
        uint64_t Spread;   // random keys lie in 1..Spread (few: many equal keys)
    } cases[] = {{"rising keys", 100, 1}, {"rising and random", 70, 100000}, {"few keys", 0, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The values are addresses of distinct ints in the pool, so each added value differs from
        // all others, and the 40000 slots bound the number of additions.
        std::vector<int> pool(40000);
        size_t used = 0;
        THandleIndex<int*> index;
        std::multimap<uint64_t, int*> model;
        // A fixed seed makes every run take the same steps, so a failing step number can be
        // reproduced.
        std::mt19937 random(5);
        uint64_t rising = 1000;
        auto keyToFind = [&] {
            // Either when the model is empty or on one roll in four, a key that is likely absent
            // is drawn from 0..Spread+1999; otherwise a key that the model holds is drawn.
            return model.empty() || random() % 4 == 0
                       ? random() % (c.Spread + 2000)
                       : std::next(model.begin(), std::ptrdiff_t(random() % model.size()))->first;
        };
        for (int step = 0; step < 60000; ++step) {
            // Rolls 0 to 5 add while slots remain, 6 and 7 remove while entries remain, and
            // everything else looks up, so about 60, 20 and 20 percent.
            const unsigned op = random() % 10;
            if (op < 6 && used < pool.size()) {
                // Rising keys start above 1000 and grow by 1 to 3 each time, so they never repeat;
                // with a Spread of 40, random keys collide often.
                const uint64_t key = int(random() % 100) < c.RisingPercent ? (rising += 1 + random() % 3)
                                                                           : 1 + random() % c.Spread;
                index.Add(key, &pool[used]);
                model.emplace(key, &pool[used]);
                ++used;
            } else if (op < 8 && !model.empty()) {
                auto gone = std::next(model.begin(), std::ptrdiff_t(random() % model.size()));
                // Removing a pair that is present must report success.
                ASSERT_TRUE(index.Remove(gone->first, gone->second)) << step;
                model.erase(gone);
            } else {
                const uint64_t key = keyToFind();
                std::vector<int*> found;
                index.Find(key, found);
                std::vector<int*> expected;
                for (auto [it, end] = model.equal_range(key); it != end; ++it)
                    expected.push_back(it->second);
                // Both sides are sorted because Find's order is not part of what is checked.
                std::sort(found.begin(), found.end());
                std::sort(expected.begin(), expected.end());
                ASSERT_EQ(found, expected) << step;
                int* first = index.First(key);
                // First returns null exactly when the key has no entries, and otherwise returns
                // one of them.
                ASSERT_EQ(first == nullptr, expected.empty()) << step;
                if (first) {
                    ASSERT_TRUE(std::binary_search(expected.begin(), expected.end(), first)) << step;
                }
                // One past the pool's end was never added, so removing it must fail even when the
                // key exists.
                ASSERT_FALSE(index.Remove(key, &pool.back() + 1)) << step; // a value it never held
            }
            ASSERT_EQ(index.Count(), model.size()) << step;
        }
        size_t visited = 0;
        // ForEach must visit each held pair; combined with the count check, none is skipped or
        // repeated.
        index.ForEach([&](uint64_t key, int* value) {
            ++visited;
            auto [it, end] = model.equal_range(key);
            EXPECT_TRUE(std::any_of(it, end, [&](const auto& entry) { return entry.second == value; }));
        });
        EXPECT_EQ(visited, model.size());
        index.Clear();
        EXPECT_EQ(index.Count(), 0u);
        // After Clear, even a key that is still in the model must not be found.
        EXPECT_EQ(index.First(model.empty() ? 1 : model.begin()->first), nullptr);
    }
}

} // namespace
