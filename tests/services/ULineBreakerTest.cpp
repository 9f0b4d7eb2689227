/*
 * Checks TLineBreaker, which splits a line at a one-character delimiter, stops at a one-character
 * end marker and keeps the pieces in Parts(). One breaker is reused across cases, so SetDelimiters
 * must come before each Break.
 */
#include "ULineBreaker.h"

#include <gtest/gtest.h>

namespace
{

using TParts = std::vector<std::string>;

TEST(LineBreakerTest, SplitsAtDelimiterAndStopsAtEndMarker)
{
    // Each row gives the delimiter, the end marker (empty for none), the line and the parts
    // expected. For example, "a;b." with "." yields a and b.
    struct TCase {
        const char *Delimiter, *EndMarker, *Line;
        TParts Expected;
    } cases[] = {
        {";", "", "a;b;c", {"a", "b", "c"}},
        {";", "", "a;;c", {"a", "", "c"}},
        {";", "", "a;b;", {"a", "b", ""}},
        {";", "", "", {}},
        {";", "", "abc", {"abc"}},
        {";", "", ";", {"", ""}},
        {";", ".", "a;b.c;d", {"a", "b"}},
        {";", ".", "a;b.", {"a", "b"}},
        {";", ".", ".", {""}},
        {";", ".", "a;.", {"a", ""}},
        {";;", "", "a;;b", {"a;;b"}},       // a two-character delimiter never matches
        {";", "..", "a;b..", {"a", "b.."}}, // nor a two-character end marker
    };
    TLineBreaker breaker;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("[") + c.Line + "] end [" + c.EndMarker + "]");
        breaker.SetDelimiters(c.Delimiter, c.EndMarker);
        breaker.Break(c.Line);
        EXPECT_EQ(breaker.Parts(), c.Expected);
    }
}

TEST(LineBreakerTest, BreakReplacesThePreviousParts)
{
    TLineBreaker breaker;
    breaker.SetDelimiters(";", "");
    breaker.Break("x;y");
    // A second Break replaces the parts rather than appending, so "x;y" followed by "z" leaves
    // only z.
    breaker.Break("z");
    EXPECT_EQ(breaker.Parts(), TParts{"z"});
}

} // namespace
