#include "UtlStr.h"

#include "Clock.h"
#include "FixedClock.h"
#include "Seam.h"
#include "UExceptions.h"

#include <gtest/gtest.h>

namespace
{

using namespace UtlStr;

TEST(UtlStr, PaddingCutsToTheFirstCharacters)
{
    EXPECT_EQ(PadLeft("abcdef", 3), "abc");
    EXPECT_EQ(PadLeft("ab", 4), "  ab");
    EXPECT_EQ(PadLeftWith("7", 3, '0'), "007");
    EXPECT_EQ(PadLeftWith("12345", 3, '0'), "123");
    EXPECT_EQ(PadRight("ab", 4), "ab  ");
    EXPECT_EQ(PadRightWith("abcdef", 3, '*'), "abc");
    EXPECT_EQ(IntToStrPadRight(730000, 10, '0'), "7300000000");
    EXPECT_EQ(IntToStr10(42), "0000000042");
    EXPECT_EQ(IntToStrPadLeft(-5, 4, '0'), "00-5");
    EXPECT_EQ(LeftStr("abc", 2), "ab");
    EXPECT_EQ(LeftStr("abc", -1), "");
    EXPECT_EQ(ReplaceChar("a.b.c", '.', '_'), "a_b_c");
}

TEST(UtlStr, ReplacePrefixDoesNotCheckThePrefix)
{
    EXPECT_EQ(ReplacePrefix("C:\\Old\\x.txt", "C:\\Old", "/new"), "/new\\x.txt");
    EXPECT_EQ(ReplacePrefix("abcdef", "xyz", "Q"), "Qdef");
    EXPECT_EQ(ReplacePrefix("ab", "xyz", "Q"), "Q");
}

TEST(UtlStr, ReplaceAllSearchesFromTheStartAndEndsWhenTheNewTextHoldsTheOld)
{
    const struct {
        const char *Text, *Old, *New, *Expected;
    } cases[] = {
        {"a-b-c", "-", "+", "a+b+c"},
        {"aaa", "aa", "a", "a"},    // searching from the start again folds the result
        {"x", "", "y", "x"},        // empty old text
        {"a.b", ".", "..", "a..b"}, // new holds old: ends, each occurrence doubled once
        {"..", ".", "[.]", "[.][.]"},
        {"ab", "b", "abc", "aabc"},
        {"aaab", "ab", "b", "b"},       // each replacement makes the next occurrence
        {"xaabb", "ab", "ba", "xbbaa"}, // many replacements, each searched from the start
        {"aaaabbbb", "ab", "ba", "bbbbaaaa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " " + c.Old + " -> " + c.New);
        EXPECT_EQ(ReplaceAll(c.Text, c.Old, c.New), c.Expected);
    }
    EXPECT_EQ(ReplaceAllUpper("Sum(a)+sum(b)", "SUM", "avg"), "AVG(A)+AVG(B)");
}

TEST(UtlStr, ReplaceAllThatNeverEndsIsOnePassAndReported)
{
    const struct {
        const char *Text, *Old, *New, *Expected;
    } cases[] = {
        {"aab", "ab", "bbaa", "abbaa"}, // every replacement recreates "ab" without "bbaa" holding it
        {"bba", "ba", "aabb", "baabb"},
        {"xaaby", "ab", "bbbaa", "xabbbaay"},
    };
    {
        TExceptionSet log;
        log.HookApplication();
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Text) + " " + c.Old + " -> " + c.New);
            const int before = log.Count();
            EXPECT_EQ(ReplaceAll(c.Text, c.Old, c.New), c.Expected);
            ASSERT_EQ(log.Count(), before + 1);
            const TException* entry = log.Items(before);
            EXPECT_EQ(entry->Unit, kUnit);
            EXPECT_EQ(entry->Procedure, kReplaceAll);
            EXPECT_EQ(entry->Message, std::string(kReplaceAllEndless) + c.Old + " -> " + c.New);
            EXPECT_EQ(entry->Category, ecSystem);
        }
    }
    // Without a hooked log the result is the same.
    ASSERT_EQ(TExceptionSet::Hooked(), nullptr);
    EXPECT_EQ(ReplaceAll("aab", "ab", "bbaa"), "abbaa");
}

TEST(UtlStr, ParenListIntReadsTheCommaListInBrackets)
{
    const struct {
        const char* Text;
        int Index;
        int32_t Expected;
    } cases[] = {
        {"SUM(3, 5)", 1, 5}, {"SUM(3, 5)", 2, 0},      {"SUM(3, 5)", 0, 3}, {"3,4)", 1, 4},
        {"SUM(3, 5", 0, 0},  {"F( \"7\" , x)", 0, 7},  {"F(1, x)", 1, 0},   {"F(-12)", 0, -12},
        {"F(1.5)", 0, 0},    {"F(99999999999)", 0, 0}, {")(1)", 0, 0},      {"F()", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " #" + std::to_string(c.Index));
        EXPECT_EQ(ParenListInt(c.Text, c.Index), c.Expected);
    }
}

TEST(UtlStr, StrToIntDefTakesWholeNumbersOnly)
{
    const struct {
        const char* Text;
        int32_t Expected;
    } cases[] = {
        {"20", 20},
        {" -7 ", -7},
        {"+3", 3},
        {"", 12},
        {"  ", 12},
        {"-", 12},
        {"1.5", 12},
        {"2O", 12},
        {"0x10", 12},
        {"1 2", 12},
        {"2147483647", 2147483647},
        {"2147483648", 12},
        {"-2147483648", INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.Text + "'");
        EXPECT_EQ(StrToIntDef(c.Text, 12), c.Expected);
    }
}

TEST(UtlStr, CommaTextSplitsAtCommasAndBlanksOutsideQuotes)
{
    using Items = std::vector<std::string>;
    const struct {
        const char* Text;
        Items Expected;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"Amount,20", {"Amount", "20"}},
        {"Net Amount,20", {"Net", "Amount", "20"}},
        {"\"Net Amount\",20", {"Net Amount", "20"}},
        {" a , b ", {"a", "b"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"a, ", {"a"}},
        {",a", {"", "a"}},
        {"\"say \"\"hi\"\", x\"", {"say \"hi\", x"}},
        {"\"open", {"open"}},
        {"\"ab\"cd", {"ab", "cd"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("'") + c.Text + "'");
        EXPECT_EQ(CommaTextItems(c.Text), c.Expected);
    }
}

TEST(UtlStr, CommaTextQuotesWhatWouldSplitAndReadsBackAsTheEntries)
{
    using Items = std::vector<std::string>;
    const struct {
        Items Entries;
        const char* Text;
    } cases[] = {
        {{}, ""},
        {{""}, "\"\""},
        {{"", ""}, ","},
        {{"a", "", "b"}, "a,,b"},
        {{"Net Amount"}, "\"Net Amount\""},
        {{"a,b", "c"}, "\"a,b\",c"},
        {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
        {{"tab\there"}, "\"tab\there\""},
        {{"plain", "words"}, "plain,words"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(CommaText(c.Entries), c.Text);
        EXPECT_EQ(CommaTextItems(CommaText(c.Entries)), c.Entries);
    }
}

TEST(UtlStr, TrimAndCaseTouchOnlyAscii)
{
    EXPECT_EQ(Trim("\t x y \r\n"), "x y");
    EXPECT_EQ(UpperCase("abc\xc3\xa9z"), "ABC\xc3\xa9Z");
    EXPECT_TRUE(SameText("Font0", "FONT0"));
    EXPECT_LT(CompareText("a", "B"), 0);
}

class TimeStampKeyTest : public ::testing::Test
{
protected:
    TimeStampKeyTest() { TimeStampKeys().Reset(); }
    ~TimeStampKeyTest() override { TimeStampKeys().Reset(); }

    TFixedClock FClock{EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 5, 0)};
    TSeamGuard<TClock> FGuard{&FClock, InstallClock};
};

TEST_F(TimeStampKeyTest, KeysOfOneDayAreDistinctTwentyDigitsAndSortByTime)
{
    // 738950 = days since 0001-01-01 plus one for 2024-03-05.
    const std::string first = TimeStampKey();
    EXPECT_EQ(first, "7389500000"
                     "0000005000");
    const std::string sameMs = TimeStampKey();
    EXPECT_EQ(sameMs, "7389500000"
                      "0000005001");
    FClock.Set(EncodeDate(2024, 3, 5) + EncodeTime(12, 34, 56, 789));
    const std::string later = TimeStampKey();
    EXPECT_EQ(later, "7389500000"
                     "0045296789");
    EXPECT_LT(first, sameMs);
    EXPECT_LT(sameMs, later);
    EXPECT_EQ(later.size(), 20u);

    // A clock that goes back still gives increasing keys.
    FClock.Set(EncodeDate(2024, 3, 4));
    EXPECT_EQ(TimeStampKey(), "7389500000"
                              "0045296790");
}

} // namespace
