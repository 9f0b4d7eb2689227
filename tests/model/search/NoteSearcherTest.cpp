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

// Notes follow the rich-text finder: the letters, numbers and combining marks of every script make
// words, and letter case is ignored by simple Unicode case folding (one character for one, so a
// hit's position is the character's in the note). Captions keep the ASCII rule.
TEST(NoteSearcherLetters, WordsAndCaseOfEveryScript)
{
    const struct {
        const char* Note;
        const char* Text;
        bool CaseSensitive;
        bool WholeWord;
        std::vector<int> Positions; // of the note hits, in UTF-16 characters
    } cases[] = {
        // clang-format off
        // Letters beyond ASCII are no word breaks.
        {"caf\u00e9needle caf\u00e9 needle", "needle", false, true, {16}},
        {"caf\u00e9needle", "needle", false, false, {4}},
        {"caf\u00e8 caf\u00e9", "caf\u00e9", false, true, {5}},
        {"caf\u00e8", "caf\u00e9", false, false, {}},
        {"(caf\u00e9) caf\u00e9s", "CAF\u00c9", false, true, {1}},
        // Case folding beyond ASCII, both ways; case-sensitive keeps them apart.
        {"caf\u00e9", "CAF\u00c9", false, false, {0}},
        {"CAF\u00c9", "caf\u00e9", false, false, {0}},
        {"CAF\u00c9 caf\u00e9", "caf\u00e9", true, false, {5}},
        {"CAF\u00c9 caf\u00e9", "CAF\u00c9", true, true, {0}},
        // Sharp s: the capital folds to it; "ss" is two letters and no match for one.
        {"Stra\u00dfe STRA\u1e9eE strasse", "stra\u00dfe", false, false, {0, 7}},
        {"strasse", "STRA\u00dfE", false, false, {}},
        // Greek: capital, small and final sigma are one letter; an accent is a letter of its own.
        {"\u039f\u0394\u039f\u03a3 \u03bf\u03b4\u03bf\u03c2 \u03bf\u03b4\u03cc\u03c3", "\u03bf\u03b4\u03bf\u03c3", false, false, {0, 5}},
        {"\u03bb\u03cc\u03b3\u03bf\u03c2 \u03bb\u03cc\u03b3\u03bf\u03c2x", "\u039b\u038c\u0393\u039f\u03a3", false, true, {0}},
        // Cyrillic.
        {"\u041f\u0440\u0438\u0432\u0435\u0442, \u041c\u0418\u0420! \u043c\u0438\u0440\u043d\u044b\u0439", "\u043c\u0438\u0440", false, true, {8}},
        {"\u041f\u0440\u0438\u0432\u0435\u0442, \u041c\u0418\u0420! \u043c\u0438\u0440\u043d\u044b\u0439", "\u043c\u0438\u0440", false, false, {8, 13}},
        {"\u041f\u0440\u0438\u0432\u0435\u0442, \u041c\u0418\u0420!", "\u043c\u0438\u0440", true, false, {}},
        // A combining accent belongs to the letter before it.
        {"cafe\u0301 cafe", "cafe", false, true, {6}},
        {"CAFE\u0301", "cafe\u0301", false, true, {0}},
        // Punctuation and blanks beyond ASCII are word breaks; digits of other scripts are not.
        {"\u00abneedle\u00bb a\u00a0needle\u2014x", "needle", false, true, {1, 11}},
        {"x\u0661\u0662 x", "x", false, true, {4}},
        // A letter beyond the basic plane (a surrogate pair): folded and kept whole.
        {"\U00010428 \U00010428\U00010428", "\U00010400", false, false, {0, 3, 5}},
        {"\U00010428 \U00010428\U00010428", "\U00010400", false, true, {0}},
        // A sign that folds to an ASCII letter.
        {"5 \u212a", "k", false, true, {2}},
        // ASCII keeps its rule: the underscore joins a word, a hyphen breaks it.
        {"a_needle needle-x", "needle", false, true, {9}},
        // clang-format on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Note) + " / " + c.Text + (c.CaseSensitive ? " case" : "") +
                     (c.WholeWord ? " whole" : ""));
        TNoteSnapshotView view;
        view.Items.push_back({0, "Caption"});
        TNoteSearcher searcher;
        searcher.FindInCaptions = false;
        searcher.CaseSensitive = c.CaseSensitive;
        searcher.WholeWord = c.WholeWord;
        searcher.Fetch = [&c](const TNoteSnapshotView&, size_t, std::vector<std::string>& notes) {
            notes.assign(1, c.Note);
        };
        searcher.SearchViews({view}, c.Text);
        std::vector<int> positions;
        for (int i = 0; i < searcher.Hits.Count(); ++i)
            positions.push_back(searcher.Hits.Get(i)->Position);
        EXPECT_EQ(positions, c.Positions);
        for (int i = 0; i < searcher.Hits.Count(); ++i)
            EXPECT_EQ(searcher.Hits.Get(i)->Context, c.Note);
    }

    // Captions keep the ASCII rule of the other searchers: letters beyond ASCII are delimiters and
    // keep their case.
    TNoteSnapshotView view;
    view.Items.push_back({0, "caf\u00e9needle"});
    view.Items.push_back({0, "CAF\u00c9"});
    TNoteSearcher searcher;
    searcher.FindInTexts = false;
    searcher.WholeWord = true;
    searcher.SearchViews({view}, "needle");
    ASSERT_EQ(searcher.Hits.Count(), 1);
    EXPECT_EQ(searcher.Hits.Get(0)->Caption, "caf\u00e9needle");
    searcher.WholeWord = false;
    searcher.SearchViews({view}, "caf\u00e9");
    ASSERT_EQ(searcher.Hits.Count(), 1);
    EXPECT_EQ(searcher.Hits.Get(0)->Caption, "caf\u00e9needle");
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
