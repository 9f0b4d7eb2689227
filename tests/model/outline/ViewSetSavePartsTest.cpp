// A save of the view set made in parts (TViewSetSave), and SaveToClientIfPossible letting the
// events run between the parts of a large save: the tables end exactly as one SaveToClient leaves
// them, stamps, keys and numbers included.

#include "BackgroundWork.h"
#include "FakeWindows.h"
#include "FixedClock.h"
#include "ModelProject.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "UAsk.h"
#include "mtxMemTableStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

class TFixedUserId : public TUserIdPort
{
public:
    std::string CurrentUserId() override
    {
        if (Fail)
            throw std::runtime_error("user id unavailable");
        return "WRITER";
    }
    bool Fail = false;
};

// A project built the same way each time: the clock stands still, the key maker starts afresh and
// its random parts are fixed, so two builds make the same keys and the stamps two saves write can
// be compared byte for byte. It is saved once, then changed in every way a save must write: a
// caption, flags and reference keys edited, an item moved under another and a root moved last, an
// item added, one that lost its key, one removed, a note stored, the project's lists edited; a view
// that is not stored has items too.
class TSaveScene
{
public:
    explicit TSaveScene(int items)
    {
        TAbstractSerialKey::ResetKeyMaker();
        TAbstractSerialKey::SetRandomSource([] { return 4242; });
        TView& tasks = FProject.AddView("Tasks");
        TView& notes = FProject.AddView("Notes");
        TView& manual = FProject.AddView("Manual");
        std::vector<TSubdoc*> made;
        for (int i = 0; i < items; ++i) {
            TSubdoc* parent =
                i % 5 == 0 ? nullptr : made[static_cast<size_t>(i - 1 - (i * 7) % std::min(i, 9))];
            made.push_back(&FProject.AddItem(tasks, "Task " + std::to_string(i), parent));
        }
        for (int i = 0; i < 6; ++i)
            FProject.AddItem(notes, "Note " + std::to_string(i));
        FProject.AddItem(manual, "Page");
        Set().Defaults = {"ShortDateFormat=dd.mm.yyyy"};
        if (!Set().SaveToClient())
            throw std::runtime_error("the first save failed");

        made[3]->TreeText = "Task 3, edited";
        made[4]->NoAudit = true;
        made[4]->WebAddresses.Add("WEB-1");
        // Item 6 moves under item 1; linked by hand, so that only the save sees the move.
        TSubdoc& moved = *made[6];
        if (moved.Parent) {
            auto& siblings = moved.Parent->Children;
            siblings.erase(std::find(siblings.begin(), siblings.end(), &moved));
        } else {
            tasks.Roots.erase(std::find(tasks.Roots.begin(), tasks.Roots.end(), &moved));
        }
        moved.Parent = made[1];
        made[1]->Children.push_back(&moved);
        // The first root goes last.
        std::rotate(tasks.Roots.begin(), tasks.Roots.begin() + 1, tasks.Roots.end());
        FProject.AddItem(notes, "Note added", notes.Roots.front());
        notes.Items.Item(2)->NoteHdrSK3.clear();
        Set().MarkItemRemoved(notes.Items.Item(4));
        FProject.StoreNote(*made[2], "A note written since the last save");
        manual.Parameters.SetManualView();
        manual.Items.Item(0)->TreeText = "Page, edited";
        Set().Defaults.push_back("ShortTimeFormat=hh:nn");
    }
    ~TSaveScene() { TAbstractSerialKey::SetRandomSource({}); }

    TViewSet& Set() { return FProject.Project(); }
    TModelProject& Project() { return FProject; }

    // Every row of the tables a save writes, in each table's order, every field as it stands.
    std::string Rows()
    {
        std::string rows;
        for (const char* client :
             {"memProjView", "memNoteView", "memNoteHdr", "memNoteIndx", "memControls"}) {
            TmtxMemTable& table = FProject.Table(client);
            rows += std::string(client) + "\n";
            for (table.First(); !table.Eof(); table.Next()) {
                for (int f = 0; f < table.FieldCount(); ++f) {
                    TField* field = table.Fields(f);
                    rows += field->IsBlob() ? field->BlobBytes() : field->AsString();
                    rows += "|";
                }
                rows += "\n";
            }
        }
        return rows;
    }

    // The change stamps of the NoteHdr and NoteIndx stores: equal stamps, no row written.
    std::pair<uint64_t, uint64_t> Stamps()
    {
        return {FProject.Table("memNoteHdr").Common()->ChangeStamp(),
                FProject.Table("memNoteIndx").Common()->ChangeStamp()};
    }

private:
    TFixedClock FClock{45000.25};
    TSeamGuard<TClock> FClockGuard{&FClock, InstallClock};
    TModelProject FProject;
};

class ViewSetSavePartsTest : public ::testing::Test
{
protected:
    // The rows a full SaveToClient leaves in a scene of that many items (changed first, when a change
    // is given): one that looks at every
    // item's rows. A value written into a row behind the model changes both tables, so the save
    // trusts none of the prints the first save left, and it must write that value over.
    static std::string SavedWhole(int items, const std::function<void(TSaveScene&)>& change = {})
    {
        TSaveScene scene(items);
        if (change)
            change(scene);
        TView& tasks = *scene.Set().Views[0];
        const std::string behind = tasks.Items.Item(items / 2)->NoteHdrSK3;
        for (const char* client : {"memNoteHdr", "memNoteIndx"}) {
            TmtxMemTable& table = scene.Project().Table(client);
            table.SetIndexName("NoteHdrSK3");
            EXPECT_TRUE(table.FindKey({TVariant(behind)})) << client;
            table.Edit();
            table.FieldByName("TreeLevel")->SetAsString("77");
            table.Post();
        }
        EXPECT_TRUE(scene.Set().SaveToClient());
        for (const char* client : {"memNoteHdr", "memNoteIndx"}) {
            TmtxMemTable& table = scene.Project().Table(client);
            table.SetIndexName("NoteHdrSK3");
            EXPECT_TRUE(table.FindKey({TVariant(behind)})) << client;
            EXPECT_NE(table.FieldByName("TreeLevel")->AsString(), "77")
                << client << ": the full save wrote the row behind the model over";
        }
        return scene.Rows();
    }

    TFixedUserId FUser;
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
};

TEST_F(ViewSetSavePartsTest, ASaveInPartsOfAnySizeLeavesTheTablesAsOneSaveDoes)
{
    const std::string whole = SavedWhole(40);
    ASSERT_NE(whole.find("Task 3, edited"), std::string::npos);
    for (const size_t part : {1, 2, 3, 7, 64, 1000}) {
        SCOPED_TRACE(part);
        TSaveScene scene(40);
        TViewSetSave save(scene.Set());
        int parts = 1;
        while (!save.Step(part))
            ++parts;
        EXPECT_TRUE(save.Ended());
        EXPECT_TRUE(save.Result()) << scene.Project().Log.Count();
        EXPECT_TRUE(save.Step(part)) << "an ended save stays ended";
        if (part == 1) {
            EXPECT_GT(parts, 3 * 47) << "every item's keys, number and rows came in parts of their own";
        }
        EXPECT_EQ(scene.Rows(), whole);
        EXPECT_TRUE(scene.Set().RemovedItems.empty());

        // The save left the prints it took: the next save finds every row holding its values.
        const auto stamps = scene.Stamps();
        ASSERT_TRUE(scene.Set().SaveToClient());
        EXPECT_EQ(scene.Stamps(), stamps);
        EXPECT_EQ(scene.Rows(), whole);
    }
}

// A save longer than a part lets the events run between its parts, with the tables held, so that
// nothing reads them half written; a small one ends between no events.
TEST_F(ViewSetSavePartsTest, ALargeSaveRunsTheEventsBetweenItsPartsWithTheTablesHeld)
{
    // More items than one part takes steps of, so that the save needs more than one part.
    const int items = static_cast<int>(TViewSetSave::kPartItems) + 100;
    const std::string whole = SavedWhole(items);
    TSaveScene scene(items);
    int pauses = 0;
    bool held = true;
    FGateway.BetweenSteps = [&] {
        ++pauses;
        held = held && TBackgroundWork::AnyRunning();
    };
    ASSERT_TRUE(scene.Set().SaveToClientIfPossible());
    EXPECT_EQ(FGateway.StepRuns, 1);
    EXPECT_GT(pauses, 1);
    EXPECT_TRUE(held) << "the tables count as held between the parts";
    EXPECT_FALSE(TBackgroundWork::AnyRunning());
    EXPECT_EQ(scene.Rows(), whole);

    // A save of fewer steps than a part takes before it looks at the clock ends in its first part,
    // however slow the machine.
    TSaveScene small(7);
    FGateway.StepRuns = 0;
    ASSERT_TRUE(small.Set().SaveToClientIfPossible());
    EXPECT_EQ(FGateway.StepRuns, 0) << "a small save runs no events";
}

// A save that writes a row finds the stored rows by their keys, which it collects first: in a large
// project that takes as long as many items' steps, so every row collected is a step of its own and
// the collection goes over the parts like the rest of the save.
TEST_F(ViewSetSavePartsTest, TheKeysOfTheStoredRowsAreCollectedOverPartsOfTheirOwn)
{
    TSaveScene scene(40);
    ASSERT_TRUE(scene.Set().SaveToClient());
    const auto partsOfASave = [&scene] {
        TViewSetSave save(scene.Set());
        int parts = 1;
        while (!save.Step(1))
            ++parts;
        EXPECT_TRUE(save.Result());
        return parts;
    };
    // Every row holds its values already: no row is written, no key collected.
    const auto stamps = scene.Stamps();
    const int unchanged = partsOfASave();
    ASSERT_EQ(scene.Stamps(), stamps);

    // One item changed: its rows are written, after every stored row's key was collected.
    TSubDocSet& tasks = scene.Set().Views[0]->Items;
    tasks.Item(tasks.Count() - 1)->TreeText = "The last task, edited";
    const int changed = partsOfASave();
    ASSERT_NE(scene.Stamps(), stamps);
    const int rows = scene.Project().Table("memNoteHdr").RecordCount() +
                     scene.Project().Table("memNoteIndx").RecordCount();
    EXPECT_GE(changed - unchanged, rows) << "a part for every row collected";
}

// What runs between two parts may write the item tables: a view window that loses its
// activation stores its note. The save then starts again and writes what the model holds by then,
// exactly as a full save made after that note store does.
TEST_F(ViewSetSavePartsTest, AnItemTableWrittenBetweenTwoPartsStartsTheSaveAgain)
{
    const auto storeNote = [](TSaveScene& scene) {
        // The item by its caption: a save puts the items of a view in the order of its tree.
        TSubDocSet& items = scene.Set().Views[0]->Items;
        for (int i = 0; i < items.Count(); ++i)
            if (items.Item(i)->TreeText == "Task 9")
                scene.Project().StoreNote(*items.Item(i), "Typed while the save ran");
    };
    const std::string whole = SavedWhole(40, storeNote);
    ASSERT_NE(whole.find("Typed while the save ran"), std::string::npos);
    for (const size_t before : {1, 30, 90, 130}) {
        SCOPED_TRACE(before);
        TSaveScene scene(40);
        TViewSetSave save(scene.Set());
        for (size_t part = 0; part < before; ++part)
            ASSERT_FALSE(save.Step(1));
        storeNote(scene);
        while (!save.Step(7)) {
        }
        EXPECT_TRUE(save.Result()) << scene.Project().Log.Count();
        EXPECT_EQ(scene.Rows(), whole);
    }
}

// A save that fails in a later part ends there and is reported as SaveToClient reports it.
TEST_F(ViewSetSavePartsTest, ASaveInPartsEndsAtItsFailureAndReportsIt)
{
    TSaveScene scene(20);
    // An item marked removed but still in its view, whose row is there: its row goes with a
    // deletion record, which asks for the user id in the part that writes the rows.
    scene.Set().Views[0]->Items.Item(7)->Removed = true;
    TViewSetSave save(scene.Set());
    ASSERT_FALSE(save.Step(1)) << "the project row, the views and the removed items";
    FUser.Fail = true;
    int parts = 0;
    while (!save.Step(1))
        ++parts;
    EXPECT_GT(parts, 20);
    EXPECT_TRUE(save.Ended());
    EXPECT_FALSE(save.Result());
    TExceptionSet& log = scene.Project().Log;
    ASSERT_EQ(log.Count(), 1);
    EXPECT_EQ(log.Items(0)->Unit, "TViewSet");
    EXPECT_EQ(log.Items(0)->Procedure, "SaveToClient");
    EXPECT_EQ(log.Items(0)->Message, "user id unavailable");
    EXPECT_TRUE(save.Step(1));
    EXPECT_EQ(log.Count(), 1) << "an ended save does nothing more";

    // The next save trusts no print: it writes every row again and ends well.
    FUser.Fail = false;
    EXPECT_TRUE(scene.Set().SaveToClient());
}

} // namespace
