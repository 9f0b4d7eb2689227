// The note search over a snapshot: captions, note texts as their plain text (escaped letters found,
// control words and font names never), case, whole words, the views searched, slices of notes, and
// the rows written for the hits.

#include "search/NoteSearcher.h"

#include "FakeSearchGrid.h"
#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

class NoteSearcherTest : public ::testing::Test
{
protected:
    NoteSearcherTest()
    {
        TSubdoc& report = FProject.AddItem(FPlan, "Alpha Report");
        // Plain text: "The alpha and ALPHA.\n\tSecond: café and résumé AAAB"
        FProject.StoreBytes(report,
                            "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Garamond;}}\\f0\\fs20 The alpha "
                            "and \\b ALPHA\\b0 .\\par\\tab Second: caf\\'e9 and "
                            "r\\u233?sum\\u233? AAAB}");
        TSubdoc& budget = FProject.AddItem(FPlan, "Budget two words here");
        FProject.StoreBytes(budget, "{\\rtf1\\ansi the two-words test}");
        FProject.AddItem(FPlan, "No note");
    }

    // The hits as "caption@position:context".
    static std::vector<std::string> Listed(const TNoteSearcher& searcher)
    {
        std::vector<std::string> lines;
        for (int i = 0; i < searcher.Hits.Count(); ++i) {
            const TNoteSearcherHit& hit = *searcher.Hits.Get(i);
            lines.push_back(hit.Caption + "@" + std::to_string(hit.Position) + ":" + hit.Context);
        }
        return lines;
    }

    TFakeUserId FUser{"USER-1"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    TView& FPlan = FProject.AddView("Plan");
};

TEST_F(NoteSearcherTest, FindsCaptionsAndEveryOccurrenceInTheNotesPlainText)
{
    const std::string alpha = "Alpha Report@0:< Caption Only >";
    const std::string first = "The alpha and ALPHA.";
    const std::string second = "\tSecond: caf\xC3\xA9 and r\xC3\xA9sum\xC3\xA9 AAAB";
    const struct {
        const char* Text;
        bool CaseSensitive;
        bool WholeWord;
        bool Captions;
        bool Texts;
        std::vector<std::string> Hits;
    } cases[] = {
        // A caption hit first, then one hit per occurrence in text order; case ignored (a-z).
        {"alpha", false, false, true, true, {alpha, "Alpha Report@4:" + first, "Alpha Report@14:" + first}},
        {"alpha", true, false, true, true, {"Alpha Report@4:" + first}},
        {"ALPHA", true, false, true, true, {"Alpha Report@14:" + first}},
        {"alpha", false, false, true, false, {alpha}},
        {"alpha", false, false, false, true, {"Alpha Report@4:" + first, "Alpha Report@14:" + first}},
        // Control words, font names and the RTF header are no text; escaped letters are.
        {"garamond", false, false, true, true, {}},
        {"fonttbl", false, false, true, true, {}},
        {"ansi", false, false, true, true, {}},
        {"fs20", false, false, true, true, {}},
        {"caf\xC3\xA9", false, false, true, true, {"Alpha Report@30:" + second}},
        {"r\xC3\xA9sum\xC3\xA9", false, false, true, true, {"Alpha Report@39:" + second}},
        // A pattern that restarts inside a partial match.
        {"AAB", false, false, true, true, {"Alpha Report@47:" + second}},
        // Whole words: a part of a word never matches; delimiters around a word do.
        {"alph", false, true, true, true, {}},
        {"alpha", false, true, true, true, {alpha, "Alpha Report@4:" + first, "Alpha Report@14:" + first}},
        // Joined by a hyphen, the two words match a caption and a note holding them apart or joined.
        {"two-words",
         false,
         true,
         true,
         true,
         {"Budget two words here@0:< Caption Only >", "Budget two words here@4:the two-words test"}},
        {"two-words", false, false, true, true, {"Budget two words here@4:the two-words test"}},
        // Two finds of a whole word next to each other, sharing the blank between them.
        {"and", false, true, false, true, {"Alpha Report@10:" + first, "Alpha Report@35:" + second}},
        {"", false, false, true, true, {}},
    };
    const std::vector<TNoteSnapshotView> views{TNoteSnapshotView::Take(FPlan)};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + (c.CaseSensitive ? " case" : "") + (c.WholeWord ? " whole" : ""));
        TNoteSearcher searcher;
        searcher.CaseSensitive = c.CaseSensitive;
        searcher.WholeWord = c.WholeWord;
        searcher.FindInCaptions = c.Captions;
        searcher.FindInTexts = c.Texts;
        searcher.SearchViews(views, c.Text);
        EXPECT_EQ(Listed(searcher), c.Hits);
    }
    EXPECT_EQ(FProject.Log.Count(), 0);
}

TEST_F(NoteSearcherTest, TheSearchNeverChecksANoteOutAndReadsItemsGoneMeanwhileAsEmpty)
{
    TSubdoc& extra = FProject.AddItem(FPlan, "Gone");
    FProject.StoreNote(extra, "alpha");
    const std::vector<TNoteSnapshotView> views{TNoteSnapshotView::Take(FPlan)};
    std::erase(FPlan.Roots, &extra);
    FPlan.Items.Remove(&extra).reset();
    TNoteSearcher searcher;
    searcher.FindInCaptions = false;
    searcher.SearchViews(views, "alpha");
    EXPECT_EQ(searcher.Hits.Count(), 2);
    for (TSubdoc* item : {FPlan.Items.Item(0), FPlan.Items.Item(1)})
        EXPECT_FALSE(item->CheckedOut());
}

TEST_F(NoteSearcherTest, OfSeveralViewsThoseOfReadOnlyProjectsAreSkippedButOneViewAloneIsSearched)
{
    TModelProject manual;
    manual.Project().ReadOnly = true;
    TView& help = manual.AddView("Help");
    manual.AddItem(help, "alpha help");
    const TNoteSnapshotView helpView = TNoteSnapshotView::Take(help);
    ASSERT_TRUE(helpView.ReadOnly);
    TNoteSearcher searcher;
    searcher.FindInTexts = false;
    searcher.SearchViews({helpView, TNoteSnapshotView::Take(FPlan)}, "alpha");
    EXPECT_EQ(Listed(searcher), (std::vector<std::string>{"Alpha Report@0:< Caption Only >"}));
    searcher.SearchViews({helpView}, "alpha");
    EXPECT_EQ(Listed(searcher), (std::vector<std::string>{"alpha help@0:< Caption Only >"}));
}

TEST_F(NoteSearcherTest, NotesAreFetchedInSlicesAndEveryItemIsSearched)
{
    TView& many = FProject.AddView("Many");
    const int count = static_cast<int>(TNoteSearcher::kSliceItems) * 2 + 7;
    for (int i = 0; i < count; ++i)
        FProject.AddItem(many, "Item " + std::to_string(i));
    const TNoteSnapshotView view = TNoteSnapshotView::Take(many);
    int fetches = 0;
    TNoteSearcher searcher;
    searcher.FindInCaptions = false;
    searcher.Fetch = [&fetches](const TNoteSnapshotView&, size_t first, std::vector<std::string>& notes) {
        ++fetches;
        notes.clear();
        for (size_t i = 0; i < TNoteSearcher::kSliceItems; ++i)
            notes.push_back("{\\rtf1 note " + std::to_string(first + i) + " needle}");
    };
    searcher.SearchViews({view}, "needle");
    EXPECT_EQ(searcher.Hits.Count(), count);
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(searcher.Hits.Get(count - 1)->Context, "note " + std::to_string(count - 1) + " needle");
}

TEST(NoteSearcherReport, RowsArePaddedOrCutAndFollowTheRowsAlreadyThere)
{
    TFakeSearchGrid grid;
    TNoteSearcher searcher;
    searcher.Grid = &grid;
    TNoteSearcherHit* hit = searcher.Hits.Add();
    hit->ProjectTitle = "A project title longer than eighteen";
    hit->ViewLongId = "Plan";
    hit->Caption = "Caf\xC3\xA9";
    hit->Context = "  \tone\ttwo " + std::string(80, 'x') + "  ";
    searcher.Hits.Add()->Context = TNoteSearcher::kCaptionOnly;
    searcher.Report();
    ASSERT_EQ(grid.RowCount(), 2);
    EXPECT_EQ(grid.Rows[0].Cells[0], "A project title lo");
    EXPECT_EQ(grid.Rows[0].Cells[1], "Plan              ");
    // Padded to 18 characters, not bytes.
    EXPECT_EQ(grid.Rows[0].Cells[2], "Caf\xC3\xA9" + std::string(14, ' '));
    EXPECT_EQ(grid.Rows[0].Cells[3], "one two " + std::string(56, 'x'));
    EXPECT_EQ(grid.Rows[0].Hit, searcher.Hits.Get(0));
    EXPECT_EQ(grid.Rows[1].Cells[3], "< Caption Only >");
    // A second report appends after the rows there.
    searcher.Report();
    EXPECT_EQ(grid.RowCount(), 4);
    EXPECT_EQ(grid.Rows[3].Hit, searcher.Hits.Get(1));
}

} // namespace
