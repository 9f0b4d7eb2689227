// The composer of field-mapped views over open projects whose notes hold named cells.

#include "projects/FieldMappedViews.h"

#include "CellNotes.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "QZip.h"
#include "Seam.h"
#include "Streams.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "cells/UClassToken.h"
#include "cells/UWqCells.h"
#include "mtxMemTable.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{

using Captions = std::vector<std::string>;

// Keeps the items' order, so the tests compare order as well as membership.
Captions CaptionsOf(const std::vector<TSubdoc*>& items)
{
    Captions captions;
    for (const TSubdoc* item : items)
        captions.push_back(item->TreeText);
    return captions;
}

// A Mappings text whose Composition section holds the lines.
TStringLines Composition(const std::vector<std::string>& lines)
{
    // A section opens with its bracketed name and ends with a blank line.
    TStringLines mappings{"{ Composition }"};
    mappings.insert(mappings.end(), lines.begin(), lines.end());
    mappings.push_back("");
    return mappings;
}

// The constructor makes a fresh project current, because both composer calls start from the list's
// current project.
class FieldMappedViewsTest : public ::testing::Test
{
protected:
    FieldMappedViewsTest()
    {
        FProject = &FOpen.NewProject();
        FOpen.Docs().CurrentDocument = FProject;
    }

    // A root item of the view whose stored note holds the tables (none: a note without tables).
    TSubdoc& AddItem(TView& view, const std::string& caption, const std::vector<TNoteTable>& tables)
    {
        // Adds a root item, since the parent is null, whose stored note stream is the RTF that
        // CellNoteRtf builds from the tables; the stream is handed over by unique_ptr.
        TSubdoc* item = view.Items.AddItemUnder(nullptr, caption);
        item->ReleaseWpStream(std::make_unique<TMemoryStream>(CellNoteRtf(tables)), true);
        return *item;
    }
    // An item whose note is one table of one column: a single-cell row per named cell.
    TSubdoc& AddFieldItem(TView& view, const std::string& caption, const std::vector<std::string>& cells)
    {
        // Each named cell becomes its own one-cell row, the shape from which the composer reads
        // its fields.
        TNoteTable table;
        for (const std::string& cell : cells)
            table.push_back({cell});
        return AddItem(view, caption, {table});
    }
    TView& AddView(TComDoc& project, const std::string& name)
    {
        // Each view takes both ids from the name and gets a fresh serial key, so no two views
        // share a key.
        TView* view = project.ViewSet().AddView();
        view->ShortId = view->LongId = name;
        view->ViewHdrSK3 = NewSerialKey();
        return *view;
    }
    Captions Compose(const TStringLines& mappings, const std::vector<TSubdoc*>& input)
    {
        std::vector<TSubdoc*> output;
        TFieldMappedViews::FilterAndSortItems(FOpen.Docs(), mappings, input, output);
        return CaptionsOf(output);
    }
    Captions Scope(const TStringLines& mappings)
    {
        std::vector<TSubdoc*> items;
        TFieldMappedViews::CollectScopeItems(FOpen.Docs(), mappings, items);
        return CaptionsOf(items);
    }

    // The cell set outlives the projects, whose items it releases when they are freed.
    TExceptionSet FCellLog;
    TWqCellSet FCells{&FCellLog};
    TSeamGuard<TWqCellSet> FCellsGuard{&FCells, InstallWqCellSet};
    TFakeUserId FUser{"AUTHOR"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    // Declared after the guards, so the cell set and the user id are in place when the projects
    // are built.
    TOpenProjects FOpen;
    TComDoc* FProject = nullptr;
};

TEST_F(FieldMappedViewsTest, TheScopeNamesTheProjectsTheProjectOrOneView)
{
    // The current project gets three views: the default one with a1 and a2, "Cost Plan" with c1,
    // and "archive" with x1. A second project holds b1, and the first project is made current
    // again before the cases run.
    TView& tasks = TOpenProjects::ViewOf(*FProject);
    AddFieldItem(tasks, "a1", {"N||1"});
    AddFieldItem(tasks, "a2", {"N||2"});
    TView& plan = AddView(*FProject, "Cost Plan");
    AddFieldItem(plan, "c1", {"N||3"});
    TView& lower = AddView(*FProject, "archive");
    AddFieldItem(lower, "x1", {"N||4"});
    TComDoc& other = FOpen.NewProject();
    AddFieldItem(TOpenProjects::ViewOf(other), "b1", {"N||5"});
    FOpen.Docs().CurrentDocument = FProject;

    // No Scope, or an empty one, gives the current project's default view. <PROJECT> gives every
    // view of that project in view order, and <PROJECTS> adds the other open projects. Keys and
    // values ignore case, a view name also matches with underscores for spaces, and a Scope
    // outside the Composition section is not read.
    const struct {
        TStringLines Mappings;
        Captions Expected;
    } cases[] = {
        {{}, {"a1", "a2"}},
        {Composition({"Scope="}), {"a1", "a2"}},
        {Composition({"Scope=<PROJECT>"}), {"a1", "a2", "c1", "x1"}},
        {Composition({"Scope=<project>"}), {"a1", "a2", "c1", "x1"}},
        {Composition({"Scope=<PROJECTS>"}), {"a1", "a2", "c1", "x1", "b1"}},
        {Composition({"scope=<Projects>"}), {"a1", "a2", "c1", "x1", "b1"}},
        {Composition({"Scope=Cost Plan"}), {"c1"}},
        {Composition({"Scope=COST_PLAN"}), {"c1"}},
        {Composition({"Scope=cost plan"}), {"c1"}},
        {Composition({"Scope=Archive"}), {"x1"}},
        {Composition({"Scope=No Such View"}), {}},
        {{"{ Defaults }", "Scope=<PROJECTS>", ""}, {"a1", "a2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mappings.size() > 1 ? c.Mappings[1] : std::string("(no Composition)"));
        EXPECT_EQ(Scope(c.Mappings), c.Expected);
    }

    // Without a current project the list is left as it was.
    FOpen.Docs().CurrentDocument = nullptr;
    // The list starts with a1 so the test can see that a missing current project neither clears
    // the list nor fills it.
    std::vector<TSubdoc*> items{tasks.Items.Item(0)};
    TFieldMappedViews::CollectScopeItems(FOpen.Docs(), Composition({"Scope=<PROJECTS>"}), items);
    EXPECT_EQ(CaptionsOf(items), Captions{"a1"});
}

TEST_F(FieldMappedViewsTest, AProjectWithoutViewsGivesAnEmptyScope)
{
    // A project with no views gives an empty scope, whether a view is named or not.
    TComDoc& empty = *FOpen.Docs().NewDocument();
    ASSERT_TRUE(empty.ProjectManager().NewProject());
    FOpen.Docs().CurrentDocument = &empty;
    EXPECT_EQ(Scope({}), Captions{});
    EXPECT_EQ(Scope(Composition({"Scope=Tasks"})), Captions{});
}

TEST_F(FieldMappedViewsTest, OnlyItemsWithNamedCellsInSingleCellRowsHoldingEveryKeywordAreListed)
{
    TView& view = TOpenProjects::ViewOf(*FProject);
    // The inputs cover a note without tables, cells with nothing before "||", a row of two cells,
    // and two items that qualify.
    std::vector<TSubdoc*> input{
        &AddItem(view, "Plain", {}),
        &AddItem(view, "Unnamed", {{{"||red blue"}, {"||beta"}}}),
        &AddItem(view, "Wide", {{{"NAME||red blue", "RANK||1"}}}),
        &AddFieldItem(view, "Alpha", {"NAME||alpha red", "RANK||10"}),
        &AddFieldItem(view, "Beta", {"NAME||Beta RED Blue", "RANK||9"}),
    };
    // An empty keyword list keeps every qualifying item. Words split on spaces and commas, empty
    // words are skipped, matching ignores case, and every word must appear. A quoted phrase must
    // appear in order, so "beta red" matches "Beta RED Blue" but "red beta" does not.
    const struct {
        const char* KeyWords;
        Captions Expected;
    } cases[] = {
        {"", {"Alpha", "Beta"}},    {"red", {"Alpha", "Beta"}}, {"RED", {"Alpha", "Beta"}},
        {"red blue", {"Beta"}},     {"blue,red", {"Beta"}},     {"red,,blue", {"Beta"}},
        {"\"beta red\"", {"Beta"}}, {"\"red beta\"", {}},       {"green", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.KeyWords);
        EXPECT_EQ(Compose(Composition({std::string("KeyWords=") + c.KeyWords}), input), c.Expected);
    }
    // The items' cells were brought up to date on the way.
    for (const TSubdoc* item : input)
        EXPECT_TRUE(item->IsScanned()) << item->TreeText;
}

TEST_F(FieldMappedViewsTest, OrderByComparesNumbersAsNumbersAndKeepsTheOrderOfEqualItems)
{
    TView& view = TOpenProjects::ViewOf(*FProject);
    // "none" has neither a RANK nor a NAME cell, "blank" has an empty RANK, and "nine again" is
    // the only item whose NAME is "a".
    std::vector<TSubdoc*> input{
        &AddFieldItem(view, "ten", {"RANK||10", "NAME||b"}),
        &AddFieldItem(view, "nine", {"RANK||9", "NAME||b"}),
        &AddFieldItem(view, "blank", {"RANK||", "NAME||b"}),
        &AddFieldItem(view, "lower", {"RANK||abc", "NAME||b"}),
        &AddFieldItem(view, "nine again", {"RANK||9.0", "NAME||a"}),
        &AddFieldItem(view, "upper", {"RANK||Abc", "NAME||b"}),
        &AddFieldItem(view, "two", {"RANK||2", "NAME||b"}),
        &AddFieldItem(view, "none", {"OTHER||1"}),
    };
    // An empty OrderBy keeps the scope's order. Under "RANK,NAME" the two blanks are split by
    // NAME, and "none", which has no NAME, comes first; 9 and 9.0 tie on RANK, so NAME "a" puts
    // "nine again" first. Under "NAME RANK", "none" leads, then "nine again", then the rest by
    // RANK.
    const struct {
        const char* OrderBy;
        Captions Expected;
    } cases[] = {
        {"", {"ten", "nine", "blank", "lower", "nine again", "upper", "two", "none"}},
        // Blanks (and items without the cell) first, numbers by value, then texts by their bytes;
        // the two nines keep the scope's order.
        {"RANK", {"blank", "none", "two", "nine", "nine again", "ten", "upper", "lower"}},
        {"rank", {"blank", "none", "two", "nine", "nine again", "ten", "upper", "lower"}},
        {"RANK,NAME", {"none", "blank", "two", "nine again", "nine", "ten", "upper", "lower"}},
        {"NAME RANK", {"none", "nine again", "blank", "two", "nine", "ten", "upper", "lower"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.OrderBy);
        EXPECT_EQ(Compose(Composition({std::string("OrderBy=") + c.OrderBy}), input), c.Expected);
    }

    const std::vector<std::string> rank{"RANK"};
    // The comparison returns -1, 0 or 1. 9 and 9.0 are equal on RANK alone, and adding NAME
    // decides the pair, since "b" comes after "a".
    EXPECT_EQ(TFieldMappedViews::CompareByOrderBy(input[0], input[1], rank), 1);  // 10 after 9
    EXPECT_EQ(TFieldMappedViews::CompareByOrderBy(input[1], input[0], rank), -1); // 9 before 10
    EXPECT_EQ(TFieldMappedViews::CompareByOrderBy(input[1], input[4], rank), 0);  // 9 and 9.0
    EXPECT_EQ(TFieldMappedViews::CompareByOrderBy(input[1], input[4], {"RANK", "NAME"}), 1);
}

// Eleven texts give 121 ordered pairs, each checked for antisymmetry, and 1331 triples, each
// checked for transitivity.
TEST(OrderKeys, EveryPairComparesOneWayAndTheOrderIsTransitive)
{
    // Texts of which plain byte order and numeric order disagree in both directions: a comparison
    // that mixed the two would order 9 < 10 < 1a < 9.
    const std::vector<std::string> texts{"",    "9",   "10",  "1a",    "-2",   "2.50",
                                         "2.5", "abc", "Abc", "Error", "9,..."};
    std::vector<TOrderKey> keys;
    for (const std::string& text : texts) {
        TOrderKey key;
        key.Text = text;
        int32_t decimals = 0;
        // An empty text is a blank, a text that ParseNumber accepts is a number holding its parsed
        // value, and any other text stays text; the decimals count is not used.
        key.Kind = text.empty()                                          ? TOrderKey::okBlank
                   : TClassToken::ParseNumber(text, key.Value, decimals) ? TOrderKey::okNumber
                                                                         : TOrderKey::okText;
        keys.push_back(key);
    }
    for (size_t a = 0; a < keys.size(); ++a)
        for (size_t b = 0; b < keys.size(); ++b) {
            SCOPED_TRACE(texts[a] + " / " + texts[b]);
            const int ab = TFieldMappedViews::CompareOrderKeys(keys[a], keys[b]);
            EXPECT_EQ(ab, -TFieldMappedViews::CompareOrderKeys(keys[b], keys[a]));
            for (size_t c = 0; c < keys.size(); ++c) {
                if (ab < 0 && TFieldMappedViews::CompareOrderKeys(keys[b], keys[c]) < 0) {
                    EXPECT_LT(TFieldMappedViews::CompareOrderKeys(keys[a], keys[c]), 0) << texts[c];
                }
            }
        }
    EXPECT_LT(TFieldMappedViews::CompareOrderKeys(keys[1], keys[2]), 0); // 9 before 10
    EXPECT_EQ(TFieldMappedViews::CompareOrderKeys(keys[5], keys[6]), 0); // 2.50 equals 2.5
    // Byte order puts capitals first, because 'A' comes before 'a'.
    EXPECT_LT(TFieldMappedViews::CompareOrderKeys(keys[8], keys[7]), 0); // Abc before abc
}

TEST_F(FieldMappedViewsTest, NothingIsComposedWithoutACurrentProject)
{
    TView& view = TOpenProjects::ViewOf(*FProject);
    std::vector<TSubdoc*> input{&AddFieldItem(view, "Alpha", {"RANK||1"})};
    FOpen.Docs().CurrentDocument = nullptr;
    // These two entries must survive, because with no current project the output is neither
    // cleared nor filled.
    std::vector<TSubdoc*> output{input[0], input[0]};
    TFieldMappedViews::FilterAndSortItems(FOpen.Docs(), {}, input, output);
    EXPECT_EQ(output.size(), 2u);
}

// The composed-list flag is set only when KeyWords or OrderBy has a value; a Scope alone, or empty
// values, leave it off. Every result is a card-view copy of start with the new caption and the
// mappings as its sections.
TEST(ComposedParameters, AreACopyInCardModeWithTheMappingsAndAComposedListOnlyWhenAsked)
{
    TCreationParameters start;
    start.Caption = "Plan - Tasks";
    start.ViewHdrSK3 = "VIEWKEY";
    start.BaseView = true;
    start.Width = 300;
    const struct {
        TStringLines Mappings;
        bool Composed;
    } cases[] = {
        {{}, false},
        {Composition({"Scope=<PROJECT>"}), false},
        {Composition({"KeyWords=red"}), true},
        {Composition({"OrderBy=RANK"}), true},
        {Composition({"KeyWords=", "OrderBy="}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Mappings.size() > 1 ? c.Mappings[1] : std::string("(none)"));
        const TCreationParameters made = TFieldMappedViews::ComposedParameters(c.Mappings, &start, "Report");
        EXPECT_EQ(made.ComposedList, c.Composed);
        EXPECT_TRUE(made.CardView);
        EXPECT_EQ(made.Caption, "Report");
        EXPECT_EQ(made.Sections, c.Mappings);
        EXPECT_EQ(made.ViewHdrSK3, "VIEWKEY");
        EXPECT_EQ(made.Width, 300);
    }
    // A null start gives default fields, with no view key and no base-view flag.
    const TCreationParameters defaults = TFieldMappedViews::ComposedParameters({}, nullptr, "Report");
    EXPECT_TRUE(defaults.ViewHdrSK3.empty());
    EXPECT_FALSE(defaults.BaseView);

    // The startup view's window is maximised and in card mode; the view's own parameters are not.
    const TCreationParameters startup = TFieldMappedViews::StartupParameters(start);
    EXPECT_EQ(startup.WindowState, 2);
    EXPECT_TRUE(startup.CardView);
    EXPECT_EQ(startup.ViewHdrSK3, "VIEWKEY");
    EXPECT_EQ(start.WindowState, 0);
    EXPECT_FALSE(start.CardView);
}

} // namespace
