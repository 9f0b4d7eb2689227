#include "UBaseObj.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace
{

class TModelThing : public TBaseObj
{
public:
    std::vector<int> Payload = std::vector<int>(16, 7);
};

TEST(BaseObjTest, LiveObjectsAreValidAndFreedOnesAreNot)
{
    auto thing = std::make_unique<TModelThing>();
    const TBaseObj* held = thing.get();
    EXPECT_TRUE(TBaseObj::IsValid(held));
    thing.reset();
    // Only the pointer's value is used: asking about a freed object reads nothing of it.
    EXPECT_FALSE(TBaseObj::IsValid(held));
    EXPECT_FALSE(TBaseObj::IsValid(nullptr));
}

TEST(BaseObjTest, CopiesAreRegisteredOnTheirOwn)
{
    auto original = std::make_unique<TModelThing>();
    auto copy = std::make_unique<TModelThing>(*original);
    const TBaseObj* originalPtr = original.get();
    original.reset();
    EXPECT_FALSE(TBaseObj::IsValid(originalPtr));
    EXPECT_TRUE(TBaseObj::IsValid(copy.get()));
}

TEST(BaseObjTest, HandlesNameOneObjectForTheWholeRun)
{
    auto first = std::make_unique<TModelThing>();
    const TObjHandle firstHandle = first->Handle();
    EXPECT_NE(firstHandle, 0u);
    EXPECT_EQ(TBaseObj::FromHandle(firstHandle), first.get());
    auto copy = std::make_unique<TModelThing>(*first);
    EXPECT_NE(copy->Handle(), firstHandle);
    first.reset();
    EXPECT_EQ(TBaseObj::FromHandle(firstHandle), nullptr);
    // An object built later, even at the freed address, never answers to the old handle.
    auto later = std::make_unique<TModelThing>();
    EXPECT_NE(later->Handle(), firstHandle);
    EXPECT_EQ(TBaseObj::FromHandle(firstHandle), nullptr);
    EXPECT_EQ(TBaseObj::FromHandle(later->Handle()), later.get());
    EXPECT_EQ(TBaseObj::FromHandle(0), nullptr);
}

TEST(BaseObjTest, ManyObjectsMadeAndFreedInAnyOrderStayKnownExactly)
{
    // A seeded churn against a plain model of what lives: the registry must answer for every
    // live object and for every freed one, whatever order they went in.
    std::mt19937 random(5);
    std::vector<std::unique_ptr<TModelThing>> live;
    std::vector<std::pair<const TBaseObj*, TObjHandle>> freed;
    for (int step = 0; step < 20000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            live.push_back(std::make_unique<TModelThing>());
        } else {
            const size_t at = random() % live.size();
            freed.emplace_back(live[at].get(), live[at]->Handle());
            std::swap(live[at], live.back());
            live.pop_back();
        }
    }
    for (const auto& thing : live) {
        ASSERT_TRUE(TBaseObj::IsValid(thing.get()));
        ASSERT_EQ(TBaseObj::FromHandle(thing->Handle()), thing.get());
    }
    for (const auto& [object, handle] : freed)
        ASSERT_EQ(TBaseObj::FromHandle(handle), nullptr);
    live.clear();
    for (const auto& [object, handle] : freed)
        ASSERT_EQ(TBaseObj::FromHandle(handle), nullptr);
}

TEST(BaseObjTest, AnAddressIsLiveExactlyWhileAnObjectStandsThere)
{
    // Objects made and freed in runs, so that whole memory pages empty and their records are
    // reused for other pages: every address ever used must answer as the model of what stands
    // where says, between runs and at the end.
    std::mt19937 random(7);
    std::vector<std::unique_ptr<TModelThing>> live;
    std::set<const TBaseObj*> seen;
    auto check = [&] {
        std::set<const TBaseObj*> standing;
        for (const auto& thing : live)
            standing.insert(thing.get());
        for (const TBaseObj* address : seen)
            ASSERT_EQ(TBaseObj::IsValid(address), standing.count(address) != 0) << address;
    };
    for (int run = 0; run < 40; ++run) {
        const size_t count = 1 + random() % 400;
        if (run % 2 == 0) {
            for (size_t i = 0; i < count; ++i) {
                live.push_back(std::make_unique<TModelThing>());
                seen.insert(live.back().get());
            }
        } else {
            // Oldest first, as closing a project frees its items.
            const size_t gone = std::min(count, live.size());
            live.erase(live.begin(), live.begin() + static_cast<std::ptrdiff_t>(gone));
        }
        check();
    }
    live.clear();
    check();
}

TEST(BaseObjTest, OnlyTheStartOfALiveObjectIsAnObject)
{
    // Neighbouring objects share the registry's record of their memory page: a place inside an
    // object, or between two, must not count as one.
    std::vector<std::unique_ptr<TModelThing>> things(8);
    for (auto& thing : things)
        thing = std::make_unique<TModelThing>();
    for (const auto& thing : things) {
        const auto* bytes = reinterpret_cast<const char*>(thing.get());
        for (size_t offset : {size_t(1), size_t(4), size_t(8), sizeof(TModelThing) - 8})
            EXPECT_FALSE(TBaseObj::IsValid(reinterpret_cast<const TBaseObj*>(bytes + offset))) << offset;
        EXPECT_TRUE(TBaseObj::IsValid(thing.get()));
    }
}

TEST(BaseObjTest, AnObjectOutlivesTheObjectsMadeAroundIt)
{
    // One object kept while many thousands are made and freed one at a time around it, as short-
    // lived objects come and go during a long run: the kept one stays known under its handle, and
    // none of the others is found again.
    auto kept = std::make_unique<TModelThing>();
    std::vector<TObjHandle> gone;
    for (int i = 0; i < 20000; ++i) {
        auto passing = std::make_unique<TModelThing>();
        if (i % 997 == 0)
            gone.push_back(passing->Handle());
    }
    EXPECT_EQ(TBaseObj::FromHandle(kept->Handle()), kept.get());
    EXPECT_TRUE(TBaseObj::IsValid(kept.get()));
    for (TObjHandle handle : gone)
        EXPECT_EQ(TBaseObj::FromHandle(handle), nullptr);
    const TBaseObj* keptAt = kept.get();
    const TObjHandle keptHandle = kept->Handle();
    kept.reset();
    EXPECT_EQ(TBaseObj::FromHandle(keptHandle), nullptr);
    EXPECT_FALSE(TBaseObj::IsValid(keptAt));
}

TEST(BaseObjTest, ObjectsOnOtherThreadsAreTrackedToo)
{
    std::vector<std::unique_ptr<TModelThing>> things(64);
    std::thread maker([&] {
        for (auto& t : things)
            t = std::make_unique<TModelThing>();
    });
    maker.join();
    for (const auto& t : things)
        EXPECT_TRUE(TBaseObj::IsValid(t.get()));
    std::vector<const TBaseObj*> held;
    for (const auto& t : things)
        held.push_back(t.get());
    std::thread freer([&] { things.clear(); });
    freer.join();
    for (const auto* p : held)
        EXPECT_FALSE(TBaseObj::IsValid(p));
}

} // namespace
