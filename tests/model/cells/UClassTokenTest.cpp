/*
 * Checks TClassToken's static helpers against tables of inputs and expected results. The helpers
 * cover classifying a token into a kind, counting top-level arguments, splitting scoped names,
 * giving a function word and its argument, parsing plain numbers, and collecting names and calls
 * from formula text. Each row runs under SCOPED_TRACE so a failure names its input. The collection
 * checks seed their output vectors to show which functions append and which replace.
 */
#include "cells/UClassToken.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Strings = std::vector<std::string>;

TEST(ClassTokenTest, ClassifiesTokens)
{
    // The rows show these rules. One-character tokens and lower-case words are tkNone, while "E5"
    // and "1E5" are names, not numbers. An aggregate needs exactly one argument and balanced
    // brackets, so "SUM(A,B)" and "SUM(A))" are tkNone. Reference forms need two or three
    // arguments. A math word counts even without brackets, while bare "RCR" does not.
    const struct {
        const char* Token;
        uint8_t Kind;
    } cases[] = {
        {"", TClassToken::tkNone},
        {"X", TClassToken::tkNone},
        {"RATE", TClassToken::tkName},
        {"@RATE", TClassToken::tkName},
        {"@@RATE", TClassToken::tkName},
        {"NOTE.RATE", TClassToken::tkName},
        {"E5", TClassToken::tkName},
        {"1E5", TClassToken::tkName},
        {"12.5", TClassToken::tkNumber},
        {"-3", TClassToken::tkNumber},
        {"SUM(RATE)", TClassToken::tkAggregate},
        {"@SUM(RATE)", TClassToken::tkAggregate},
        {"AVG(F(A,B))", TClassToken::tkAggregate},
        {"SUM(A,B)", TClassToken::tkNone},
        {"SUM()", TClassToken::tkNone},
        {"SUM(A", TClassToken::tkNone},
        {"SUM(A))", TClassToken::tkNone},
        {"RCR(1,2)", TClassToken::tkCellRef},
        {"ACRT(0,1,2)", TClassToken::tkCellRef},
        {"RCR(1)", TClassToken::tkNone},
        {"RCR(1,2,3,4)", TClassToken::tkNone},
        {"SIN(X)", TClassToken::tkMath},
        {"IF(A,B,C)", TClassToken::tkMath},
        {"SQRT", TClassToken::tkMath},
        {"E", TClassToken::tkNone},
        {"FOO(X)", TClassToken::tkNone},
        {"(X)", TClassToken::tkNone},
        {"X(1)", TClassToken::tkNone},
        {"MAX", TClassToken::tkAggregate},
        {"RCR", TClassToken::tkNone},
        {"sum(RATE)", TClassToken::tkNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Token);
        EXPECT_EQ(TClassToken::Classify(c.Token), c.Kind);
    }
}

TEST(ClassTokenTest, CountsTopLevelArguments)
{
    // Commas count only at bracket depth zero, so "A,F(B,C),D" has two such commas and 3
    // arguments. Empty text and the unbalanced "F(A" or "A)" give 0, while ")(," is expected to
    // give 2.
    const struct {
        const char* Text;
        int32_t Count;
    } cases[] = {
        {"", 0}, {"A", 1}, {"A,B", 2}, {"A,F(B,C),D", 3}, {",", 2}, {"F(A", 0}, {"A)", 0}, {")(,", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(TClassToken::ArgumentCount(c.Text), c.Count);
    }
}

TEST(ClassTokenTest, SplitsScopedTokens)
{
    // The token splits at its first dot, so "N.A.B" gives qualifier "N" and name "A.B", and
    // "SUM(NOTE.RATE)" keeps a bracket on each half. The words MYBRANCH, MYVIEW and MYSIBLING each
    // choose their own scope kind, with and without a leading "@".
    const struct {
        const char* Token;
        uint8_t Scope;
        const char* Qualifier;
        const char* Name;
    } cases[] = {
        {"X", TClassToken::skNone, "", "X"},
        {"RATE", TClassToken::skName, "", "RATE"},
        {"A.RATE", TClassToken::skName, "A", "RATE"},
        {".RATE", TClassToken::skName, "", ".RATE"},
        {"@RATE", TClassToken::skAtName, "RATE", "RATE"},
        {"@@X", TClassToken::skAtName, "@X", "@X"},
        {"NOTE.RATE", TClassToken::skNoteName, "NOTE", "RATE"},
        {"@NOTE.RATE", TClassToken::skAtNoteName, "NOTE", "RATE"},
        {"@MYBRANCH.RATE", TClassToken::skMyBranch, "MYBRANCH", "RATE"},
        {"@MYVIEW.RATE", TClassToken::skMyView, "MYVIEW", "RATE"},
        {"MYSIBLING.RATE", TClassToken::skMySibling, "MYSIBLING", "RATE"},
        {"@MYSIBLING.RATE", TClassToken::skAtMySibling, "MYSIBLING", "RATE"},
        {"SUM(NOTE.RATE)", TClassToken::skNoteName, "SUM(NOTE", "RATE)"},
        {"N.A.B", TClassToken::skName, "N", "A.B"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Token);
        EXPECT_EQ(TClassToken::ScopeKind(c.Token), c.Scope);
        EXPECT_EQ(TClassToken::Qualifier(c.Token), c.Qualifier);
        EXPECT_EQ(TClassToken::NamePart(c.Token), c.Name);
    }
}

TEST(ClassTokenTest, GivesFunctionWordAndArgument)
{
    // Both helpers get the kind from Classify. A cell reference or a number gives an empty word
    // and argument, and a scoped name gives only its name part.
    const struct {
        const char* Token;
        const char* Word;
        const char* Argument;
    } cases[] = {
        {"SUM(RATE)", "SUM", "RATE"}, {"AVG(@NOTE.X)", "AVG", "@NOTE.X"},
        {"MAX", "MAX", "MA"},         {"@NOTE.RATE", "", "RATE"},
        {"RCR(1,2)", "", ""},         {"12.5", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Token);
        const uint8_t kind = TClassToken::Classify(c.Token);
        EXPECT_EQ(TClassToken::FunctionWord(c.Token, kind), c.Word);
        EXPECT_EQ(TClassToken::NameOrArgument(c.Token, kind), c.Argument);
    }
}

TEST(ClassTokenTest, ParsesPlainNumbers)
{
    const struct {
        const char* Text;
        bool Ok;
        long double Value;
        int32_t Decimals;
    } cases[] = {
        {"12.50", true, 12.5L, 2}, {"-3", true, -3, 0},  {"-.5", true, -0.5L, 1}, {"12.", true, 12, 0},
        {" 7 ", true, 7, 0},       {"0", true, 0, 0},    {"1e5", false, 0, 0},    {"+1", false, 0, 0},
        {"1,5", false, 0, 0},      {"--5", false, 0, 0}, {"-", false, 0, 0},      {".", false, 0, 0},
        {"-.", false, 0, 0},       {"", false, 0, 0},    {"1.2.3", false, 0, 0},  {"1-2", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        // Both outputs are seeded with 99 so that the rows prove a failed parse resets them to 0.
        // The decimals count the digits after the point: "12.50" gives 2 and "12." gives 0.
        // Surrounding blanks are allowed, but an exponent, a leading "+", a comma, or a repeated
        // sign or point is rejected.
        long double value = 99;
        int32_t decimals = 99;
        EXPECT_EQ(TClassToken::ParseNumber(c.Text, value, decimals), c.Ok);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(decimals, c.Decimals);
        EXPECT_EQ(TClassToken::IsNumber(c.Text), c.Ok);
    }
}

TEST(ClassTokenTest, CollectsReferringTokens)
{
    const struct {
        const char* Formula;
        Strings Names;
        Strings Calls;
        Strings Tokens;
    } cases[] = {
        {"SUM(RATE) * 2 + @MYVIEW.COST - SIN(X) + RCR(0,-1)",
         {"RATE", "@MYVIEW.COST", "X"},
         {"SUM(RATE)", "SIN(X)", "RCR(0,-1)"},
         {"RATE", "@MYVIEW.COST", "X", "SUM(RATE)", "RCR(0,-1)"}},
        {" 2*rate ", {"RATE"}, {}, {"RATE"}},
        {"1E5+1", {"E5"}, {}, {"E5"}},
        {"SUM (X)", {"SUM", "X"}, {}, {"SUM", "X"}},
        {"@SUM(X)", {"X"}, {"SUM(X)"}, {"X", "SUM(X)"}},
        {"MAX(SUM(A)+B)", {"A", "B"}, {"MAX(SUM(A)+B)", "SUM(A)"}, {"A", "B", "MAX(SUM(A)+B)", "SUM(A)"}},
        {"SUM(ABS(X", {"X"}, {"SUM(ABS(X", "ABS(X"}, {"X"}},
        {"SUM(", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Formula);
        // CollectNames appends, so "KEPT" must survive, while CollectTokens replaces "STALE". The
        // rows show that names come out in upper case and that a space before "(" makes "SUM (X)"
        // two names. A leading "@" is dropped from a call. Math calls such as SIN(X) and unclosed
        // calls appear among the calls but not among the tokens, and the tokens list names before
        // calls.
        Strings names{"KEPT"};
        TClassToken::CollectNames(c.Formula, names);
        Strings expectedNames{"KEPT"};
        expectedNames.insert(expectedNames.end(), c.Names.begin(), c.Names.end());
        EXPECT_EQ(names, expectedNames);
        Strings calls;
        TClassToken::CollectCalls(c.Formula, calls);
        EXPECT_EQ(calls, c.Calls);
        Strings tokens{"STALE"};
        TClassToken::CollectTokens(c.Formula, tokens);
        EXPECT_EQ(tokens, c.Tokens);
    }
}

TEST(ClassTokenTest, DeeplyNestedCallsAreListedOnce)
{
    // 2000 nested SUM( calls must each be listed once, outermost first, so the innermost "SUM(X)"
    // ends the list.
    std::string formula;
    for (int i = 0; i < 2000; ++i)
        formula += "SUM(";
    formula += "X";
    for (int i = 0; i < 2000; ++i)
        formula += ")";
    Strings calls;
    TClassToken::CollectCalls(formula, calls);
    ASSERT_EQ(calls.size(), 2000u);
    EXPECT_EQ(calls.back(), "SUM(X)");
}

} // namespace
