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

// Reports made to the log, repeats of one message included.
int Reports(const TExceptionSet& log)
{
    int reports = 0;
    for (int i = 0; i < log.Count(); ++i)
        reports += log.Items(i)->Count;
    return reports;
}

TEST(UtlStr, ReplaceAllThatNeverEndsIsOnePassAndReported)
{
    const std::string manyA(99'999, 'a');
    const struct {
        std::string Text, Old, New, Expected;
        bool Reported;
    } cases[] = {
        {"aab", "ab", "bbaa", "abbaa", true}, // every replacement recreates "ab" without "bbaa" holding it
        {"bba", "ba", "aabb", "baabb", true},
        {"xaaby", "ab", "bbbaa", "xabbbaay", true},
        {"aaab", "ab", "abbaa", "aaabbaa", false},     // the new text holds the old: one pass
        {"aaab", "aab", "abbaa", "abbabbaaaa", false}, // recreated twice, then done
        {"aaab", "ab", "b", "b", false},               // recreated, but each replacement shortens the text
        // "ab" -> "bba" doubles the b's an a passes: 63 replacements, within the (7 + 1)^2 allowed...
        {"aaaaaab", "ab", "bba", std::string(64, 'b') + "aaaaaa", false},
        // ... and exactly the 100 allowed, or one more, which the one pass replaces.
        {"aaabbabbb", "ab", "baa", std::string(5, 'b') + std::string(104, 'a'), false},
        {"ababbabbb", "ab", "baa", "baabaabbaabb", true},
        // Long texts end at once: the rewriting repeats, or would grow the text without bound.
        {manyA + "b", "ab", "bbaa", manyA.substr(1) + "bbaa", true},
        {manyA + "b", "ab", "bba", manyA.substr(1) + "bba", true},
        {"b" + manyA, "ba", "aabb", "aabb" + manyA.substr(1), true},
        {manyA + "b", "ab", "b", "b", false},
    };
    {
        TExceptionSet log;
        log.HookApplication();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Text.substr(0, 12) + " (" + std::to_string(c.Text.size()) + ") " + c.Old + " -> " +
                         c.New);
            const int before = Reports(log);
            EXPECT_EQ(ReplaceAll(c.Text, c.Old, c.New), c.Expected);
            ASSERT_EQ(Reports(log), before + (c.Reported ? 1 : 0));
            if (!c.Reported)
                continue;
            const TException* entry = nullptr;
            for (int i = 0; i < log.Count(); ++i)
                if (log.Items(i)->Message == std::string(kReplaceAllEndless) + c.Old + " -> " + c.New)
                    entry = log.Items(i);
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ(entry->Unit, kUnit);
            EXPECT_EQ(entry->Procedure, kReplaceAll);
            EXPECT_EQ(entry->Category, ecSystem);
        }
    }
    // Without a hooked log the result is the same.
    ASSERT_EQ(TExceptionSet::Hooked(), nullptr);
    EXPECT_EQ(ReplaceAll("aab", "ab", "bbaa"), "abbaa");
}

// Each occurrence of the old text in the original text replaced once, left to right.
std::string OnePass(const std::string& text, const std::string& oldText, const std::string& newText)
{
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(oldText); at != std::string::npos; at = text.find(oldText, from)) {
        result += text.substr(from, at - from) + newText;
        from = at + oldText.size();
    }
    return result + text.substr(from);
}

// The rule as it reads: the first occurrence replaced and the search started again from the
// start, until none is left; after (length + 1)^2 replacements one pass is the result instead
// (endless set). A new text holding the old one is one pass too.
std::string ReplaceAllByTheRule(const std::string& text, const std::string& oldText,
                                const std::string& newText, bool& endless)
{
    endless = false;
    if (oldText.empty())
        return text;
    if (newText.find(oldText) != std::string::npos)
        return OnePass(text, oldText, newText);
    std::string result = text;
    size_t replacements = 0;
    for (size_t at = result.find(oldText); at != std::string::npos; at = result.find(oldText)) {
        if (++replacements > (text.size() + 1) * (text.size() + 1)) {
            endless = true;
            return OnePass(text, oldText, newText);
        }
        result.replace(at, oldText.size(), newText);
    }
    return result;
}

TEST(UtlStr, ReplaceAllFollowsTheRuleForEveryShortText)
{
    // Every text of up to six characters, old text of up to three and new text of up to four,
    // over two letters: the rewriting shortcuts must give what the rule gives, and report exactly
    // when it gives up.
    std::vector<std::string> words{""};
    for (size_t from = 0; words.back().size() < 6; ++from)
        for (const char letter : {'a', 'b'})
            words.push_back(words[from] + letter);
    TExceptionSet log;
    log.HookApplication();
    int endlessCases = 0;
    for (const std::string& oldText : words) {
        if (oldText.size() > 3)
            break;
        for (const std::string& newText : words) {
            if (newText.size() > 4)
                break;
            for (const std::string& text : words) {
                bool endless = false;
                const std::string expected = ReplaceAllByTheRule(text, oldText, newText, endless);
                const int before = Reports(log);
                ASSERT_EQ(ReplaceAll(text, oldText, newText), expected)
                    << text << " " << oldText << " -> " << newText;
                ASSERT_EQ(Reports(log), before + (endless ? 1 : 0))
                    << text << " " << oldText << " -> " << newText;
                endlessCases += endless ? 1 : 0;
            }
        }
    }
    EXPECT_GT(endlessCases, 0) << "the table reaches the one-pass fallback";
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
