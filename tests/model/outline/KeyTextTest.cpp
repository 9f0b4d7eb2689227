#include "outline/KeyText.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{

// Texts on both sides of the longest one held inside: empty, a serial key's 20 bytes, the last that
// fits, and the first that goes to the heap.
const std::string kTexts[] = {"",
                              "K",
                              std::string(20, 'k'),
                              std::string(TKeyText::kInline, 'i'),
                              std::string(TKeyText::kInline + 1, 'h'),
                              std::string(300, 'x') + "tail"};

TEST(KeyTextTest, HoldsEveryTextThroughCopiesMovesAndAssignments)
{
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(text.size());
        const TKeyText key(text);
        EXPECT_EQ(key.View(), text);
        EXPECT_EQ(key.size(), text.size());
        EXPECT_EQ(key.empty(), text.empty());
        EXPECT_EQ(key.str(), text);

        TKeyText copy(key);
        EXPECT_EQ(copy, key);
        TKeyText moved(std::move(copy));
        EXPECT_EQ(moved.View(), text);
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): a moved-from key is empty

        // Every text over every other, either way of holding into either way.
        for (const std::string& before : kTexts) {
            TKeyText target(before);
            target = key;
            EXPECT_EQ(target.View(), text);
            TKeyText source(text);
            TKeyText taken(before);
            taken = std::move(source);
            EXPECT_EQ(taken.View(), text);
        }
        TKeyText cleared(text);
        cleared.clear();
        EXPECT_TRUE(cleared.empty());
    }
}

TEST(KeyTextTest, AKeyAssignedPartOfItsOwnTextKeepsIt)
{
    for (const std::string& text : kTexts) {
        SCOPED_TRACE(text.size());
        TKeyText whole(text);
        whole = whole; // NOLINT(clang-diagnostic-self-assign-overloaded)
        EXPECT_EQ(whole.View(), text);
        // A tail of its own bytes, short enough to move inside while the old bytes are on the heap.
        TKeyText tail(text);
        const std::string_view own = tail.View();
        tail = own.substr(own.size() / 2);
        EXPECT_EQ(tail.View(), std::string_view(text).substr(text.size() / 2));
    }
}

TEST(KeyTextTest, ComparesAndJoinsAsItsText)
{
    const TKeyText key("20261215143000123456");
    EXPECT_TRUE(key == std::string("20261215143000123456"));
    EXPECT_TRUE(key == "20261215143000123456");
    EXPECT_FALSE(key == "20261215143000123457");
    EXPECT_FALSE(key == TKeyText("2026121514300012345"));
    EXPECT_EQ("[" + key + "]", "[20261215143000123456]");
    EXPECT_EQ(std::string("(") + key, "(20261215143000123456");
    const std::string converted = key;
    EXPECT_EQ(converted, "20261215143000123456");
    EXPECT_EQ(key.front(), '2');
    EXPECT_EQ(key.back(), '6');
}

} // namespace
