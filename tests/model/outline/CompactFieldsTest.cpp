// The item's compact fields: a rare text and a sorted key list hold nothing on the heap while
// empty, and a shared text is held once by many items; each must still behave as the string or
// the list it stands for: a change to one never shows in another, an emptied one reads empty.

#include "outline/RareText.h"
#include "outline/SharedText.h"
#include "outline/SortedStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{

TEST(RareTextTest, BehavesAsAString)
{
    const struct {
        const char* Name;
        std::vector<std::string> Assigned; // assigned in turn
    } cases[] = {
        {"never set", {}},
        {"set", {"*.txt"}},
        {"set, then emptied", {"*.txt", ""}},
        {"set twice", {"*.txt", "*.bak"}},
        {"emptied, then set again", {"a", "", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRareText text;
        std::string model;
        for (const std::string& value : c.Assigned) {
            text = value;
            model = value;
        }
        EXPECT_EQ(text.Text(), model);
        EXPECT_EQ(static_cast<const std::string&>(text), model);
        EXPECT_EQ(text.empty(), model.empty());
        EXPECT_EQ(text.size(), model.size());
        EXPECT_STREQ(text.c_str(), model.c_str());
        std::ostringstream printed;
        printed << text;
        EXPECT_EQ(printed.str(), model);

        // A copy is its own: changing either leaves the other as it was.
        TRareText copy(text);
        EXPECT_TRUE(copy == text);
        copy = "changed";
        EXPECT_EQ(text.Text(), model);
        TRareText assigned;
        assigned = text;
        text = "other";
        EXPECT_EQ(assigned.Text(), model);
        EXPECT_EQ(copy.Text(), "changed");
        const TRareText& same = text;
        text = same; // assigning a text to itself keeps it
        EXPECT_EQ(text.Text(), "other");
    }
}

TEST(SharedTextTest, CopiesShareUntilOneIsAssigned)
{
    const struct {
        const char* Name;
        std::string First, Second; // assigned to the original, before and after it is copied
    } cases[] = {
        {"empty, then set", "", "V-B"},
        {"set, then another text", "V-A", "V-B"},
        {"set, then emptied", "V-A", ""},
        {"set, then the same text", "V-A", "V-A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSharedText original;
        original = c.First;
        TSharedText copy(original);
        TSharedText assigned;
        assigned = "something";
        assigned = copy;
        EXPECT_EQ(copy.Text(), c.First);
        EXPECT_EQ(assigned.Text(), c.First);
        EXPECT_EQ(copy.empty(), c.First.empty());
        EXPECT_EQ(copy.Text().data(), original.Text().data()); // one text, not a copy
        original = c.Second;
        EXPECT_EQ(original.Text(), c.Second);
        EXPECT_EQ(static_cast<const std::string&>(original), c.Second);
        EXPECT_EQ(original.size(), c.Second.size());
        EXPECT_EQ(copy.Text(), c.First);
        EXPECT_EQ(assigned.Text(), c.First);
        EXPECT_EQ(copy == original, c.First == c.Second);
        std::ostringstream printed;
        printed << copy;
        EXPECT_EQ(printed.str(), c.First);
        copy.clear();
        EXPECT_TRUE(copy.empty());
        EXPECT_EQ(assigned.Text(), c.First);
    }
}

// A shared text is one pointer; assigning one to itself, moving one, and the last holder letting
// go (on whatever thread) must neither free a text still held nor keep one nobody holds (the
// sanitizers see both).
TEST(SharedTextTest, HoldersLetGoInAnyOrder)
{
    const struct {
        const char* Name;
        const char* Text;
    } cases[] = {
        {"empty", ""},
        {"a key", "V-A"},
        {"a text longer than a short string", "a text that no short string holds inside itself"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSharedText original;
        original = c.Text;
        const TSharedText& same = original;
        original = same; // assigned to itself: still held
        EXPECT_EQ(original.Text(), c.Text);

        TSharedText copy(original);
        TSharedText moved(std::move(copy));
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved text reads empty
        EXPECT_EQ(moved.Text(), c.Text);
        TSharedText target;
        target = "old";
        target = std::move(moved);
        EXPECT_EQ(target.Text(), c.Text);
        TSharedText& alias = target;
        target = std::move(alias); // moved into itself: kept
        EXPECT_EQ(target.Text(), c.Text);

        // Copies made and dropped on other threads while the original is dropped here.
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([held = original, expected = std::string(c.Text)] {
                for (int i = 0; i < 1000; ++i) {
                    TSharedText mine(held);
                    ASSERT_EQ(mine.Text(), expected);
                }
            });
        original.clear();
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(target.Text(), c.Text);
    }
}

// A copier hands out holds it took in batches: every copy must read its text and share it, and
// a text let go by all must go, whether the copier or the copies go first (the sanitizers see
// leaks and frees of texts still held), also when the copier switches texts within a batch.
TEST(SharedTextTest, CopierCopiesShareTheTextWhoeverLetsGoFirst)
{
    const struct {
        const char* Name;
        size_t Copies;    // made of the first text, then as many of the second
        bool SwitchBack;  // the copier takes the first text again at the end
        bool CopierFirst; // the copier ends before the copies go
    } cases[] = {
        {"no copy", 0, false, false},           {"one copy", 1, false, true},
        {"a whole batch", 1024, false, false},  {"one past a batch", 1025, true, true},
        {"several batches", 3000, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TSharedText> copies(2 * c.Copies + 1);
        auto copier = std::make_unique<TSharedTextCopier>();
        TSharedText first;
        first = "V-FIRST";
        copier->SetText(first);
        for (size_t i = 0; i < c.Copies; ++i)
            copier->CopyTo(copies[i]);
        TSharedText second;
        second = "V-SECOND";
        copier->SetText(std::move(second));
        for (size_t i = c.Copies; i < 2 * c.Copies; ++i)
            copier->CopyTo(copies[i]);
        copies.back() = "old";
        if (c.SwitchBack)
            copier->SetText(first);
        copier->CopyTo(copies.back()); // the old text goes
        EXPECT_EQ(copies.back().Text(), c.SwitchBack ? "V-FIRST" : "V-SECOND");
        EXPECT_EQ(copies.back().Text().data(), copier->Text().Text().data());
        first.clear();
        for (size_t i = 0; i < 2 * c.Copies; ++i) {
            const bool ofFirst = i < c.Copies;
            ASSERT_EQ(copies[i].Text(), ofFirst ? "V-FIRST" : "V-SECOND");
            EXPECT_EQ(copies[i].Text().data(), copies[ofFirst ? 0 : 2 * c.Copies - 1].Text().data());
        }
        if (c.CopierFirst)
            copier.reset();
        // Copies let go in any order: the last holder frees its text.
        std::mt19937 random(3);
        std::shuffle(copies.begin(), copies.end(), random);
        while (!copies.empty())
            copies.pop_back();
        copier.reset();
    }
}

TEST(SortedStringsTest, CompactListKeepsOrderAndCopiesDeeply)
{
    const struct {
        const char* Name;
        std::vector<std::string> Added;
        std::vector<int> Deleted; // positions deleted in turn, after the additions
        std::vector<std::string> Expected;
    } cases[] = {
        {"empty", {}, {}, {}},
        {"sorted, case ignored, duplicates dropped", {"b", "A", "a", "C"}, {}, {"A", "b", "C"}},
        {"emptied by deletion", {"x", "y"}, {1, 0}, {}},
        {"one deleted", {"x", "y", "z"}, {1}, {"x", "z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TSortedStrings list;
        for (const std::string& text : c.Added)
            list.Add(text);
        for (int index : c.Deleted)
            list.Delete(index);
        EXPECT_EQ(list.Strings(), c.Expected);
        EXPECT_EQ(list.Count(), static_cast<int>(c.Expected.size()));
        EXPECT_EQ(list.Empty(), c.Expected.empty());
        EXPECT_EQ(std::vector<std::string>(list.begin(), list.end()), c.Expected);
        for (size_t i = 0; i < c.Expected.size(); ++i) {
            EXPECT_EQ(list[static_cast<int>(i)], c.Expected[i]);
            EXPECT_EQ(list.IndexOf(c.Expected[i]), static_cast<int>(i));
        }
        EXPECT_EQ(list.IndexOf("not there"), -1);

        TSortedStrings copy(list);
        copy.Add("M");
        EXPECT_EQ(list.Strings(), c.Expected);
        TSortedStrings assigned;
        assigned.Add("old");
        assigned = list;
        EXPECT_EQ(assigned.Strings(), c.Expected);
        list.Clear();
        EXPECT_TRUE(list.Empty());
        EXPECT_EQ(assigned.Strings(), c.Expected);
        EXPECT_GE(copy.IndexOf("m"), 0);
        EXPECT_EQ(copy.Count(), static_cast<int>(c.Expected.size()) + 1);
    }
}

} // namespace
