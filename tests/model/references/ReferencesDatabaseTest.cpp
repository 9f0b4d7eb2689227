// The references database without its window, over two open projects with real tables: the project
// list, the listing and its filter, the marks an item's lists give and take, the button rules,
// copying between projects, and what closing with OK stores and marks modified.

#include "ReferencesFixture.h"
#include "outline/View.h"
#include "references/ReferencesDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <string>
#include <vector>

namespace
{

// Exercises TReferencesDatabase over the fixture's open projects, Plan and Home, with FTask as an
// item of Plan and FGateway answering the dialogs that Add and Edit raise. A database built for an
// item offers only that item's project and marks what the item links; one built without an item
// offers <ALL> and every project, with nothing marked. Tests drive it through Select, SetLinked,
// Copy and Paste, text and entry edits and SetKey, then call Store and compare project tables, the
// item's key lists and the modified flags with snapshots. Find and Lines read back what the
// database holds and shows.
class ReferencesDatabaseTest : public ReferencesFixture
{
protected:
    // Returns the first loaded store with that third key, from any project when project is null,
    // or nullptr when none matches.
    static TDataStore* Find(TReferencesDatabase& database, const std::string& sk3, TComDoc* project = nullptr)
    {
        for (const auto& reference : database.References().Stores())
            if (reference->SK3 == sk3 && (!project || reference->Project == project))
                return reference.get();
        return nullptr;
    }
    // Reads the visible lines from top to bottom, so the result follows the selected kind, project
    // and key.
    static std::vector<std::string> Lines(const TReferencesDatabase& database)
    {
        std::vector<std::string> values;
        for (int row = 0; row < database.LineCount(); ++row)
            values.push_back(database.LineReference(row)->Value);
        return values;
    }
};

TEST_F(ReferencesDatabaseTest, AnItemListsOnlyItsProjectAndOkWritesExactlyItsMarks)
{
    // Built for an item: only the item's project is listed and selected, and the kind asked for is
    // kept.
    TReferencesDatabase database(FOpen.Docs(), &FTask, rkWebAddress);
    ASSERT_EQ(database.Projects().size(), 1u);
    EXPECT_EQ(database.Projects()[0].Title, "Plan");
    EXPECT_EQ(database.Project(), &FPlan);
    EXPECT_EQ(database.Kind(), rkWebAddress);
    // Sorted by the listing line, whose descriptor comes first, letter case ignored.
    EXPECT_EQ(Lines(database), (std::vector<std::string>{"http://alpha.example", "http://beta.example"}));
    // The first listing row is alpha, which is already in the item's web list; beta is loaded but
    // not linked.
    EXPECT_TRUE(database.LineReference(0)->Linked);
    EXPECT_FALSE(database.LineReference(1)->Linked);
    EXPECT_FALSE(Find(database, kHomeWeb)->Linked) << "loaded, but not the item's";
    EXPECT_FALSE(database.Changed());

    // Snapshots both projects' web rows so the end can show that Store writes no reference table
    // when only the marks changed.
    const std::vector<std::vector<TReferenceRow>> before = {ReferenceRows(FPlan, rkWebAddress),
                                                            ReferenceRows(FHome, rkWebAddress)};
    // Marks change in three kinds: beta is linked, the folder unlinked and the document linked.
    // The e-mail list is never visited and must keep its key.
    database.SetLinked(Find(database, kWebBeta), true);
    database.Select(rkLocation, &FPlan);
    EXPECT_EQ(Lines(database), std::vector<std::string>{"/srv/plans"});
    database.SetLinked(Find(database, kFolder), false);
    database.Select(rkDocument, &FPlan);
    database.SetLinked(Find(database, kDocument), true);
    EXPECT_TRUE(database.Changed());
    database.Store();

    EXPECT_EQ(Keys(FTask.WebAddresses), (std::vector<std::string>{kWebAlpha, kWebBeta}));
    EXPECT_EQ(Keys(FTask.LocAddresses), std::vector<std::string>{});
    EXPECT_EQ(Keys(FTask.DocAddresses), std::vector<std::string>{kDocument});
    EXPECT_EQ(Keys(FTask.EmlAddresses), std::vector<std::string>{kEmail});
    EXPECT_TRUE(FPlan.ProjectManager().IsModified()) << "the item's lists changed";
    EXPECT_TRUE(TOpenProjects::ViewOf(FPlan).Modified);
    // No reference changed: no table is written, no other project marked.
    EXPECT_EQ(ReferenceRows(FPlan, rkWebAddress), before[0]);
    EXPECT_EQ(ReferenceRows(FHome, rkWebAddress), before[1]);
    EXPECT_FALSE(FHome.ProjectManager().IsModified());
}

TEST_F(ReferencesDatabaseTest, MarksPutBackAsTheyWereChangeNothing)
{
    TReferencesDatabase database(FOpen.Docs(), &FTask, rkWebAddress);
    // Linking and unlinking the same reference leaves the marks as loaded, so Store finds no
    // change in the item's lists and leaves the project unmodified.
    database.SetLinked(Find(database, kWebBeta), true);
    database.SetLinked(Find(database, kWebBeta), false);
    database.Store();
    EXPECT_EQ(Keys(FTask.WebAddresses), std::vector<std::string>{kWebAlpha});
    EXPECT_FALSE(FPlan.ProjectManager().IsModified());
}

TEST_F(ReferencesDatabaseTest, WithoutAnItemAllComesFirstAndTheButtonsFollowProjectMarksAndCopies)
{
    TReferencesDatabase database(FOpen.Docs(), nullptr, rkAll);
    // The project list is <ALL> with no project, then Plan and Home.
    ASSERT_EQ(database.Projects().size(), 3u);
    EXPECT_EQ(database.Projects()[0].Title, "<ALL>");
    EXPECT_EQ(database.Projects()[0].Project, nullptr);
    EXPECT_EQ(database.Projects()[1].Title, "Plan");
    EXPECT_EQ(database.Projects()[2].Title, "Home");
    EXPECT_EQ(database.Project(), nullptr);
    EXPECT_EQ(database.Kind(), rkWebAddress) << "all kinds open on the web addresses";
    EXPECT_EQ(Lines(database), (std::vector<std::string>{"http://alpha.example", "http://beta.example",
                                                         "http://home.example"}));
    for (const auto& reference : database.References().Stores())
        EXPECT_FALSE(reference->Linked) << reference->Value << ": nothing is marked without an item";

    using TStep = std::function<void(TReferencesDatabase&)>;
    // The steps run in order on one database, so each row's buttons depend on everything done
    // before it. Expected is filled in field order Add, Delete, Edit, Copy, Paste, Clear, with the
    // rest left false: {} is all off and {true} is Add alone.
    const struct {
        const char* Step;
        TStep Do;
        TReferenceButtons Expected; // Add, Delete, Edit, Copy, Paste, Clear
    } steps[] = {
        {"<ALL>: nothing can be added or pasted", [](TReferencesDatabase&) {}, {}},
        {"a project", [this](TReferencesDatabase& db) { db.Select(rkWebAddress, &FPlan); }, {true}},
        {"a mark",
         [](TReferencesDatabase& db) { db.SetLinked(Find(db, kWebAlpha), true); },
         {true, true, true, true, false, true}},
        {"copied: no second copy, no paste into the source",
         [](TReferencesDatabase& db) { db.Copy(); },
         {true, true, true, false, false, true}},
        {"another project takes the paste",
         [this](TReferencesDatabase& db) { db.Select(rkWebAddress, &FHome); },
         {true, true, true, false, true, true}},
        {"<ALL> again",
         [](TReferencesDatabase& db) { db.Select(rkWebAddress, nullptr); },
         {false, false, false, false, false, true}},
        {"another kind, unmarked, with a copy waiting",
         [this](TReferencesDatabase& db) { db.Select(rkLocation, &FHome); },
         {true, false, false, false, true, true}},
        {"cleared", [](TReferencesDatabase& db) { db.ClearMarks(); }, {true}},
    };
    // Worked through the steps: a mark enables Delete, Edit, Copy and Clear. After Copy, Copy
    // turns off and Paste stays off while the source is selected, and selecting Home allows Paste.
    // Under <ALL> only Clear remains. ClearMarks drops the marks and the waiting copy, so only Add
    // is left.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.Step);
        step.Do(database);
        const TReferenceButtons buttons = database.Buttons(nullptr);
        EXPECT_EQ(buttons.Add, step.Expected.Add);
        EXPECT_EQ(buttons.Delete, step.Expected.Delete);
        EXPECT_EQ(buttons.Edit, step.Expected.Edit);
        EXPECT_EQ(buttons.Copy, step.Expected.Copy);
        EXPECT_EQ(buttons.Paste, step.Expected.Paste);
        EXPECT_EQ(buttons.Clear, step.Expected.Clear);
        EXPECT_FALSE(buttons.Open) << "nothing selected";
    }
    // Open with a selection; Export shows for a stored document only.
    database.Select(rkDocument, &FPlan);
    EXPECT_TRUE(database.Buttons(database.LineReference(0)).Open);
    EXPECT_TRUE(database.Buttons(database.LineReference(0)).Export);
    database.Select(rkWebAddress, &FPlan);
    EXPECT_FALSE(database.Buttons(database.LineReference(0)).Export);
    // An item never copies or pastes.
    TReferencesDatabase forItem(FOpen.Docs(), &FTask, rkWebAddress);
    EXPECT_FALSE(forItem.Buttons(nullptr).Copy) << "one project listed, and an item";
}

TEST_F(ReferencesDatabaseTest, PasteCopiesIntoAnotherProjectOnlyWhatItLacks)
{
    // Opened without an item, so marks may span projects and Copy and Paste are allowed.
    TReferencesDatabase database(FOpen.Docs(), nullptr, rkWebAddress);
    database.Select(rkWebAddress, &FPlan);
    database.SetLinked(Find(database, kWebAlpha), true);
    database.SetLinked(Find(database, kHomeWeb), true); // Home's own: not copied into Home
    database.Copy();
    // Copy takes every marked store, both of them, and remembers the selected project as the
    // source.
    EXPECT_EQ(database.CopyList().size(), 2u);
    EXPECT_EQ(database.CopySource(), &FPlan);
    database.Select(rkWebAddress, &FHome);
    database.Paste();
    database.FillSource();
    EXPECT_TRUE(database.CopyList().empty());
    EXPECT_EQ(database.CopySource(), nullptr);
    // Only alpha is added to Home, because Home already holds its own reference. Sorted, the copy
    // comes first, so row 0 is the new store.
    EXPECT_EQ(Lines(database), (std::vector<std::string>{"http://alpha.example", "http://home.example"}));
    const TDataStore* copy = database.LineReference(0);
    EXPECT_EQ(copy->Project, &FHome);
    EXPECT_NE(copy->SK3, kWebAlpha) << "a key of its own";
    EXPECT_EQ(copy->Descriptor, "Alpha site");
    EXPECT_EQ(copy->SK6, kUser);
    EXPECT_FALSE(copy->Linked);

    // Snapshot of Plan's rows, used to show that the source comes out of Store unwritten.
    const auto plan = ReferenceRows(FPlan, rkWebAddress);
    database.Store();
    // Values are in table order, so the pasted row appears after Home's existing one.
    EXPECT_EQ(ReferenceValues(FHome, rkWebAddress),
              (std::vector<std::string>{"http://home.example", "http://alpha.example"}));
    EXPECT_TRUE(FHome.ProjectManager().IsModified());
    EXPECT_EQ(ReferenceRows(FPlan, rkWebAddress), plan) << "the source is not stored";
    EXPECT_FALSE(FPlan.ProjectManager().IsModified());
}

TEST_F(ReferencesDatabaseTest, OkStoresOnlyTheProjectsWhoseReferencesChanged)
{
    using TChange = std::function<void(TReferencesDatabase&)>;
    // Each row starts from the same state: the loop resets Plan's web rows and modified flag and
    // builds a fresh database before applying the change.
    const struct {
        const char* Change;
        TChange Do;
        bool PlanStored;
        std::vector<std::string> PlanWebs;
    } changes[] = {
        {"nothing", [](TReferencesDatabase&) {}, false, {"http://alpha.example", "http://beta.example"}},
        {"texts applied as they were",
         [](TReferencesDatabase& db) {
             TDataStore* alpha = Find(db, kWebAlpha);
             // ApplyTexts returns false when the texts equal what ReferenceTexts showed, so
             // nothing is stored.
             EXPECT_FALSE(db.ApplyTexts(alpha, ReferenceTexts(*alpha)));
         },
         false,
         {"http://alpha.example", "http://beta.example"}},
        {"a note",
         [](TReferencesDatabase& db) {
             TDataStore* alpha = Find(db, kWebAlpha);
             TReferenceTexts texts = ReferenceTexts(*alpha);
             texts.Note1 = "call first";
             EXPECT_TRUE(db.ApplyTexts(alpha, texts));
         },
         true,
         {"http://alpha.example", "http://beta.example"}},
        {"a descriptor confirmed",
         [](TReferencesDatabase& db) { db.SetDescriptor(Find(db, kWebBeta), "renamed"); },
         true,
         {"http://alpha.example", "http://beta.example"}},
        {"a deletion",
         [](TReferencesDatabase& db) { db.Delete(Find(db, kWebBeta)); },
         true,
         {"http://alpha.example"}},
        {"an addition",
         [this](TReferencesDatabase& db) {
             FGateway.AnswerText("www.gamma.example");
             // A database without an item opens with no project, where Add is not offered, so a
             // project is selected first.
             db.Select(rkWebAddress, &FPlan);
             ASSERT_NE(db.Add(), nullptr);
         },
         true,
         {"http://alpha.example", "http://beta.example", "http://www.gamma.example"}},
        {"an edit confirmed",
         [this](TReferencesDatabase& db) {
             FGateway.AnswerText("http://beta.example/new");
             EXPECT_TRUE(db.Edit(Find(db, kWebBeta)));
         },
         true,
         {"http://alpha.example", "http://beta.example/new"}},
        {"an edit cancelled",
         [this](TReferencesDatabase& db) {
             // A cancelled dialog makes Edit return false and leaves the project unstored.
             FGateway.AnswerCancel();
             EXPECT_FALSE(db.Edit(Find(db, kWebBeta)));
         },
         false,
         {"http://alpha.example", "http://beta.example"}},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.Change);
        ClearReferenceRows(FPlan, rkWebAddress);
        AppendReferenceRow(FPlan, rkWebAddress, kWebBeta, "http://beta.example", "beta site");
        AppendReferenceRow(FPlan, rkWebAddress, kWebAlpha, "http://alpha.example", "Alpha site");
        FPlan.ProjectManager().SetModified(false);
        TReferencesDatabase database(FOpen.Docs(), nullptr, rkWebAddress);
        change.Do(database);
        // Taken after the change but before Store, to show that an unstored project's rows are
        // left as they were.
        const auto before = ReferenceRows(FPlan, rkWebAddress);
        database.Store();
        EXPECT_EQ(FPlan.ProjectManager().IsModified(), change.PlanStored);
        EXPECT_FALSE(FHome.ProjectManager().IsModified());
        if (!change.PlanStored) {
            EXPECT_EQ(ReferenceRows(FPlan, rkWebAddress), before);
        }
        std::vector<std::string> webs = ReferenceValues(FPlan, rkWebAddress);
        // Sorted so the comparison does not depend on row order in the table.
        std::sort(webs.begin(), webs.end());
        EXPECT_EQ(webs, change.PlanWebs);
        // Every change is to web addresses, so the location table must stay as the fixture made
        // it.
        EXPECT_EQ(ReferenceValues(FPlan, rkLocation), std::vector<std::string>{"/srv/plans"});
        // Each answer queued for Add or Edit must have been consumed.
        EXPECT_EQ(FGateway.PendingAnswers(), 0u);
    }
}

TEST_F(ReferencesDatabaseTest, TheKeyNarrowsTheListingOfTheSelectedProjectOnly)
{
    AppendReferenceRow(FHome, rkWebAddress, "00000000000000000202", "http://alpine.example", "ALPINE");
    TReferencesDatabase database(FOpen.Docs(), nullptr, rkWebAddress);
    // With no project selected, the key filters the lines of every project: alpha from Plan and
    // the new alpine from Home both contain alp.
    database.SetKey("alp");
    EXPECT_EQ(Lines(database), (std::vector<std::string>{"http://alpha.example", "http://alpine.example"}));
    database.Select(rkWebAddress, &FHome);
    EXPECT_EQ(Lines(database), std::vector<std::string>{"http://alpine.example"});
    database.Select(rkWebAddress, &FPlan);
    EXPECT_EQ(Lines(database), std::vector<std::string>{"http://alpha.example"});
    // A comma separates words and a line needs every one; no Plan line holds both alpha and beta.
    database.SetKey("alpha,beta");
    EXPECT_EQ(Lines(database), std::vector<std::string>{}) << "every word must occur";
    // The word site occurs only in the descriptors, so the key searches the whole listing line,
    // not just the value.
    database.SetKey("site");
    EXPECT_EQ(Lines(database), (std::vector<std::string>{"http://alpha.example", "http://beta.example"}));
    EXPECT_EQ(database.LineOf(Find(database, kWebBeta)), 1);
    // LineOf gives -1 for a store that is not shown, here Home's reference while Plan is selected.
    EXPECT_EQ(database.LineOf(Find(database, kHomeWeb)), -1);
}

TEST_F(ReferencesDatabaseTest, TheListingIsSortedByItsLinesLetterCaseIgnored)
{
    // Lines alike in their first characters are told apart by the rest; equal lines stay in the
    // order the set holds them.
    ClearReferenceRows(FPlan, rkWebAddress);
    AppendReferenceRow(FPlan, rkWebAddress, "00000000000000000301", "http://b.example", "project beta");
    AppendReferenceRow(FPlan, rkWebAddress, "00000000000000000302", "http://a2.example", "Project alpha");
    AppendReferenceRow(FPlan, rkWebAddress, "00000000000000000303", "http://a1.example", "PROJECT ALPHA");
    AppendReferenceRow(FPlan, rkWebAddress, "00000000000000000304", "http://z.example", "");
    AppendReferenceRow(FPlan, rkWebAddress, "00000000000000000305", "http://same.example", "Proj");
    AppendReferenceRow(FPlan, rkWebAddress, "00000000000000000306", "http://same.example", "PROJ");
    TReferencesDatabase database(FOpen.Docs(), nullptr, rkWebAddress);
    database.Select(rkWebAddress, &FPlan);
    // Lines compare by descriptor, then by value, with case ignored. The empty descriptor of z
    // sorts first. Proj and PROJ tie fully and keep set order. PROJECT ALPHA and Project alpha tie
    // on the descriptor and split by a1 before a2. Project beta comes last.
    EXPECT_EQ(Lines(database),
              (std::vector<std::string>{"http://z.example", "http://same.example", "http://same.example",
                                        "http://a1.example", "http://a2.example", "http://b.example"}));
    // In the tie, the row appended first, ending 305, stays above its twin.
    EXPECT_EQ(database.LineReference(1)->SK3, "00000000000000000305");
    // The line text starts with the descriptor followed by a space.
    EXPECT_EQ(database.LineText(3).substr(0, 14), "PROJECT ALPHA ");
    database.SetKey("alpha");
    // The key matches without regard to case: both PROJECT ALPHA and Project alpha pass and keep
    // their sorted order.
    EXPECT_EQ(Lines(database), (std::vector<std::string>{"http://a1.example", "http://a2.example"}));
}

TEST(ReferenceTabsTest, KindsAndTabsMapBothWays)
{
    const struct {
        int Kind, Tab;
    } cases[] = {{rkAll, 0}, {rkLocation, 1}, {rkWebAddress, 0}, {rkDocument, 2}, {rkEmail, 3}, {9, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Kind);
        EXPECT_EQ(TReferencesDatabase::TabOfKind(c.Kind), c.Tab);
    }
    const int kinds[] = {rkWebAddress, rkLocation, rkDocument, rkEmail};
    for (int tab = 0; tab < 4; ++tab)
        EXPECT_EQ(TReferencesDatabase::KindOfTab(tab), kinds[tab]);
    // Any tab outside 0 to 3 gives rkAll.
    EXPECT_EQ(TReferencesDatabase::KindOfTab(4), rkAll);
    EXPECT_EQ(TReferencesDatabase::KindOfTab(-1), rkAll);
}

TEST(ReferenceTextsTest, TheBoxesShowLinesAndGiveThemBack)
{
    TDataStoreSet set;
    TDataStore& reference = *set.AddStore(rkWebAddress, nullptr);
    reference.Descriptor = "site";
    reference.KeyWords = {"alpha", "beta"};
    reference.Note1 = {"first", "", "third"};
    const TReferenceTexts texts = ReferenceTexts(reference);
    // Lists are shown joined with CRLF; an empty line in a note survives as an empty pair.
    EXPECT_EQ(texts.KeyWords, "alpha\r\nbeta");
    EXPECT_EQ(texts.Note1, "first\r\n\r\nthird");
    EXPECT_EQ(texts.Note2, "");
    EXPECT_FALSE(ApplyReferenceTexts(reference, texts)) << "shown and taken back unchanged";
    // The aggregate order is descriptor, key words, first note, second note; the given texts are
    // split on the line feed.
    EXPECT_TRUE(ApplyReferenceTexts(reference, {"site", "  gamma\ndelta \n", "one\ntwo", ""}));
    EXPECT_EQ(reference.KeyWords, (std::vector<std::string>{"gamma", "delta"})) << "trimmed first";
    EXPECT_EQ(reference.Note1, (std::vector<std::string>{"one", "two"}));
}

} // namespace
