/*
 * Tests the view set against the in-memory tables of a model project: a save followed by a load
 * into a second view set must give back every field, a load must cope with damaged, superseded,
 * duplicate and misplaced rows, and a save must write deletion records, user names and view order
 * as the tests expect. The fixture installs a user id port that can be made to fail from a chosen
 * call on, plus a scripted gateway that records the messages shown to the user. Its helpers write
 * rows straight into the tables behind the model, so each load test starts from rows no save
 * produced. Windows, the failure paths, and the adding, deleting and reordering of views follow.
 */
#include "FakeWindows.h"
#include "ModelProject.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "WPRichText.h"
#include "outline/FontSelection.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace
{

// A user id port that fails from a given call on: a save or load that breaks part way.
class TFailingUserId : public TUserIdPort
{
public:
    // Each call returns "WRITER", so every stamp a save or load takes from the user id is that
    // text, until the call numbered FailFrom (counting from 0) throws.
    std::string CurrentUserId() override
    {
        // Calls is only counted while FailFrom is set, because the `&&` stops the check early.
        // With FailFrom = 1, call 0 returns "WRITER" and call 1 and every later call throw.
        // FailFrom = 0 makes the very first call fail.
        if (FailFrom >= 0 && Calls++ >= FailFrom)
            throw std::runtime_error("user id unavailable");
        return "WRITER";
    }
    // -1 turns failing off. Tests set it and reset Calls before the operation that should break
    // part way.
    int FailFrom = -1;
    int Calls = 0;
};

// The guards are declared before FProject, so the project is built with the fake user id and
// gateway already installed. Members are destroyed in reverse order, so the project also goes away
// before the guards restore the previous ports.
class ViewSetTablesTest : public ::testing::Test
{
protected:
    // A second view set over the same tables, loaded from them.
    std::unique_ptr<TViewSet> Reload(TExceptionSet* log = nullptr)
    {
        // The reloaded set logs into the project's own log unless the test passes another. Its
        // failure message then lists whatever that log holds.
        auto loaded = std::make_unique<TViewSet>(nullptr, log ? log : &FProject.Log, nullptr);
        // The second set reads the same tables the fixture's set wrote. It has no model of its
        // own, so anything it finds came from the rows.
        loaded->Tables = &FProject.Tables();
        // A failed load still returns the set, so the test can go on checking it. The EXPECT
        // prints every logged procedure and message.
        EXPECT_TRUE(loaded->LoadFromClient()) << Messages(*loaded->ExceptionSet);
        return loaded;
    }

    // Gives one "Procedure: Message" line for each log entry, in the order they were logged. It is
    // used as failure text, so a broken save or load shows its reason.
    static std::string Messages(TExceptionSet& log)
    {
        std::string text;
        for (int i = 0; i < log.Count(); ++i)
            text += log.Items(i)->Procedure + ": " + log.Items(i)->Message + "\n";
        return text;
    }

    // Appends a row to a table from name=value pairs (integers and memos by their field's kind).
    void AddRow(const std::string& client, const std::vector<std::pair<std::string, std::string>>& values)
    {
        // The table is reached through the project by its client name. Every field that is not
        // named stays as the append leaves it.
        TmtxMemTable& table = FProject.Table(client);
        // The new row is only kept once Post runs, after all the fields are set.
        table.Append();
        for (const auto& [name, value] : values) {
            // Blob fields take the raw bytes and all other fields take the text. An integer field
            // such as ChildIndex or ViewIndex is therefore given its number as a string.
            TField* field = table.FieldByName(name);
            if (field->IsBlob())
                field->SetBlobBytes(value);
            else
                field->SetAsString(value);
        }
        table.Post();
    }

    // A NoteHdr row and its NoteIndx row for an item of the view.
    void AddItemRows(const std::string& sk3, const std::string& viewSK3, const std::string& caption,
                     const std::string& parent = "", int childIndex = 0)
    {
        // Each item gets identical keys in both tables, because a load matches a NoteIndx row to
        // its NoteHdr row by NoteHdrSK3. The first two keys come from the third, so "A1" gives
        // "1-A1" and "2-A1".
        for (const char* client : {"memNoteHdr", "memNoteIndx"}) {
            // Every item row carries "V1" as its view's first key, while AddViewRow gives each
            // view "V1-" plus its third key. An item is therefore found by a view's first key only
            // after a test rewrites that view's ViewHdrSK1 to "V1".
            std::vector<std::pair<std::string, std::string>> values = {
                {"NoteHdrSK1", "1-" + sk3},
                {"NoteHdrSK2", "2-" + sk3},
                {"NoteHdrSK3", sk3},
                {"ViewHdrSK1", "V1"},
                {"ViewHdrSK3", viewSK3},
                {"Parent_SK3", parent},
                {"ChildIndex", std::to_string(childIndex)}};
            // Only NoteHdr holds the caption. NoteIndx holds just the keys and the tree position.
            if (std::string(client) == "memNoteHdr")
                values.push_back({"TreeText", caption});
            AddRow(client, values);
        }
    }

    // An empty sk4 leaves the view live, and a non-empty one such as "SUPERSEDED" or "OLD" is what
    // the load tests use to mark a superseded row.
    void AddViewRow(const std::string& sk3, const std::string& longId, int index, const std::string& sk4 = "")
    {
        // ShortID takes the first 12 characters of the long id, so "Superseded" is kept whole and
        // a longer name is cut.
        AddRow("memNoteView", {{"ViewHdrSK1", "V1-" + sk3},
                               {"ViewHdrSK2", "V2-" + sk3},
                               {"ViewHdrSK3", sk3},
                               {"ViewHdrSK4", sk4},
                               {"ShortID", longId.substr(0, 12)},
                               {"LongID", longId},
                               {"ViewIndex", std::to_string(index)}});
    }

    // Lists the captions in the order of the view's Items, which a load fills in the order of the
    // tree.
    static std::vector<std::string> Captions(const TView& view)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < view.Items.Count(); ++i)
            captions.push_back(view.Items.Item(i)->TreeText);
        return captions;
    }

    // Compares the field at position 2 of every row with the key. That is where the helpers above
    // put the third key in NoteHdr, NoteIndx and NoteView. The scan leaves the table's cursor at
    // its end.
    bool HasRow(const std::string& client, const std::string& sk3)
    {
        TmtxMemTable& table = FProject.Table(client);
        for (table.First(); !table.Eof(); table.Next())
            if (table.Fields(2)->AsString() == sk3)
                return true;
        return false;
    }

    // FailFrom starts at -1, so the user id only fails in tests that set it.
    TFailingUserId FUser;
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TModelProject FProject;
    // The view set the project holds; the tests save it and load it as "the project".
    TViewSet& FSet = FProject.Project();
};

// --- round trip ------------------------------------------------------------------------------

struct TItemFields {
    // A copy of every field a save writes for an item, so that an item from the saved set can be
    // compared with the same item in the loaded set in one EXPECT_EQ.
    std::string SK1, SK2, SK3, SK4, SK6, ViewSK1, ViewSK3, Parent, Caption, Descriptor, LocInclude,
        LocExclude;
    int32_t ChildIndex, TreeIndex, TreeLevel;
    // The twelve flags keep the order given in the constructor, so a mismatch printed by PrintTo
    // shows which position differs.
    bool Flags[12];
    // The four address lists in the order Loc, Web, Doc, Eml, each as its list of strings.
    std::vector<std::string> Keys[4];

    explicit TItemFields(const TSubdoc& item)
        : SK1(item.NoteHdrSK1), SK2(item.NoteHdrSK2), SK3(item.NoteHdrSK3), SK4(item.NoteHdrSK4),
          SK6(item.NoteHdrSK6), ViewSK1(item.ViewHdrSK1), ViewSK3(item.ViewHdrSK3), Parent(item.Parent_SK3),
          Caption(item.TreeText), Descriptor(item.Descriptor), LocInclude(item.LocInclude),
          LocExclude(item.LocExclude), ChildIndex(item.ChildIndex), TreeIndex(item.TreeIndex),
          TreeLevel(item.TreeLevel), Flags{item.LocSubdirs,      item.LocLocking,    item.PageBreak,
                                           item.AutoTrim,        item.NoAudit,       item.NoSearch,
                                           item.Landscape,       item.ReadOnly,      item.Header,
                                           item.IncludeAllCells, item.UseAsTemplate, item.Removed},
          Keys{item.LocAddresses.Strings(), item.WebAddresses.Strings(), item.DocAddresses.Strings(),
               item.EmlAddresses.Strings()}
    {
    }
    // The fields are compared one by one. The arrays go through std::equal, because built-in
    // arrays have no == that compares their contents.
    bool operator==(const TItemFields& other) const
    {
        return SK1 == other.SK1 && SK2 == other.SK2 && SK3 == other.SK3 && SK4 == other.SK4 &&
               SK6 == other.SK6 && ViewSK1 == other.ViewSK1 && ViewSK3 == other.ViewSK3 &&
               Parent == other.Parent && Caption == other.Caption && Descriptor == other.Descriptor &&
               LocInclude == other.LocInclude && LocExclude == other.LocExclude &&
               ChildIndex == other.ChildIndex && TreeIndex == other.TreeIndex &&
               TreeLevel == other.TreeLevel && std::equal(std::begin(Flags), std::end(Flags), other.Flags) &&
               std::equal(std::begin(Keys), std::end(Keys), other.Keys);
    }
};

// GoogleTest finds this overload by argument lookup, because it sits in the same namespace as
// TItemFields, and uses it to print a failing comparison. The key lists are shown only by their
// sizes.
void PrintTo(const TItemFields& item, std::ostream* out)
{
    *out << item.Caption << " [" << item.SK3 << " parent " << item.Parent << " #" << item.ChildIndex << "/"
         << item.TreeIndex << "/" << item.TreeLevel << " desc " << item.Descriptor << " keys " << item.SK1
         << "," << item.SK2 << "," << item.SK4 << "," << item.SK6 << " view " << item.ViewSK1 << ","
         << item.ViewSK3 << " in " << item.LocInclude << " ex " << item.LocExclude << " flags";
    // The flags print as a string of twelve 0s and 1s, for example "010011111110".
    for (bool flag : item.Flags)
        *out << (flag ? '1' : '0');
    for (const auto& keys : item.Keys)
        *out << " " << keys.size();
    *out << "]";
}

// Runs the round trip once for each page mode that INSTANTIATE_TEST_SUITE_P supplies.
class ViewSetRoundTripTest : public ViewSetTablesTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(ViewSetRoundTripTest, ASavedProjectLoadsIntoANewViewSetEqualInEveryField)
{
    // The mode under test is saved, and the load must give it back exactly.
    const int pageMode = GetParam();
    // Project fields.
    FSet.ProjHdrSK3 = "PROJECT-KEY";
    // Every project field gets a value that is not its default, so a field the save or load leaves
    // out would show up as a difference.
    FSet.InternalId = "internal/17";
    FSet.Configuration = "Standard";
    FSet.PageMode = pageMode;
    FSet.Defaults = {"ShortDateFormat=dd/mm/yy", "ShortTimeFormat=hh:nn"};
    // The mappings include section headings in braces, so they must come back as plain lines in
    // their order.
    FSet.Mappings = {"{ View Templates }", "Plan=Tasks", "{ Defaults }", "Owner=me"};
    FSet.Usernames = {"U1=Ann", "U2=Bob"};
    FSet.ToolList = {"Editor=/usr/bin/editor %1", "Viewer=/usr/bin/viewer"};
    FSet.AffiliatedProjects = {"/home/u/Other.QPK"};
    FSet.ViewOpeningOrder = {"Tasks", "Notes"};
    FSet.MaximizeOnOpening = true;
    FSet.IncludeInDistProc = true;
    FSet.HeaderText->LoadFromPlainText("Page header");
    FSet.FooterText->LoadFromPlainText("Page footer");
    // Three of the five fonts are set, and the loop at the end compares all five, so the ones left
    // at their defaults must also round trip.
    TFontSelection::SetFont(FSet.Font0, "Courier New", "Bold", "12");
    TFontSelection::SetFont(FSet.Font3, "Arial", "Italic", "9");
    TFontSelection::SetFont(FSet.Font4, "Arial", "Bold Italic", "14");

    // Three views of nested items with every flag and key list.
    TView& tasks = FProject.AddView("Tasks");
    // The short id has a space. The load gives it back as "my_tasks", which is why the comparison
    // below goes through ShortIdText().
    tasks.ShortId = "my tasks";
    tasks.Location = "/home/u/tasks";
    tasks.AutoOpen = true;
    tasks.Parameters.DatedCaption = true;
    TSubdoc& plan = FProject.AddItem(tasks, "Plan");
    plan.Descriptor = "Plan as created";
    TSubdoc& step = FProject.AddItem(tasks, "Step one", &plan);
    // The first location goes in through SetLocation and a second one is added to the same list,
    // so LocAddresses holds two entries.
    step.SetLocation("/data/first");
    step.LocAddresses.Add("/data/second");
    step.WebAddresses.Add("W1");
    step.DocAddresses.Add("D1");
    step.DocAddresses.Add("D2");
    step.EmlAddresses.Add("E1");
    step.LocInclude = "*.txt";
    step.LocExclude = "*.bak";
    // Every flag is set except AutoTrim and Header, so each of the two values appears in the saved
    // row.
    step.LocSubdirs = step.LocLocking = step.PageBreak = step.NoAudit = step.NoSearch = true;
    step.Landscape = step.ReadOnly = step.IncludeAllCells = step.UseAsTemplate = true;
    step.AutoTrim = step.Header = false;
    // "Deep" sits two levels down, under Step one under Plan, so TreeLevel 2 is also saved and
    // loaded.
    FProject.AddItem(tasks, "Deep", &step);
    FProject.AddItem(tasks, "Step two", &plan);
    FProject.AddItem(tasks, "Later");
    TView& notes = FProject.AddView("Notes");
    TSubdoc& note = FProject.AddItem(notes, "A note");
    FProject.AddItem(notes, "Below", &note);
    // A view with no items tests the placeholder that the load adds.
    FProject.AddView("Empty so far");
    // A note is stored for one item so the load can be checked to find the note text through that
    // item.
    FProject.StoreNote(step, "The first step's note");

    // A failed save prints every logged message.
    ASSERT_TRUE(FSet.SaveToClient()) << Messages(FProject.Log);
    auto loaded = Reload();

    // ProjHdrSK2 is compared with the saved set's own value, while SK3 must come back as the
    // literal that was set.
    EXPECT_EQ(loaded->ProjHdrSK2, FSet.ProjHdrSK2);
    EXPECT_EQ(loaded->ProjHdrSK3, "PROJECT-KEY");
    EXPECT_EQ(loaded->ProjHdrSK4, "");
    // The load stamps the current user into SK6, and the fake port gives "WRITER".
    EXPECT_EQ(loaded->ProjHdrSK6, "WRITER");
    EXPECT_EQ(loaded->InternalId, "internal/17");
    EXPECT_EQ(loaded->PageMode, pageMode);
    EXPECT_EQ(loaded->Defaults, FSet.Defaults);
    EXPECT_EQ(loaded->Mappings, FSet.Mappings);
    EXPECT_EQ(loaded->Usernames, FSet.Usernames);
    EXPECT_EQ(loaded->ToolList, FSet.ToolList);
    EXPECT_EQ(loaded->AffiliatedProjects, FSet.AffiliatedProjects);
    EXPECT_EQ(loaded->ViewOpeningOrder, FSet.ViewOpeningOrder);
    EXPECT_TRUE(loaded->MaximizeOnOpening);
    // OrganizeOnOpening was never set, so it must load as false.
    EXPECT_FALSE(loaded->OrganizeOnOpening);
    EXPECT_TRUE(loaded->IncludeInDistProc);
    EXPECT_EQ(loaded->HeaderText->PlainText().toStdString(), "Page header");
    EXPECT_EQ(loaded->FooterText->PlainText().toStdString(), "Page footer");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TFontSelection::FontText(loaded->Font(i)), TFontSelection::FontText(FSet.Font(i))) << i;
    // Configuration is checked in the project row itself rather than in the loaded set.
    EXPECT_EQ(FProject.Table("memProjView").FieldByName("Configuration")->AsString(), "Standard");

    ASSERT_EQ(loaded->ViewCount(), 3);
    for (int v = 0; v < 3; ++v) {
        const TView& saved = *FSet.GetView(v);
        const TView& view = *loaded->GetView(v);
        SCOPED_TRACE(saved.LongId);
        EXPECT_EQ(view.ViewHdrSK1, saved.ViewHdrSK1);
        EXPECT_EQ(view.ViewHdrSK2, saved.ViewHdrSK2);
        EXPECT_EQ(view.ViewHdrSK3, saved.ViewHdrSK3);
        EXPECT_EQ(view.ViewHdrSK4, saved.ViewHdrSK4);
        EXPECT_EQ(view.ShortId, saved.ShortIdText());
        EXPECT_EQ(view.LongId, saved.LongId);
        EXPECT_EQ(view.Location, saved.Location);
        EXPECT_EQ(view.AutoOpen, saved.AutoOpen);
        // Each view's stored index is its position, 0 to 2.
        EXPECT_EQ(view.ViewIndex, v);
        EXPECT_EQ(view.Parameters.DatedCaption, saved.Parameters.DatedCaption);
        if (saved.Items.Count() == 0) {
            // An empty view is given its placeholder item when it is loaded.
            ASSERT_EQ(view.Items.Count(), 1);
            // The placeholder is captioned kNewItem. The loop then skips the item comparison,
            // because the saved view has no items to compare with.
            EXPECT_EQ(view.Items.Item(0)->TreeText, UProblemDomain::kNewItem);
            continue;
        }
        // The outline checks the shape of the tree; the loop below checks every field of every
        // item.
        EXPECT_EQ(TModelProject::Outline(view), TModelProject::Outline(saved));
        ASSERT_EQ(view.Items.Count(), saved.Items.Count());
        for (int i = 0; i < saved.Items.Count(); ++i) {
            // Items are matched by their third key rather than by position, so a different order
            // within Items does not by itself fail the field comparison.
            const TSubdoc* item = view.Items.FindBySK3(saved.Items.Item(i)->NoteHdrSK3);
            ASSERT_NE(item, nullptr) << saved.Items.Item(i)->TreeText;
            // A loaded item knows the keys of the view its row belongs to.
            TItemFields expected(*saved.Items.Item(i));
            // The saved items keep whatever view keys they had. The loaded item takes its view's
            // first and third keys from the row, so the expected copy is given those keys first.
            expected.ViewSK1 = saved.ViewHdrSK1;
            expected.ViewSK3 = saved.ViewHdrSK3;
            EXPECT_EQ(TItemFields(*item), expected);
        }
    }
    // The space in "my tasks" loads as an underscore.
    EXPECT_EQ(loaded->GetView(0)->ShortId, "my_tasks");
    TSubdoc* loadedStep = loaded->FindItemBySK3(step.NoteHdrSK3);
    ASSERT_NE(loadedStep, nullptr);
    // The note text is read back through the loaded item, which proves the note's row is still
    // linked to the item's key.
    EXPECT_EQ(FProject.NoteText(*loadedStep), "The first step's note");
    EXPECT_EQ(loaded->FindItemBySK3(plan.NoteHdrSK3)->Descriptor, "Plan as created");
}

// Modes 0 to 3 are the four modes that the page-mode load test below maps the stored texts to.
INSTANTIATE_TEST_SUITE_P(EveryPageMode, ViewSetRoundTripTest, ::testing::Values(0, 1, 2, 3));

// A second save with no change must not add rows or take new position stamps. A later move must
// stamp only the item that moved.
TEST_F(ViewSetTablesTest, SavingTwiceWritesTheSameRowsAndOnlyMovedItemsGetANewPositionStamp)
{
    TView& view = FProject.AddView("Tasks");
    TSubdoc& first = FProject.AddItem(view, "First");
    TSubdoc& second = FProject.AddItem(view, "Second");
    ASSERT_TRUE(FSet.SaveToClient());
    // Positions are looked up by third key in NoteIndx, where NoteHdrSK2 serves as the position
    // stamp.
    TmtxMemTable& positions = FProject.Table("memNoteIndx");
    positions.SetIndexName("NoteHdrSK3");
    auto stampOf = [&](const TSubdoc& item) {
        EXPECT_TRUE(positions.FindKey({TVariant(item.NoteHdrSK3)}));
        return positions.FieldByName("NoteHdrSK2")->AsString();
    };
    // Both stamps are taken after the first save, as the baseline for the two saves that follow.
    const std::string firstStamp = stampOf(first), secondStamp = stampOf(second);
    EXPECT_FALSE(firstStamp.empty());

    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(stampOf(first), firstStamp);
    EXPECT_EQ(stampOf(second), secondStamp);
    // One row for each item, one project row and one view row: the second save rewrote rows in
    // place instead of adding new ones.
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 2);
    EXPECT_EQ(FProject.RowCount("memNoteIndx"), 2);
    EXPECT_EQ(FProject.RowCount("memProjView"), 1);
    EXPECT_EQ(FProject.RowCount("memNoteView"), 1);

    // The second item becomes a child of the first: its position changed, the first's did not.
    // Linked by hand, not moved through the set, which would stamp the item itself: the save
    // must see the change of position on its own.
    view.Roots.erase(view.Roots.begin() + 1);
    // The item at Roots position 1 is Second, which was just erased from the roots. Here it is
    // linked under First from both sides.
    second.Parent = &first;
    first.Children.push_back(&second);
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_EQ(stampOf(first), firstStamp);
    EXPECT_NE(stampOf(second), secondStamp);
    // The cursor is still on Second's row from the previous stampOf, so this reads Second's new
    // parent.
    EXPECT_EQ(positions.FieldByName("Parent_SK3")->AsString(), first.NoteHdrSK3);
}

// --- what a load does with the rows it finds ----------------------------------------------------

TEST_F(ViewSetTablesTest, DamagedTablesLoadWithoutLosingTheGoodRows)
{
    // No project row at all; one live view, one superseded view, one view whose rows are missing.
    AddViewRow("VA", "Alpha", 0);
    // The fourth key marks this view as superseded, so the load skips it. Bravo then moves up from
    // stored index 2 to index 1.
    AddViewRow("VOLD", "Superseded", 1, "SUPERSEDED");
    AddViewRow("VB", "Bravo", 2);
    // Only Alpha has items. Bravo gets none, so it must get the placeholder.
    AddItemRows("A1", "VA", "Root");
    AddItemRows("A2", "VA", "Child", "A1", 0);
    AddItemRows("A3", "VA", "Old version");
    // Last() is taken as A3's NoteHdr row, the most recent one appended. Its fourth key is set so
    // the row counts as superseded while its NoteIndx row stays live.
    TmtxMemTable& items = FProject.Table("memNoteHdr");
    items.Last();
    items.Edit();
    items.FieldByName("NoteHdrSK4")->SetAsString("SUPERSEDED");
    items.Post();
    // The item's view key names no view, so it belongs to no loaded view.
    AddItemRows("X1", "NOWHERE", "Stray item");
    // Two NoteIndx rows in a row that name no NoteHdr row.
    AddRow("memNoteIndx", {{"NoteHdrSK1", "o1"}, {"NoteHdrSK2", "o2"}, {"NoteHdrSK3", "ORPHAN1"}});
    // The orphan NoteIndx rows have no view key and no NoteHdr row. The load must delete both, not
    // only the first.
    AddRow("memNoteIndx", {{"NoteHdrSK1", "o1"}, {"NoteHdrSK2", "o2"}, {"NoteHdrSK3", "ORPHAN2"}});

    // Set before the load to check that a project with no project row keeps its own fields.
    FSet.ProjHdrSK3 = "KEPT";
    ASSERT_TRUE(FSet.LoadFromClient()) << Messages(FProject.Log);

    EXPECT_EQ(FSet.ProjHdrSK3, "KEPT") << "without a project row the project keeps its fields";
    ASSERT_EQ(FSet.ViewCount(), 2);
    EXPECT_EQ(FSet.GetView(0)->LongId, "Alpha");
    EXPECT_EQ(FSet.GetView(1)->LongId, "Bravo");
    // Superseded views are not counted, so the index is renumbered to Bravo's position in the
    // loaded set.
    EXPECT_EQ(FSet.GetView(1)->ViewIndex, 1);
    EXPECT_EQ(TModelProject::Outline(*FSet.GetView(0)), "Root\n  Child\n");
    ASSERT_EQ(FSet.GetView(1)->Items.Count(), 1);
    EXPECT_EQ(FSet.GetView(1)->Items.Item(0)->TreeText, UProblemDomain::kNewItem);

    // The orphans were deleted from NoteIndx, while A1, which has a NoteHdr row, stays.
    EXPECT_FALSE(HasRow("memNoteIndx", "ORPHAN1"));
    EXPECT_FALSE(HasRow("memNoteIndx", "ORPHAN2"));
    EXPECT_TRUE(HasRow("memNoteIndx", "A1"));
    EXPECT_TRUE(HasRow("memNoteHdr", "A3")) << "superseded rows are not loaded but stay";
    EXPECT_TRUE(HasRow("memNoteHdr", "X1")) << "a row of no view stays unloaded";
    EXPECT_EQ(FSet.FindItemBySK3("A3"), nullptr);
    EXPECT_EQ(FSet.FindItemBySK3("X1"), nullptr);
    EXPECT_TRUE(HasRow("memNoteView", "VOLD"));
}

// When the two tables disagree on an item's parent, NoteIndx wins, and the load brings NoteHdr
// into line.
TEST_F(ViewSetTablesTest, NoteIndxGivesTheTreePositionOverNoteHdr)
{
    AddViewRow("VA", "Alpha", 0);
    AddItemRows("A1", "VA", "First");
    AddItemRows("A2", "VA", "Second");
    // NoteIndx says the second item is a child of the first; NoteHdr still has it as a root.
    TmtxMemTable& positions = FProject.Table("memNoteIndx");
    positions.SetIndexName("NoteHdrSK3");
    // Both rows start out as roots. Only NoteIndx is edited to put A2 under A1.
    ASSERT_TRUE(positions.FindKey({TVariant("A2")}));
    positions.Edit();
    positions.FieldByName("Parent_SK3")->SetAsString("A1");
    positions.Post();

    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(TModelProject::Outline(*FSet.GetView(0)), "First\n  Second\n");
    // Only LoadFromClient ran, so the load itself wrote the parent from NoteIndx into the NoteHdr
    // row.
    TmtxMemTable& items = FProject.Table("memNoteHdr");
    items.SetIndexName("NoteHdrSK3");
    ASSERT_TRUE(items.FindKey({TVariant("A2")}));
    EXPECT_EQ(items.FieldByName("Parent_SK3")->AsString(), "A1");
}

// Bravo's first key is made "V1", which every item row carries. A1 names Alpha by its third key,
// while B1 names "OLD-KEY", which no view has, so B1 can only be matched by the first key.
TEST_F(ViewSetTablesTest, ItemsAreFoundByTheViewsFirstKeyOnlyWhenNoRowCarriesItsThirdKey)
{
    AddViewRow("VA", "Alpha", 0);
    AddViewRow("VB", "Bravo", 1);
    TmtxMemTable& views = FProject.Table("memNoteView");
    // "ViewSK3" is the index name this table uses to look up a view by its third key.
    views.SetIndexName("ViewSK3");
    ASSERT_TRUE(views.FindKey({TVariant("VB")}));
    views.Edit();
    views.FieldByName("ViewHdrSK1")->SetAsString("V1");
    views.Post();
    // Every item row carries ViewHdrSK1 "V1"; only Alpha's carry its third key.
    AddItemRows("A1", "VA", "Alpha's");
    AddItemRows("B1", "OLD-KEY", "Bravo's by first key");

    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(Captions(*FSet.GetView(0)), std::vector<std::string>{"Alpha's"});
    // Alpha's row is Alpha's item only: loaded into Bravo as well, the two items would be saved
    // into one row, and the item would move to Bravo with the other copy's edits lost.
    EXPECT_EQ(Captions(*FSet.GetView(1)), std::vector<std::string>{"Bravo's by first key"});
    // Saving and reloading must keep each item in its own view. A row matched into both views
    // would come back in one view or the other, with one copy's edits lost.
    ASSERT_TRUE(FSet.SaveToClient());
    std::unique_ptr<TViewSet> reloaded = Reload();
    EXPECT_EQ(Captions(*reloaded->GetView(0)), std::vector<std::string>{"Alpha's"});
    EXPECT_EQ(Captions(*reloaded->GetView(1)), std::vector<std::string>{"Bravo's by first key"});
}

// Both views now carry "V1" as their first key. The one item row names no view by its third key,
// so both views match it by its first key.
TEST_F(ViewSetTablesTest, ARowFoundByAnIdentityKeyTwoViewsShareIsLoadedOnce)
{
    AddViewRow("VA", "Alpha", 0);
    AddViewRow("VB", "Bravo", 1);
    TmtxMemTable& views = FProject.Table("memNoteView");
    for (views.First(); !views.Eof(); views.Next()) {
        views.Edit();
        views.FieldByName("ViewHdrSK1")->SetAsString("V1");
        views.Post();
    }
    AddItemRows("X1", "OLD-KEY", "Shared");

    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(Captions(*FSet.GetView(0)), std::vector<std::string>{"Shared"});
    ASSERT_EQ(FSet.GetView(1)->Items.Count(), 1) << "the placeholder of a view without items";
    // The second view gets a fresh placeholder with its own key instead of a second copy of X1.
    EXPECT_NE(FSet.GetView(1)->Items.Item(0)->NoteHdrSK3, "X1");
}

// A superseded project row is ignored, and so is the only view row. With no live views left, the
// load builds the views from the templates.
TEST_F(ViewSetTablesTest, ProjectRowAndViewRowsThatAreSupersededAreNotLoaded)
{
    AddRow("memProjView", {{"ProjHdrSK1", "P1"},
                           {"ProjHdrSK2", "P2"},
                           {"ProjHdrSK3", "P3"},
                           {"ProjHdrSK4", "OLD"},
                           {"InternalId", "not mine"}});
    AddViewRow("VA", "Alpha", 0, "OLD");
    // The first argument is the short id and the second the long id, so "Two words" becomes the
    // short id "Two_words" below.
    FSet.AddViewTemplate("Tasks", "My Tasks");
    FSet.AddViewTemplate("Two words", "Notes");
    FSet.InternalId = "default";

    ASSERT_TRUE(FSet.LoadFromClient());
    // The superseded row's InternalId "not mine" is not taken, and neither is its third key.
    EXPECT_EQ(FSet.InternalId, "default");
    EXPECT_NE(FSet.ProjHdrSK3, "P3");
    ASSERT_EQ(FSet.ViewCount(), 2) << "the views come from the templates";
    EXPECT_EQ(FSet.GetView(0)->LongId, "My Tasks");
    EXPECT_EQ(FSet.GetView(1)->ShortId, "Two_words");
    EXPECT_EQ(FSet.GetView(1)->Items.Count(), 1);
}

// The rows are appended in a shuffled index order. The load must sort them by ViewIndex, not by
// where each row sits in the table.
TEST_F(ViewSetTablesTest, ElevenViewsLoadInViewIndexOrder)
{
    const int order[] = {10, 3, 0, 7, 1, 9, 2, 8, 4, 6, 5};
    for (int index : order)
        AddViewRow("V" + std::to_string(index), "View " + std::to_string(index), index);
    ASSERT_TRUE(FSet.LoadFromClient());
    ASSERT_EQ(FSet.ViewCount(), 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(FSet.GetView(i)->LongId, "View " + std::to_string(i));
        EXPECT_EQ(FSet.GetView(i)->ViewIndex, i);
    }
}

// A load takes SK2 from the project row, but takes SK6 from the current user id and a new first
// key for the session. It stamps the user on items as well, in memory only.
TEST_F(ViewSetTablesTest, LoadingStampsTheCurrentUserInMemory)
{
    AddRow("memProjView",
           {{"ProjHdrSK1", "P1"}, {"ProjHdrSK2", "P2"}, {"ProjHdrSK3", "P3"}, {"ProjHdrSK6", "OTHER"}});
    AddViewRow("VA", "Alpha", 0);
    AddItemRows("A1", "VA", "Root");
    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(FSet.ProjHdrSK2, "P2");
    EXPECT_EQ(FSet.ProjHdrSK6, "WRITER");
    // The row's first key is "P1"; the loaded set holds another value.
    EXPECT_NE(FSet.ProjHdrSK1, "P1") << "the identity key is the session's own";
    EXPECT_EQ(FSet.FindItemBySK3("A1")->NoteHdrSK6, "WRITER");
}

TEST_F(ViewSetTablesTest, APageModeCutToItsColumnLoadsAsItsMode)
{
    // Each case stores one page-mode text and expects the mode number the load maps it to.
    const struct {
        const char* Stored;
        int Mode;
    } cases[] = {
        {"Print on 1st Page On", 3}, // the 22-character text in a 20-character column
        {"Print on 1st Page Only", 3}, {"Print After 1st Page", 2}, {"Print on Every Page", 1},
        {"Do Not Print Headers", 0},   {"Something else", 0},
    };
    for (const auto& c : cases) {
        // The table is emptied, so each load sees exactly one project row.
        FProject.Table("memProjView").EmptyTable();
        AddRow("memProjView",
               {{"ProjHdrSK1", "P1"}, {"ProjHdrSK2", "P2"}, {"ProjHdrSK3", "P3"}, {"PageMode", c.Stored}});
        // Gives 0 for modes 3 and 1, and 1 for modes 2 and 0. The starting value always differs
        // from the expected mode, so a load that left the mode unchanged would fail.
        FSet.PageMode = 1 - c.Mode % 2; // anything else
        ASSERT_TRUE(FSet.LoadFromClient());
        EXPECT_EQ(FSet.PageMode, c.Mode) << c.Stored;
    }
    // An empty column leaves the mode as it is.
    FProject.Table("memProjView").EmptyTable();
    // A blank column is not an unknown text: the mode stays at 2, where "Something else" gave 0.
    AddRow("memProjView",
           {{"ProjHdrSK1", "P1"}, {"ProjHdrSK2", "P2"}, {"ProjHdrSK3", "P3"}, {"PageMode", " "}});
    FSet.PageMode = 2;
    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(FSet.PageMode, 2);
}

TEST_F(ViewSetTablesTest, DuplicateKeysAreDeletedBeforeTheLoad)
{
    AddViewRow("VA", "Alpha", 0);
    AddItemRows("A1", "VA", "Root");
    // A second NoteHdr row with the same third key A1 and another caption. It has no NoteIndx row.
    AddRow("memNoteHdr", {{"NoteHdrSK1", "dup"},
                          {"NoteHdrSK2", "dup"},
                          {"NoteHdrSK3", "A1"},
                          {"ViewHdrSK3", "VA"},
                          {"TreeText", "Copy"}});
    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(FSet.GetView(0)->Items.Count(), 1);
    // The load deleted one of the two rows, not just skipped it, so one row is left for the single
    // item.
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);
    // Exactly one message, for the whole set of duplicates.
    EXPECT_EQ(FGateway.Messages().size(), 1u) << "the user is told about the duplicates";
}

// --- what a save writes ---------------------------------------------------------------------------

TEST_F(ViewSetTablesTest, RemovedItemsLeaveDeletionRecordsAndTheirRows)
{
    TView& view = FProject.AddView("Tasks");
    TSubdoc& keep = FProject.AddItem(view, "Keep");
    TSubdoc& gone = FProject.AddItem(view, "Gone");
    TSubdoc& moved = FProject.AddItem(view, "Moved away");
    ASSERT_TRUE(FSet.SaveToClient());
    const std::string goneKey = gone.NoteHdrSK3, movedKey = moved.NoteHdrSK3;

    // One item taken out of the view (as a deletion does), one still in the view but removed.
    view.Items.DeleteItemTrees({&gone});
    FSet.MarkItemRemoved(&moved);
    ASSERT_TRUE(FSet.SaveToClient()) << Messages(FProject.Log);

    // A successful save empties the waiting list but keeps the Removed mark on the item.
    EXPECT_TRUE(FSet.RemovedItems.empty());
    EXPECT_TRUE(gone.Removed) << "the mark stays on the item";
    EXPECT_TRUE(HasRow("memNoteHdr", keep.NoteHdrSK3));
    EXPECT_FALSE(HasRow("memNoteHdr", goneKey));
    EXPECT_FALSE(HasRow("memNoteHdr", movedKey));
    TmtxMemTable& controls = FProject.Table("memControls");
    // One control row for each deleted item, naming NoteHdr as the table, "Deleted" as the status
    // and the writing user in SK6.
    ASSERT_EQ(controls.RecordCount(), 2);
    std::vector<std::string> deleted;
    for (controls.First(); !controls.Eof(); controls.Next()) {
        EXPECT_EQ(controls.FieldByName("ControlClient")->AsString(), "memNoteHdr");
        EXPECT_EQ(controls.FieldByName("ControlStatus")->AsString(), "Deleted");
        EXPECT_EQ(controls.FieldByName("SK6")->AsString(), "WRITER");
        EXPECT_FALSE(controls.FieldByName("SK3")->AsString().empty());
        deleted.push_back(controls.FieldByName("ControlSK3")->AsString());
    }
    // Both lists are sorted because the test does not fix the order the records are written in.
    std::sort(deleted.begin(), deleted.end());
    std::vector<std::string> expected{goneKey, movedKey};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(deleted, expected);
}

// RecordDeletion acts only on the client's current row, and only if that row's key is the one
// given. Otherwise it returns false and writes nothing.
TEST_F(ViewSetTablesTest, RecordDeletionDoesNothingWhenTheCurrentRowHasAnotherKey)
{
    TView& view = FProject.AddView("Tasks");
    FProject.AddItem(view, "One");
    ASSERT_TRUE(FSet.SaveToClient());
    TMemClient& items = *FProject.Tables().ClientByName("memNoteHdr");
    // The only row is the saved item's, so the current row holds a key other than the one passed.
    items.Table().First();
    EXPECT_FALSE(FSet.RecordDeletion(items, "SOME-OTHER-KEY"));
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);
    EXPECT_EQ(FProject.RowCount("memControls"), 0);
}

// A view made unstored by SetManualView loses its NoteView row at the next save. The rows of its
// items stay but are no longer written, so the edit to the page's caption is not saved.
TEST_F(ViewSetTablesTest, AViewThatIsNotStoredVanishesFromNoteViewWhileItsItemRowsStay)
{
    TView& kept = FProject.AddView("Kept");
    FProject.AddItem(kept, "Kept item");
    TView& manual = FProject.AddView("Manual");
    TSubdoc& page = FProject.AddItem(manual, "Page");
    ASSERT_TRUE(FSet.SaveToClient());
    ASSERT_TRUE(HasRow("memNoteView", manual.ViewHdrSK3));
    const std::string caption = "Page";

    manual.Parameters.SetManualView();
    page.TreeText = "Changed page";
    TView& third = FProject.AddView("Third");
    FProject.AddItem(third, "Third item");
    // By now the views are Kept (0), Manual (1) and Third (2).
    ASSERT_TRUE(FSet.SaveToClient());

    EXPECT_FALSE(HasRow("memNoteView", manual.ViewHdrSK3));
    EXPECT_TRUE(HasRow("memNoteHdr", page.NoteHdrSK3));
    TmtxMemTable& items = FProject.Table("memNoteHdr");
    items.SetIndexName("NoteHdrSK3");
    ASSERT_TRUE(items.FindKey({TVariant(page.NoteHdrSK3)}));
    EXPECT_EQ(items.FieldByName("TreeText")->AsString(), caption) << "items of such views are not written";
    TmtxMemTable& views = FProject.Table("memNoteView");
    views.SetIndexName("ViewSK3");
    ASSERT_TRUE(views.FindKey({TVariant(third.ViewHdrSK3)}));
    // The skipped manual view still takes its position, so Third is stored with index 2 and not 1.
    EXPECT_EQ(views.FieldByName("ViewIndex")->AsInteger(), 2) << "skipped views are counted";
}

TEST_F(ViewSetTablesTest, TheCurrentUsersNameIsKeptInUsernames)
{
    // The settings file does not exist, so only the registered value matters, and each case sets
    // that value directly.
    TSystemParameterSet settings("/nonexistent/settings.INI");
    TSystemParameter* name =
        settings.Register("Identification", "LocalUsername", "", TSystemParameter::kStored);
    FSet.SystemParameterSet = &settings;
    // "writer" differs from the port's "WRITER" only in case, yet the expected lists replace that
    // entry instead of adding a new one.
    FSet.Usernames = {"OTHER=Olga", "writer=Old Name"};
    const struct {
        const char* Name;
        std::vector<std::string> Expected;
    } cases[] = {
        {"Walter", {"OTHER=Olga", "WRITER=Walter"}},
        {"", {"OTHER=Olga"}},
        {"Wanda", {"OTHER=Olga", "WRITER=Wanda"}},
    };
    for (const auto& c : cases) {
        // The name is changed in the same settings object for each case. The cases run in turn, so
        // each save starts from the previous case's list.
        name->Value = c.Name;
        ASSERT_TRUE(FSet.SaveToClient());
        // A non-empty name writes "WRITER=<name>" after the other entries, and an empty name
        // removes the user's entry. The blob in the project row must match the list exactly.
        EXPECT_EQ(FSet.Usernames, c.Expected) << c.Name;
        EXPECT_EQ(UtlWP::BlobToStrings(*FProject.Table("memProjView").FieldByName("Usernames")), c.Expected);
    }
}

TEST_F(ViewSetTablesTest, EveryWrittenRowHasAnEmptyPivotPointAndTheProjectsOwnToolList)
{
    TView& view = FProject.AddView("Tasks");
    FProject.AddItem(view, "One");
    FSet.ToolList = {"Mine=/bin/true"};
    ASSERT_TRUE(FSet.SaveToClient());
    TmtxMemTable& items = FProject.Table("memNoteHdr");
    items.First();
    // The one item row has a blank PivotPoint after the save.
    EXPECT_EQ(items.FieldByName("PivotPoint")->AsString(), "");
    EXPECT_EQ(UtlWP::BlobToStrings(*FProject.Table("memProjView").FieldByName("ToolList")),
              std::vector<std::string>{"Mine=/bin/true"});
}

// --- windows and dated captions ------------------------------------------------------------------

TEST_F(ViewSetTablesTest, OpeningAWindowDoesNotChangeTheStoredDatedCaption)
{
    // Opening windows goes through the fake main window, which records each window's parameters
    // and each call made to it.
    TFakeMainWindow mainWindow;
    TSeamGuard<TMainWindowPort> guard(&mainWindow, InstallMainWindow);
    TView& view = FProject.AddView("Diary");
    TSubdoc& day = FProject.AddItem(view, "Monday");
    // The note gives the view text. The test relies on OpenViewsWithText opening a window for
    // Diary.
    FProject.StoreNote(day, "Rain");
    view.Parameters.DatedCaption = true;
    ASSERT_TRUE(FSet.SaveToClient());
    auto loaded = Reload();
    TView& diary = *loaded->GetView(0);
    ASSERT_TRUE(diary.Parameters.DatedCaption);

    loaded->OpenViewsWithText();
    ASSERT_EQ(mainWindow.Windows.size(), 1u);
    // The window has its own copy of the parameters, which starts with dated captions off. The
    // view's own flag must stay on and be saved as it was.
    EXPECT_FALSE(mainWindow.Windows[0]->Params.DatedCaption) << "a new window starts without dated captions";
    EXPECT_TRUE(mainWindow.Windows[0]->Params.BaseView);
    EXPECT_EQ(mainWindow.Windows[0]->Params.ViewHdrSK3, diary.ViewHdrSK3);
    EXPECT_TRUE(diary.Parameters.DatedCaption);
    // The last call is Cascade, which comes after the window is opened.
    EXPECT_EQ(mainWindow.Calls.back(), "Cascade");

    // Saving after the window opened must still store the flag as on.
    ASSERT_TRUE(loaded->SaveToClient());
    auto again = Reload();
    EXPECT_TRUE(again->GetView(0)->Parameters.DatedCaption);
}

// --- failures --------------------------------------------------------------------------------------

TEST_F(ViewSetTablesTest, AFailedLoadIsReportedAndRefusesEveryLaterSave)
{
    TView& view = FProject.AddView("Tasks");
    FProject.AddItem(view, "One");
    FProject.AddItem(view, "Two");
    ASSERT_TRUE(FSet.SaveToClient());

    TExceptionSet log;
    TViewSet loaded(nullptr, &log, nullptr);
    loaded.Tables = &FProject.Tables();
    FUser.Calls = 0;
    // The first user id call succeeds and the one after it throws. The comment on this line takes
    // that to mean the project row loads and the items do not.
    FUser.FailFrom = 1; // the project row loads; the items do not
    EXPECT_FALSE(loaded.LoadFromClient());
    ASSERT_GE(log.Count(), 1);
    EXPECT_EQ(log.Items(0)->Unit, "UProblemDomain");
    EXPECT_EQ(log.Items(0)->Procedure, "LoadFromClient");
    // A failed load is logged under UProblemDomain as a system error with the fixed message
    // "Failed!", not with the text of the exception.
    EXPECT_EQ(log.Items(0)->Message, "Failed!");
    EXPECT_EQ(log.Items(0)->Category, ecSystem);
    EXPECT_TRUE(loaded.StoreRefused());

    // The port works again, so the refusal that follows comes from the earlier failed load and not
    // from a new failure.
    FUser.FailFrom = -1;
    const int rows = FProject.RowCount("memNoteHdr");
    EXPECT_FALSE(loaded.SaveToClient());
    std::string why;
    EXPECT_FALSE(loaded.WriteForStore(why));
    // WriteForStore gives the fixed refusal text as its reason. The row counts show that nothing
    // was written.
    EXPECT_EQ(why, UProblemDomain::kStoreRefused);
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), rows);
    EXPECT_EQ(FProject.RowCount("memProjView"), 1);

    // A load that succeeds later makes the model storable again.
    EXPECT_TRUE(loaded.LoadFromClient());
    EXPECT_TRUE(loaded.SaveToClient());
}

TEST_F(ViewSetTablesTest, AFailedSaveIsReportedWithItsOwnMessage)
{
    TView& view = FProject.AddView("Tasks");
    FProject.AddItem(view, "One");
    // The first user id call throws, so the save fails as soon as it asks for the user.
    FUser.FailFrom = 0;
    EXPECT_FALSE(FSet.SaveToClient());
    ASSERT_EQ(FProject.Log.Count(), 1);
    EXPECT_EQ(FProject.Log.Items(0)->Unit, "TViewSet");
    EXPECT_EQ(FProject.Log.Items(0)->Procedure, "SaveToClient");
    EXPECT_EQ(FProject.Log.Items(0)->Message, "user id unavailable");
    std::string why;
    EXPECT_FALSE(FSet.WriteForStore(why));
    // The store path reports the save's own exception message inside its reason, not the refusal
    // text.
    EXPECT_NE(why.find("user id unavailable"), std::string::npos) << why;
}

TEST_F(ViewSetTablesTest, SaveToClientIfPossibleSkipsAViewSetWithoutTables)
{
    // With no tables set, there is nothing to write into. Both save paths report success and log
    // nothing.
    TViewSet bare(nullptr, &FProject.Log, nullptr);
    EXPECT_TRUE(bare.SaveToClientIfPossible());
    std::string why;
    EXPECT_TRUE(bare.WriteForStore(why));
    EXPECT_EQ(FProject.Log.Count(), 0);
}

} // namespace

namespace
{

// An item marked removed must survive a reload that rebuilds the model, so the save after the
// reload can still delete its row and record the deletion.
TEST_F(ViewSetTablesTest, AReloadKeepsItemsWaitingForDeletionAndTheNextSaveDeletesThem)
{
    TView& view = FProject.AddView("Tasks");
    FProject.AddItem(view, "Keep");
    TSubdoc& moved = FProject.AddItem(view, "Moved away");
    ASSERT_TRUE(FSet.SaveToClient());
    const std::string key = moved.NoteHdrSK3;
    // Moved into another project: marked removed, still owned by its view.
    FSet.MarkItemRemoved(&moved);
    // Moved away is still in its view's rows, yet after the load it is on RemovedItems again, with
    // the same key.
    ASSERT_TRUE(FSet.LoadFromClient()); // a merge reloads the project
    ASSERT_EQ(FSet.RemovedItems.size(), 1u);
    EXPECT_EQ(FSet.RemovedItems[0]->NoteHdrSK3, key);
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_FALSE(HasRow("memNoteHdr", key));
    EXPECT_EQ(FProject.RowCount("memControls"), 1);
}

} // namespace

// --- views the person adds, deletes and reorders ----------------------------------------------

namespace
{

// The long ids in the order of the set's Views, which is the order the set keeps and saves.
std::vector<std::string> LongIds(const TViewSet& set)
{
    std::vector<std::string> names;
    for (const auto& view : set.Views)
        names.push_back(view->LongId);
    return names;
}

TEST_F(ViewSetTablesTest, AnAddedViewIsNamedAsNewAndGetsKeysNoStoredViewHolds)
{
    FProject.AddView("Tasks");
    ASSERT_TRUE(FSet.SaveToClient());
    // New views go in after the stored view, in the order they are added, so the first new one is
    // at position 1.
    TView* first = FSet.AddNewView();
    TView* second = FSet.AddNewView();
    ASSERT_EQ(FSet.ViewCount(), 3);
    EXPECT_EQ(FSet.GetView(1), first);
    EXPECT_EQ(first->ShortId, UProblemDomain::kNewItem);
    EXPECT_EQ(first->LongId, UProblemDomain::kNewView);
    for (const TView* view : {first, second}) {
        EXPECT_FALSE(view->ViewHdrSK1.empty());
        EXPECT_FALSE(view->ViewHdrSK2.empty());
        EXPECT_FALSE(view->ViewHdrSK3.empty());
        // Each new view has all three keys at once, and none of them is the key of a stored view
        // row.
        EXPECT_FALSE(HasRow("memNoteView", view->ViewHdrSK3));
    }
    EXPECT_NE(first->ViewHdrSK3, second->ViewHdrSK3);
    EXPECT_NE(first->ViewHdrSK3, FSet.GetView(0)->ViewHdrSK3);
    // The keys it was given are the ones its row is stored under.
    const std::string key = first->ViewHdrSK3;
    ASSERT_TRUE(FSet.SaveToClient());
    EXPECT_TRUE(HasRow("memNoteView", key));
    // After the save, the reloaded set finds the new view at position 1 under the same key it was
    // given.
    EXPECT_EQ(Reload()->GetView(1)->ViewHdrSK3, key);
}

TEST_F(ViewSetTablesTest, OnlyAnEmptyViewOrOneHoldingJustItsNewItemMayBeDeleted)
{
    const struct {
        const char* Name;
        std::vector<std::string> Items;
        bool MayDelete;
    } cases[] = {
        {"no items", {}, true},
        {"its one New Item", {"New Item"}, true},
        {"one other item", {"Other"}, false},
        {"one item named in other letters", {"new item"}, false},
        {"a New Item and another", {"New Item", "Other"}, false},
        {"two New Items", {"New Item", "New Item"}, false},
    };
    // Every case adds its own view to the same project. The check looks only at that view.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TView& view = FProject.AddView(c.Name);
        for (const std::string& caption : c.Items)
            FProject.AddItem(view, caption);
        // A view can be deleted only if it has no items, or exactly one item whose caption matches
        // "New Item" letter for letter, case included.
        EXPECT_EQ(TViewSet::MayDeleteView(view), c.MayDelete);
    }
}

// A deleted view takes its row and its items' rows with it, each leaving a deletion record for
// the distributed copies; rows the tables never held leave none, and the other views keep theirs.
TEST_F(ViewSetTablesTest, ADeletedViewTakesItsStoredRowsWithADeletionRecordEach)
{
    struct TCase {
        const char* Name;
        bool ViewStored;
        std::vector<std::string> StoredItems;   // saved before the view is deleted
        std::vector<std::string> UnstoredItems; // added after the save
    };
    // Each case builds its own project, so the records of deletion belong to that case alone. A
    // view that was never stored gets no view row, and items added after the save get no item
    // rows.
    const TCase cases[] = {
        {"stored, empty", true, {}, {}},
        {"stored with its New Item", true, {"New Item"}, {}},
        {"stored, its New Item added since", true, {}, {"New Item"}},
        {"stored with items", true, {"One", "Two"}, {}},
        {"added since the last save", false, {}, {"New Item"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TModelProject project;
        TViewSet& set = project.Project();
        TView& kept = project.AddView("Kept");
        const TSubdoc& keptItem = project.AddItem(kept, "Kept item");
        TView* gone = &project.AddView("Gone");
        // A view that must not be stored is taken out before the first save and added again
        // afterwards. The view itself then exists only in the model.
        if (!c.ViewStored) {
            set.RemoveView(gone);
            gone = nullptr;
        }
        for (const std::string& caption : c.StoredItems)
            project.AddItem(*gone, caption);
        ASSERT_TRUE(set.SaveToClient());
        const std::string keptKey = keptItem.NoteHdrSK3;
        if (!gone)
            gone = &project.AddView("Gone");
        for (const std::string& caption : c.UnstoredItems)
            project.AddItem(*gone, caption);

        // Expected is one deletion record for each row the tables held: the view row if it was
        // saved, plus one for each item saved with it.
        std::vector<std::pair<std::string, std::string>> expected;
        if (c.ViewStored)
            expected.emplace_back("memNoteView", gone->ViewHdrSK3);
        // The stored items were added first, so they take the first positions in the view's Items.
        for (int i = 0; i < static_cast<int>(c.StoredItems.size()); ++i)
            expected.emplace_back("memNoteHdr", gone->Items.Item(i)->NoteHdrSK3);
        const int viewRows = project.RowCount("memNoteView");
        const int itemRows = project.RowCount("memNoteHdr");

        // A successful delete removes the rows and writes the records at once, without waiting for
        // a save.
        ASSERT_TRUE(set.DeleteView(gone));

        EXPECT_EQ(LongIds(set), std::vector<std::string>{"Kept"});
        std::vector<std::pair<std::string, std::string>> recorded;
        TmtxMemTable& controls = project.Table("memControls");
        for (controls.First(); !controls.Eof(); controls.Next()) {
            EXPECT_EQ(controls.FieldByName("ControlStatus")->AsString(), "Deleted");
            recorded.emplace_back(controls.FieldByName("ControlClient")->AsString(),
                                  controls.FieldByName("ControlSK3")->AsString());
        }
        std::sort(recorded.begin(), recorded.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(recorded, expected);
        EXPECT_EQ(project.RowCount("memNoteView"), viewRows - (c.ViewStored ? 1 : 0));
        // Only the rows that were stored go. Items added since the save had none to delete.
        EXPECT_EQ(project.RowCount("memNoteHdr"), itemRows - static_cast<int>(c.StoredItems.size()));
        // What is left saves and loads as the one view with its item.
        ASSERT_TRUE(set.SaveToClient());
        EXPECT_EQ(project.RowCount("memNoteView"), 1);
        EXPECT_EQ(project.RowCount("memNoteHdr"), 1);
        EXPECT_TRUE(set.LoadFromClient());
        ASSERT_EQ(LongIds(set), std::vector<std::string>{"Kept"});
        ASSERT_EQ(set.GetView(0)->Items.Count(), 1);
        EXPECT_EQ(set.GetView(0)->Items.Item(0)->NoteHdrSK3, keptKey);
    }
}

TEST_F(ViewSetTablesTest, AViewOfAnotherProjectIsNotDeleted)
{
    TView& own = FProject.AddView("Own");
    ASSERT_TRUE(FSet.SaveToClient());
    TModelProject other;
    TView& foreign = other.AddView("Foreign");
    // DeleteView refuses both a view the set does not own and a null pointer. It changes neither
    // set, removes no row and writes no record.
    EXPECT_FALSE(FSet.DeleteView(&foreign));
    EXPECT_FALSE(FSet.DeleteView(nullptr));
    EXPECT_EQ(FSet.ViewCount(), 1);
    EXPECT_EQ(other.Project().ViewCount(), 1);
    EXPECT_TRUE(HasRow("memNoteView", own.ViewHdrSK3));
    EXPECT_EQ(FProject.RowCount("memControls"), 0);
}

// The given views come first in the given order, and the rest keep their order after them. A
// repeated view, a view of another project and a null pointer are ignored.
TEST_F(ViewSetTablesTest, ViewsTakeTheOrderGivenAndTheOnesLeftOutFollowInTheirOwn)
{
    TModelProject other;
    const TView* foreign = &other.AddView("Foreign");
    const TView* a = &FProject.AddView("A");
    const TView* b = &FProject.AddView("B");
    const TView* c = &FProject.AddView("C");
    const TView* d = &FProject.AddView("D");
    const struct {
        const char* Name;
        std::vector<const TView*> Order;
        std::vector<std::string> Result;
    } cases[] = {
        {"every view", {d, c, b, a}, {"D", "C", "B", "A"}},
        {"some views", {c, a}, {"C", "A", "B", "D"}},
        {"none", {}, {"A", "B", "C", "D"}},
        {"a view twice", {b, b}, {"B", "A", "C", "D"}},
        {"another project's view and none", {foreign, nullptr, b}, {"B", "A", "C", "D"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        // Each case starts from A, B, C, D, so the results do not build on each other.
        FSet.OrderViews({a, b, c, d});
        FSet.OrderViews(test.Order);
        EXPECT_EQ(LongIds(FSet), test.Result);
    }
    // Ordering never moves a view from its own project, even when that view was named in an order.
    EXPECT_EQ(LongIds(other.Project()), std::vector<std::string>{"Foreign"});
    // The new order is the order the views are stored in.
    FSet.OrderViews({d, a});
    ASSERT_TRUE(FSet.SaveToClient());
    // The order D, A, B, C is saved and comes back unchanged from a reload.
    EXPECT_EQ(LongIds(*Reload()), (std::vector<std::string>{"D", "A", "B", "C"}));
}

} // namespace
