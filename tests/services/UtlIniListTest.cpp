/*
 * Tests TIniList, a list of sections headed by brace lines, and the UtlIniList helpers that read
 * and write name=value lines. Loading trims lines, drops empty lines and any text before the first
 * header, and keeps duplicate sections; lookups ignore case and take the first match. Saving
 * writes headers as "{ Name }" and ends each section with an empty line.
 */
#include "UtlIniList.h"

#include <gtest/gtest.h>

namespace
{

TEST(IniListTest, LoadAndSaveNormaliseHeadersAndDropEmptyLines)
{
    // "{  Mappings  }" loads as the name Mappings and the empty line is dropped; saving replaces
    // "old content" and adds an empty line after each section.
    TIniList list({"{Defaults}", "A=1", "", "{  Mappings  }", "B=2"});
    TStringLines saved{"old content"};
    list.SaveToStrings(saved);
    EXPECT_EQ(saved, (TStringLines{"{ Defaults }", "A=1", "", "{ Mappings }", "B=2", ""}));
    EXPECT_STREQ(TIniList::kHeaderOpen, "{ ");
    EXPECT_STREQ(TIniList::kHeaderClose, " }");
}

TEST(IniListTest, LoadTrimsLinesDropsTextBeforeFirstHeaderAndKeepsDuplicateSections)
{
    // "stray=1" comes before any header and is lost, while the second {One} becomes a separate
    // section.
    TIniList list({"stray=1", "  { One }  ", "  k = v  ", "{One}", "x=y"});
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Section(0).Name, "One");
    EXPECT_EQ(list.Section(0).Lines, TStringLines{"k = v"});
    // The first section of a name wins on lookup.
    TStringLines lines;
    list.GetSection("ONE", lines);
    EXPECT_EQ(lines, TStringLines{"k = v"});
}

TEST(IniListTest, LoadDoesNotClearTheList)
{
    TIniList list({"{A}", "1"});
    // A second load appends to the list; only Clear empties it.
    list.LoadFromStrings({"{B}", "2"});
    EXPECT_EQ(list.Count(), 2u);
    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(IniListTest, ReadStringDistinguishesMissingKeyFromMissingSection)
{
    // A missing key in an existing section gives an empty string, while a missing section gives
    // the default.
    const TIniList list({"{ Defaults }", "Width=10", "Height=", "Width=99", "NoEquals"});
    struct TCase {
        const char *Section, *Key, *Expected;
    } cases[] = {
        {"Defaults", "Width", "10"},    // first match wins
        {"defaults", "WIDTH", "10"},    // section and key ignore case
        {"Defaults", "Height", ""},     // present but empty
        {"Defaults", "Depth", ""},      // missing key: empty, not the default
        {"Defaults", "NoEquals", ""},   // a line without "=" has no key
        {"Elsewhere", "Width", "dflt"}, // missing section: the default
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Section) + "/" + c.Key);
        EXPECT_EQ(list.ReadString(c.Section, c.Key, "dflt"), c.Expected);
    }
}

TEST(IniListTest, AddSectionAddsOnlyNewNames)
{
    TIniList list({"{Defaults}", "A=1"});
    // AddSection compares names ignoring case, so "defaults" matches the existing Defaults.
    list.AddSection("defaults");
    EXPECT_EQ(list.Count(), 1u);
    list.AddSection("Other");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Section(1).Name, "Other");
    EXPECT_TRUE(list.Section(1).Lines.empty());
}

TEST(IniListTest, GetSectionLeavesLinesAloneForMissingSection)
{
    const TIniList list({"{A}", "1"});
    TStringLines lines{"keep"};
    list.GetSection("B", lines);
    EXPECT_EQ(lines, TStringLines{"keep"});
}

TEST(IniListTest, AddMissingValuesAppendsUnknownKeysAndPlainLines)
{
    TIniList list({"{S}", "A=1", "Plain"});
    // "a=2" is skipped because A exists ignoring case, and "B=4" is skipped because "B=3" was just
    // added; lines without "=" are always appended. A missing section is not created.
    list.AddMissingValues("s", {"a=2", "B=3", "Plain", "B=4"});
    list.AddMissingValues("Missing", {"C=1"});
    TStringLines lines;
    list.GetSection("S", lines);
    EXPECT_EQ(lines, (TStringLines{"A=1", "Plain", "B=3", "Plain"}));
    EXPECT_EQ(list.Count(), 1u);
}

TEST(IniListTest, MergeMissingSectionsAddsOnlyAbsentSectionsInSourceOrder)
{
    TStringLines target{"{Keep}", "A=1"};
    // "{ keep }" matches Keep ignoring case and is skipped; New and Newer are appended in source
    // order, and the whole target is rewritten in saved form.
    UtlIniList::MergeMissingSections({"{ keep }", "A=2", "B=2", "{New}", "X=1", "{Newer}", "Y=1"}, target);
    EXPECT_EQ(target, (TStringLines{"{ Keep }", "A=1", "", "{ New }", "X=1", "", "{ Newer }", "Y=1", ""}));
}

TEST(IniListTest, ValuesOfNameValueLines)
{
    // ValueOf takes the first line whose name matches ignoring case and splits at the first "=",
    // so Eq gives "a=b"; "Plain" has no value.
    const TStringLines lines{"Plain", "ShortDateFormat=dd/mm/yy", "shortdateformat=second",
                             "Empty=", "Eq=a=b"};
    const struct {
        const char* Name;
        const char* Value;
    } reads[] = {{"ShortDateFormat", "dd/mm/yy"},
                 {"SHORTDATEFORMAT", "dd/mm/yy"},
                 {"Empty", ""},
                 {"Eq", "a=b"},
                 {"Plain", ""},
                 {"Missing", ""}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(UtlIniList::ValueOf(lines, r.Name), r.Value);
    }

    const struct {
        const char* Name;
        const char* Value;
        TStringLines After;
    } writes[] = {
        {"shortDATEformat",
         "DD-MMM-YY",
         {"Plain", "ShortDateFormat=DD-MMM-YY", "shortdateformat=second", "Empty=", "Eq=a=b"}},
        {"ShortTimeFormat",
         "hh:nn",
         {"Plain", "ShortDateFormat=dd/mm/yy", "shortdateformat=second", "Empty=", "Eq=a=b",
          "ShortTimeFormat=hh:nn"}},
        {"ShortDateFormat", "", {"Plain", "shortdateformat=second", "Empty=", "Eq=a=b"}},
        {"Missing", "", lines},
    };
    // SetValue replaces the first match but keeps that line's own spelling of the name, appends a
    // missing name, and with an empty value removes the first match only; an empty value for a
    // missing name changes nothing.
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string(w.Name) + "=" + w.Value);
        TStringLines changed = lines;
        UtlIniList::SetValue(changed, w.Name, w.Value);
        EXPECT_EQ(changed, w.After);
    }
}

} // namespace
