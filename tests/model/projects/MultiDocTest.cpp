// The list of open projects with real project files in a private work root: the open flow
// (duplicates, cancelled opens, copies of one project, distributed copies), the merge of copies,
// closing, the update bracket and the enumerations.

#include "FakeWindows.h"
#include "QZip.h"
#include "ScriptedFolders.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "ZipArchive.h"
#include "ZipBuilder.h"
#include "FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{

namespace fs = std::filesystem;

// Reads a whole file as bytes so a test can compare it before and after an open.
std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class MultiDocTest : public ::testing::Test
{
protected:
    // Builds, in order, the work directories, the project table definitions, the LastProjectClosed
    // setting that LastClosed reads, and a startup record with one default view. It then builds
    // the project list over pointers to these members, and last defines the project files on that
    // list.
    MultiDocTest()
    {
        FLocations.CheckDirectories();
        DefineProjectTables(FTableSet);
        FSettings.Register("FileSpecs", "LastProjectClosed", "", TSystemParameter::kStored);
        FRecord.DefaultViewCount = 1;
        FRecord.DefaultViews[0].ShortId = "View1";
        FRecord.DefaultViews[0].LongId = "View 1";
        FDocs = std::make_unique<TMultiDoc>(&FSettings, false, FRecord, &FLog, &FTableSet, &FLocations,
                                            nullptr, nullptr);
        QZip::DefineProjectFiles(FDocs->ProjectDefn(), FLocations, false);
    }
    // The destructor body runs before any member is destroyed, so every document is freed while
    // the settings, log, tables and seams it points to still exist.
    ~MultiDocTest() override { FDocs->FreeAll(); }

    // Every project path lies in the Projects folder under the temporary work root.
    std::string Projects(const std::string& name) const { return FDir.File("Projects/" + name); }
    std::string LastClosed() const { return FSettings.GetValue("FileSpecs", "LastProjectClosed"); }

    // A project file written through the program: one view "Tasks" with the items, the options.
    void WriteProject(const std::string& path, const std::vector<std::string>& captions,
                      const std::string& key = "", const std::string& internalId = "",
                      bool distributed = false)
    {
        // Builds the project through the list itself, stores it at path and closes it. key sets
        // the project key, internalId the name used for a local copy, and distributed the flag
        // that marks a distributed project. The recorded gateway calls are cleared so that a test
        // sees only the prompts of its own opens.
        TComDoc* doc = FDocs->NewDocument();
        ASSERT_TRUE(doc->ProjectManager().NewProject());
        TViewSet& set = doc->ViewSet();
        set.ProjHdrSK3 = key;
        set.InternalId = internalId;
        set.IncludeInDistProc = distributed;
        TView* view = set.AddView();
        view->ShortId = view->LongId = "Tasks";
        for (const std::string& caption : captions)
            view->Items.AddItemUnder(nullptr, caption);
        doc->ProjectManager().SetFileName(path);
        ASSERT_TRUE(doc->ProjectManager().StoreToCurrentPath());
        FDocs->CloseDocument(doc);
        FGateway.Calls.clear();
    }

    // Opens the file, changes it and stores it back: the change made by another user of a copy.
    void ChangeProject(const std::string& path, const std::function<void(TComDoc&)>& change)
    {
        // Loads the views from the client tables before change runs, so change works on live
        // items; the result is stored back to the same path.
        TComDoc* doc = FDocs->NewDocument();
        ASSERT_TRUE(doc->ProjectManager().OpenProjectFile(path));
        ASSERT_TRUE(doc->ViewSet().LoadFromClient());
        change(*doc);
        ASSERT_TRUE(doc->ProjectManager().StoreToCurrentPath());
        FDocs->CloseDocument(doc);
        FGateway.Calls.clear();
    }

    // Returns the first item with the caption across all views, or null if none has it.
    static TSubdoc* Item(TComDoc& doc, const std::string& caption)
    {
        std::vector<TSubdoc*> items;
        doc.ViewSet().CollectItems(items);
        for (TSubdoc* item : items)
            if (item->TreeText == caption)
                return item;
        return nullptr;
    }

    // Sorted, so comparisons do not depend on the order in which items are collected.
    static std::vector<std::string> Captions(TComDoc& doc)
    {
        std::vector<TSubdoc*> items;
        doc.ViewSet().CollectItems(items);
        std::vector<std::string> captions;
        for (TSubdoc* item : items)
            captions.push_back(item->TreeText);
        std::sort(captions.begin(), captions.end());
        return captions;
    }

    // Builds the text shown when an assertion fails: the exception log entries, then each gateway
    // message.
    std::string Log()
    {
        std::string text;
        for (int i = 0; i < FLog.Count(); ++i)
            text += FLog.Items(i)->Procedure + ": " + FLog.Items(i)->Message + "\n";
        for (const auto& message : FGateway.Messages())
            text += "box: " + message + "\n";
        return text;
    }

    int Count(const std::vector<std::string>& calls, const std::string& name) const
    {
        return static_cast<int>(std::count(calls.begin(), calls.end(), name));
    }

    // FDir comes first so its directory exists for FLocations, and each seam guard follows its
    // fake because it takes the fake's address. FDocs comes last, so it is built after, and
    // destroyed before, everything it points to.
    TTempDir FDir;
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeMainWindow FMain;
    TSeamGuard<TMainWindowPort> FMainGuard{&FMain, InstallMainWindow};
    TExceptionSet FLog;
    TSystemParameterSet FSettings{"/nonexistent/settings.INI"};
    // Both location roots are the temporary directory, so the work files these tests check for lie
    // directly under it.
    TStandardLocations FLocations{FDir.Path(), FDir.Path(), &FLog};
    TTableSet FTableSet{"td", nullptr};
    TStartupRecord FRecord;
    std::unique_ptr<TMultiDoc> FDocs;
};

// --- opening ----------------------------------------------------------------------------------

TEST_F(MultiDocTest, AProjectOpensWithItsViewsAndAnOpenProjectIsNotOpenedTwice)
{
    const std::string path = Projects("Plan.QPK");
    WriteProject(path, {"One", "Two"});
    // The last argument false means the user is asked before a copy is merged; with true the merge
    // runs without a question, as the copy tests show.
    FDocs->OpenProject(FMain, path, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1) << Log();
    TComDoc* plan = FDocs->CurrentDocument;
    EXPECT_EQ(Captions(*plan), (std::vector<std::string>{"One", "Two"}));
    // An open audits the open views once and rebuilds the views menu once.
    EXPECT_EQ(Count(FMain.Calls, "AuditOpenViews"), 1);
    EXPECT_EQ(Count(FMain.Calls, "BuildViewsMenu"), 1);
    EXPECT_FALSE(fs::exists(FDir.File("vm_NoteHdr.vm2"))) << "the work files are removed after the open";

    // The same file by another spelling of its path.
    FMain.Calls.clear();
    // The "./" inside the path still names the same file, so the open is refused with a message
    // and the first project stays current.
    FDocs->OpenProject(FMain, FDir.File("Projects/./Plan.QPK"), false);
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"This project is already open!"});
    EXPECT_EQ(FDocs->CurrentDocument, plan);
    EXPECT_EQ(Count(FMain.Calls, "BuildViewsMenu"), 1) << "rebuilt once, at the end of the bracket";
    EXPECT_EQ(Count(FMain.Calls, "AuditOpenViews"), 0);
    EXPECT_EQ(LastClosed(), FDir.File("Projects/./Plan.QPK")) << "the refused duplicate's path";
    // The update bracket that the open began is closed on the refusal path too.
    EXPECT_FALSE(FDocs->IsUpdating());
}

TEST_F(MultiDocTest, ACancelledOpenLeavesTheListAsItWas)
{
    WriteProject(Projects("Plan.QPK"), {"One"});
    // Preset so the test can see that a cancelled open clears it.
    FSettings.Find("FileSpecs", "LastProjectClosed")->Value = "before";
    FGateway.AnswerCancel();
    // An empty path opens the file dialog, which the gateway answers with Cancel; no document is
    // made, and the dialog is the only gateway call.
    FDocs->OpenProject(FMain, "", false);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    EXPECT_EQ(FDocs->CurrentDocument, nullptr);
    EXPECT_EQ(LastClosed(), "");
    ASSERT_EQ(FGateway.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Calls[0].Kind, "OpenFile");

    // A missing file fails the same way, without a dialog.
    FDocs->OpenProject(FMain, Projects("Missing.QPK"), false);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
}

// A save cut off between putting the previous file aside and the new one in place left the
// project's path empty: opening the path takes the project back, opens it and says so.
TEST_F(MultiDocTest, OpeningAProjectWhoseFileASaveLeftMissingRecoversIt)
{
    const std::string plan = Projects("Plan.QPK");
    const std::string temporary = Projects("Plan.~");
    WriteProject(plan, {"One", "Two"});
    // Moves the project to the ".~" name, leaving nothing at its own path.
    fs::rename(plan, temporary);
    // The open finds the file under the ".~" name, moves it back to its own path, opens it, shows
    // the recovered message and logs both paths.
    FDocs->OpenProject(FMain, plan, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1) << Log();
    EXPECT_EQ(Captions(*FDocs->CurrentDocument), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(FDocs->CurrentDocument->ProjectManager().GetFileName(), plan);
    EXPECT_EQ(Count(FMain.Calls, "AuditOpenViews"), 1);
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{std::string(QZip::kRecoveredHead) + plan + QZip::kRecoveredTail});
    EXPECT_TRUE(fs::exists(plan));
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_NE(Log().find(plan + " recovered from " + temporary), std::string::npos) << Log();
}

TEST_F(MultiDocTest, AProjectWhoseModelCannotBeReadIsClosedUnchanged)
{
    const std::string path = Projects("Plan.QPK");
    WriteProject(path, {"One"});
    const std::string stored = FileBytes(path);
    // A user-id port whose only method throws, put in place of FUser for this test, so the open
    // fails while it reads the model.
    class TBrokenUser : public TUserIdPort
    {
    public:
        std::string CurrentUserId() override { throw std::runtime_error("no user"); }
    } broken;
    TSeamGuard<TUserIdPort> guard(&broken, InstallUserId);
    FDocs->OpenProject(FMain, path, false);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    ASSERT_EQ(FGateway.Messages().size(), 1u);
    EXPECT_EQ(FGateway.Messages()[0], UMultiDoc::kNotReadCompletely + path);
    // The file is left byte for byte as written, because the failed open stores nothing back.
    EXPECT_EQ(FileBytes(path), stored);
}

// --- copies of one project ---------------------------------------------------------------------

class ProjectCopyTest : public MultiDocTest
{
protected:
    // Both files start from the same stored project with key "SHARED"; the copy is then changed
    // and stored while the original is closed.
    ProjectCopyTest()
    {
        WriteProject(FMine, {"Kept", "Edited there", "Edited here", "Deleted there"}, "SHARED");
        fs::copy_file(FMine, FTheirs);
        // The other user edits one item, deletes another and adds one.
        ChangeProject(FTheirs, [this](TComDoc& doc) {
            TSubdoc* edited = Item(doc, "Edited there");
            edited->TreeText = "Edited there, newer";
            // A fresh serial key marks this edit as newer than the same item in the original.
            edited->StampModified(NewSerialKey());
            TSubdoc* deleted = Item(doc, "Deleted there");
            deleted->View->Items.DeleteItemTrees({deleted}); // the project keeps it until it goes
        });
        // Afterwards the user here edits an item that is older in the copy.
        FDocs->OpenProject(FMain, FMine, false);
        // Opened after the copy was changed, so the edit made here gets the later stamp.
        FHere = FDocs->CurrentDocument;
        TSubdoc* mine = Item(*FHere, "Edited here");
        mine->TreeText = "Edited here, newer";
        mine->StampModified(NewSerialKey());
        // SaveToClient puts the edit into the client tables that the merge reads. Clearing the
        // modified flag and the recorded calls lets each test see only what the merge itself does.
        EXPECT_TRUE(FHere->ViewSet().SaveToClient());
        FHere->ProjectManager().SetModified(false);
        FGateway.Calls.clear();
        FMain.Calls.clear();
    }

    std::string FMine = Projects("Plan.QPK");
    std::string FTheirs = FDir.File("Transfers/Plan from Bob.QPK");
    TComDoc* FHere = nullptr;
};

TEST_F(ProjectCopyTest, OpeningACopyMergesItIntoTheOpenProjectAfterAskingFirst)
{
    FGateway.Answer(mrYes);
    FDocs->OpenProject(FMain, FTheirs, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1) << "the copy is closed after the merge";
    EXPECT_EQ(FDocs->GetDocument(0), FHere);
    const auto messages = FGateway.Messages();
    ASSERT_EQ(messages.size(), 2u);
    // The question names the open project first, then the copy.
    EXPECT_EQ(messages[0],
              "Do you wish to update project\r\n  " + FMine + "\r\n\r\nusing project\r\n  " + FTheirs + "?");
    EXPECT_EQ(messages[1], "Project updates have been obtained.\r\n\r\n1 additions 1 edits 1 deletions.");
    EXPECT_EQ(Captions(*FHere),
              (std::vector<std::string>{"Edited here, newer", "Edited there, newer", "Kept"}));
    // The merge marks the open project modified without saving it. It resyncs and cleans up the
    // view windows once each and records the copy's path as the last one closed.
    EXPECT_TRUE(FHere->ProjectManager().IsModified());
    EXPECT_EQ(Count(FMain.Calls, "ResyncViewWindows"), 1);
    EXPECT_EQ(Count(FMain.Calls, "CleanUpOpenViews"), 1);
    EXPECT_EQ(LastClosed(), FTheirs);
}

TEST_F(ProjectCopyTest, AnsweringNoLeavesTheOpenProjectAlone)
{
    // Answered No, the copy is not merged but opens as a second project.
    FGateway.Answer(mrNo);
    FDocs->OpenProject(FMain, FTheirs, false);
    EXPECT_EQ(FDocs->DocumentCount(), 2) << "the copy opens as a project of its own";
    EXPECT_EQ(FGateway.Messages().size(), 1u) << "no count message";
    EXPECT_EQ(Captions(*FHere),
              (std::vector<std::string>{"Deleted there", "Edited here, newer", "Edited there", "Kept"}));
    EXPECT_FALSE(FHere->ProjectManager().IsModified());
}

TEST_F(ProjectCopyTest, ADeletionRecordRemovesARowEditedHereAfterwards)
{
    // Here, the item the other user deleted is edited after that deletion.
    TSubdoc* item = Item(*FHere, "Deleted there");
    // Stamped after the other user's deletion, yet the deletion record still removes the row.
    item->TreeText = "Deleted there, edited here";
    item->StampModified(NewSerialKey());
    ASSERT_TRUE(FHere->ViewSet().SaveToClient());
    FGateway.Answer(mrYes);
    FDocs->OpenProject(FMain, FTheirs, false);
    EXPECT_EQ(Item(*FHere, "Deleted there, edited here"), nullptr);
    EXPECT_EQ(FGateway.Messages().back(),
              "Project updates have been obtained.\r\n\r\n1 additions 1 edits 1 deletions.");
}

TEST_F(ProjectCopyTest, ProcessingUpdatesReportsWithoutAsking)
{
    // With true there is no question, only the count message, and the copy is still closed.
    FDocs->OpenProject(FMain, FTheirs, true);
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{
                  "Project updates have been obtained.\r\n\r\n1 additions 1 edits 1 deletions."});

    // Merging the same copy again finds nothing new.
    FGateway.Calls.clear();
    FDocs->OpenProject(FMain, FTheirs, true);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{"No project updates were required."});
}

TEST_F(ProjectCopyTest, AnsweringYesToACopyWithNothingNewChangesNothing)
{
    const std::string same = FDir.File("Transfers/Same.QPK");
    // Stores the project as it is now and copies that file, so the copy holds nothing the open
    // project lacks.
    FHere->ProjectManager().SetFileName(FMine); // stored as it is now
    ASSERT_TRUE(FHere->ProjectManager().StoreToCurrentPath());
    fs::copy_file(FMine, same);
    FGateway.Calls.clear();
    FGateway.Answer(mrYes);
    FDocs->OpenProject(FMain, same, false);
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FGateway.Messages().back(),
              "Project updates have been obtained.\r\n\r\n0 additions 0 edits 0 deletions.");
    // A merge with nothing to apply leaves the project unmodified, though the count message is
    // still shown.
    EXPECT_FALSE(FHere->ProjectManager().IsModified());
}

TEST_F(ProjectCopyTest, CancellingTheQuestionLeavesTheOpenProjectAlone)
{
    // Cancel acts like No: the copy opens on its own and nothing is merged.
    FGateway.Answer(mrCancel);
    FDocs->OpenProject(FMain, FTheirs, false);
    EXPECT_EQ(FDocs->DocumentCount(), 2);
    EXPECT_EQ(FGateway.Messages().size(), 1u);
    EXPECT_FALSE(FHere->ProjectManager().IsModified());
}

TEST_F(ProjectCopyTest, ApplyDeletionsLeavesNoRangeOnTheControlsTable)
{
    // Adds a memControls record that points at memNoteView, then records the deletion of
    // memNoteHdr's first row. The comma operator moves to that row before its third field is read
    // as the key.
    TMemClient& items = *FHere->Tables().ClientByName("memNoteHdr");
    TMemClient& controls = *FHere->Tables().ClientByName("memControls");
    TmtxMemTable& records = controls.Table();
    records.Append();
    records.FieldByName("SK1")->SetAsString("a");
    records.FieldByName("SK2")->SetAsString("b");
    records.FieldByName("SK3")->SetAsString("C-OTHER");
    records.FieldByName("ControlClient")->SetAsString("memNoteView");
    records.FieldByName("ControlSK3")->SetAsString("NOTHING");
    records.Post();
    FHere->ViewSet().RecordDeletion(items, (items.Table().First(), items.Table().Fields(2)->AsString()));
    const int rows = items.Table().RecordCount();
    int deletions = 0;
    // ApplyDeletions adds to deletions what it removes. The controls count of 2, the record
    // appended here and the one already there, shows that the table is not left restricted.
    TMultiDoc::ApplyDeletions(*FHere, items, deletions);
    EXPECT_EQ(deletions, 0) << "the row is gone already";
    EXPECT_EQ(items.Table().RecordCount(), rows);
    EXPECT_EQ(records.RecordCount(), 2) << "both records are visible again";
}

// --- distributed copies ---------------------------------------------------------------------------

TEST_F(MultiDocTest, ADistributedCopyWithoutALocalCopyIsReSavedLocally)
{
    // The project is distributed with InternalId "Team", and no file exists at Projects/Team.QPK.
    const std::string copy = FDir.File("Transfers/Team.QPK");
    WriteProject(copy, {"One"}, "TEAMKEY", "Team", true);
    FDocs->OpenProject(FMain, copy, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{"This distributed project will be re-saved locally."});
    TComDoc* doc = FDocs->CurrentDocument;
    // The project takes the local path named by its InternalId and is marked modified, but the
    // file is not written.
    EXPECT_EQ(doc->ProjectManager().GetFileName(), Projects("Team.QPK"));
    EXPECT_TRUE(doc->ProjectManager().IsModified());
    EXPECT_FALSE(fs::exists(Projects("Team.QPK"))) << "nothing is written until the user saves";
    EXPECT_EQ(Count(FMain.Calls, "AuditOpenViews"), 1);
}

TEST_F(MultiDocTest, ADistributedCopyIsMergedIntoItsLocalCopy)
{
    const std::string local = Projects("Team.QPK");
    const std::string copy = FDir.File("Transfers/Team.QPK");
    // The local file and the copy share their key and InternalId; the copy then gets a newer edit
    // to "Two".
    WriteProject(local, {"One", "Two"}, "TEAMKEY", "Team", true);
    fs::copy_file(local, copy);
    ChangeProject(copy, [](TComDoc& doc) {
        TSubdoc* item = Item(doc, "Two");
        item->TreeText = "Two, newer";
        item->StampModified(NewSerialKey());
    });
    FDocs->OpenProject(FMain, copy, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1) << "the copy is closed";
    TComDoc* doc = FDocs->CurrentDocument;
    // The copy's edit is merged into the local project, which keeps its local path and is marked
    // modified; the copy itself is closed.
    EXPECT_EQ(doc->ProjectManager().GetFileName(), local);
    EXPECT_EQ(Captions(*doc), (std::vector<std::string>{"One", "Two, newer"}));
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{
                  "This distributed project will be edited locally.\r\n\r\n0 added 1 edited 0 deleted."});
    EXPECT_TRUE(doc->ProjectManager().IsModified());
    EXPECT_EQ(Count(FMain.Calls, "AuditOpenViews"), 1);
}

TEST_F(MultiDocTest, ALinkInPlaceOfTheLocalCopyIsNoLocalCopy)
{
    const std::string outside = FDir.File("Transfers/Elsewhere.QPK");
    WriteProject(outside, {"Outside"});
    // A link at the local path points to a file outside Projects. The open does not treat the link
    // as a local copy, shows no message and leaves the linked file unchanged.
    fs::create_symlink(outside, Projects("Team.QPK"));
    const std::string copy = FDir.File("Transfers/Team.QPK");
    WriteProject(copy, {"One"}, "TEAMKEY", "Team", true);
    const std::string before = FileBytes(outside);
    FDocs->OpenProject(FMain, copy, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FDocs->CurrentDocument->ProjectManager().GetFileName(), copy)
        << "treated as no distributed copy";
    EXPECT_TRUE(FGateway.Messages().empty());
    EXPECT_EQ(FileBytes(outside), before);
}

TEST_F(MultiDocTest, NoWorkFilesAreLeftByAFailedOrRefusedOpen)
{
    const std::string path = Projects("Plan.QPK");
    WriteProject(path, {"One"});
    FDocs->OpenProject(FMain, path, false);
    FDocs->OpenProject(FMain, path, false); // refused: already open
    // No work file remains after the successful open or after the refused one.
    EXPECT_FALSE(fs::exists(FDir.File("vm_NoteHdr.vm2")));
    FDocs->CloseAll();
    // Bytes that are no project archive; after this failed open, no project member file is left in
    // the work root.
    std::ofstream(Projects("Broken.QPK")) << "not a project";
    FDocs->OpenProject(FMain, Projects("Broken.QPK"), false);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    for (const auto& member : QZip::ProjectMemberFiles())
        EXPECT_FALSE(fs::exists(FDir.File(member))) << member;
}

TEST_F(MultiDocTest, ALocalCopyThatCannotBeOpenedLeavesNoProjectBehind)
{
    const std::string copy = FDir.File("Transfers/Team.QPK");
    WriteProject(copy, {"One"}, "TEAMKEY", "Team", true);
    // The local copy exists but cannot be opened. The open leaves no project, names the local path
    // in its last message and closes the update bracket.
    std::ofstream(Projects("Team.QPK")) << "not a project";
    FDocs->OpenProject(FMain, copy, false);
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    const auto messages = FGateway.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), UMultiDoc::kLocalCopyUnopened + Projects("Team.QPK"));
    EXPECT_FALSE(FDocs->IsUpdating());
}

TEST_F(MultiDocTest, AProjectOpenedLocallyAlreadyIsKeptOnlyOnYes)
{
    const std::string local = Projects("Team.QPK");
    // "Team" and "team" differ only in case and still name the same local project, though the keys
    // differ.
    WriteProject(local, {"One"}, "LOCALKEY", "Team", true);
    const std::string other = FDir.File("Transfers/Other.QPK");
    WriteProject(other, {"Two"}, "OTHERKEY", "team", true);
    FDocs->OpenProject(FMain, local, false);
    ASSERT_EQ(FDocs->DocumentCount(), 1);
    FGateway.Calls.clear();
    FGateway.Answer(mrNo);
    // No refuses the second open; Yes on the next try opens it as a second project.
    FDocs->OpenProject(FMain, other, false);
    EXPECT_EQ(FDocs->DocumentCount(), 1);
    EXPECT_EQ(FGateway.Messages(),
              std::vector<std::string>{
                  "This project has already been opened locally!\r\nDo you want to edit it anyway?"});
    FGateway.Answer(mrYes);
    FDocs->OpenProject(FMain, other, false);
    EXPECT_EQ(FDocs->DocumentCount(), 2);
}

TEST(InternalIdTest, OnlyAPlainNameBecomesAPath)
{
    // A safe id is a plain name: no slash or backslash, not "." or "..", no control character such
    // as tab, DEL or NUL, and at most 128 characters. The reason is filled in exactly when the id
    // is refused.
    const struct {
        std::string Id;
        bool Safe;
    } cases[] = {
        {"Team", true},
        {"Team 2026.v1", true},
        {"../x", false},
        {"/abs", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {".", false},
        {"a\tb", false},
        {"a\x7f", false},
        {std::string("a\0b", 3), false},
        {std::string(128, 'x'), true},
        {std::string(129, 'x'), false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string reason;
        EXPECT_EQ(IsSafeInternalId(c.Id, reason), c.Safe) << c.Id;
        EXPECT_EQ(reason.empty(), c.Safe) << c.Id;
    }
}

TEST_F(MultiDocTest, AHostileInternalIdMakesNoDistributedCopy)
{
    const std::vector<std::string> hostile = {"../x", "/abs", "a/b", "..", "a\x01", std::string(129, 'x')};
    // Each refused id gives no local path and no distributed-copy status, and the refusal is
    // logged.
    for (const std::string& id : hostile) {
        TComDoc* doc = FDocs->NewDocument();
        doc->ViewSet().IncludeInDistProc = true;
        doc->ViewSet().InternalId = id;
        doc->ProjectManager().SetFileName(FDir.File("Transfers/x.QPK"));
        EXPECT_EQ(doc->DistributedCopyPath(), "") << id;
        EXPECT_FALSE(doc->IsDistributedCopy()) << id;
        FDocs->CloseDocument(doc);
    }
    ASSERT_GE(FLog.Count(), 1) << "the refusals are logged";
    // rfind at position 0 tests only whether the message starts with kNotDistributed.
    EXPECT_EQ(FLog.Items(0)->Message.rfind(UMultiDoc::kNotDistributed, 0), 0u);
    TComDoc* doc = FDocs->NewDocument();
    doc->ViewSet().IncludeInDistProc = true;
    doc->ViewSet().InternalId = "Team";
    // A plain id maps to Projects/<id>.QPK under the work root.
    EXPECT_EQ(doc->DistributedCopyPath(), FDir.Path() + "/Projects/Team.QPK");
}

// The paths are resolved by the installed file system, so a scripted one decides.
TEST_F(MultiDocTest, SamePathAsksTheInstalledFileSystem)
{
    TScriptedFolders folders;
    folders.Current = "/start";
    TSeamGuard<TFileSystem> guard(&folders, InstallFileSystem);
    // A relative path is resolved against the scripted current folder and ".." is collapsed; case
    // counts unless the last argument is true.
    EXPECT_TRUE(SamePath("Plan.QPK", "/start/x/../Plan.QPK", false));
    EXPECT_FALSE(SamePath("Plan.QPK", "/START/Plan.QPK", false));
    EXPECT_TRUE(SamePath("Plan.QPK", "/START/Plan.QPK", true));
}

// --- closing and the brackets --------------------------------------------------------------------

TEST_F(MultiDocTest, CloseAllNeverAsksForTheManualAndKeepsWhatDidNotClose)
{
    // The manual is modified but read-only, and CloseAll closes it without a question.
    TComDoc* manual = FDocs->NewDocument();
    manual->ViewSet().ReadOnly = true;
    manual->ProjectManager().SetModified(true);
    FDocs->ManualDocument = manual;
    TComDoc* organizer = FDocs->NewDocument();
    ASSERT_TRUE(organizer->ProjectManager().NewProject());
    organizer->ProjectManager().SetModified(true);
    FDocs->OrganizerDocument = organizer;

    FGateway.Answer(mrCancel); // the organizer's "Save changes" question
    // CloseAll reports false when a project stays open. The project it did close is dropped, while
    // the organizer stays open and keeps its pointer.
    EXPECT_FALSE(FDocs->CloseAll());
    EXPECT_EQ(FGateway.Messages().size(), 1u) << "only the organizer is asked about\n" << Log();
    EXPECT_EQ(FDocs->DocumentCount(), 1) << "the manual closed, the organizer stayed";
    EXPECT_EQ(FDocs->OrganizerDocument, organizer) << "a project that stayed open is not forgotten";
    EXPECT_EQ(FDocs->ManualDocument, nullptr);
    EXPECT_EQ(Count(FMain.Calls, "CleanUpOpenViews"), 1);

    // No closes the organizer without saving, so every project closes and both special pointers
    // are cleared.
    FGateway.Answer(mrNo);
    EXPECT_TRUE(FDocs->CloseAll());
    EXPECT_EQ(FDocs->DocumentCount(), 0);
    EXPECT_EQ(FDocs->OrganizerDocument, nullptr);
    EXPECT_EQ(FDocs->ManualDocument, nullptr);
    EXPECT_FALSE(FDocs->IsClosingAll());
}

TEST_F(MultiDocTest, NestedUpdatesRebuildTheViewsMenuOnceAndOnlyWhenAsked)
{
    // Calls nest, and only the outermost EndUpdate acts. It always updates the menu items, and it
    // first rebuilds the views menu only if InvalidateViewsMenu was called inside the bracket.
    FDocs->BeginUpdate();
    FDocs->BeginUpdate();
    FDocs->EndUpdate();
    EXPECT_TRUE(FMain.Calls.empty());
    FDocs->EndUpdate();
    EXPECT_EQ(FMain.Calls, std::vector<std::string>{"UpdateMenuItems"});

    FMain.Calls.clear();
    FDocs->BeginUpdate();
    FDocs->BeginUpdate();
    FDocs->InvalidateViewsMenu();
    FDocs->EndUpdate();
    FDocs->EndUpdate();
    EXPECT_EQ(FMain.Calls, (std::vector<std::string>{"BuildViewsMenu", "UpdateMenuItems"}));
    EXPECT_FALSE(FDocs->IsUpdating());
}

TEST_F(MultiDocTest, ListLookupsAndSpecialProjects)
{
    // Indices outside 0 to count-1 give null.
    EXPECT_EQ(FDocs->GetDocument(-1), nullptr);
    TComDoc* first = FDocs->NewDocument();
    TComDoc* manual = FDocs->NewDocument();
    TComDoc* organizer = FDocs->NewDocument();
    TComDoc* last = FDocs->NewDocument();
    EXPECT_EQ(FDocs->GetDocument(FDocs->DocumentCount()), nullptr);
    EXPECT_EQ(FDocs->DocumentOfViewSet(&manual->ViewSet()), manual);
    FDocs->ManualDocument = manual;
    FDocs->OrganizerDocument = organizer;
    // The other projects keep their order; the organizer and then the manual go to the end.
    FDocs->MoveSpecialDocumentsLast();
    EXPECT_EQ(FDocs->GetDocument(0), first);
    EXPECT_EQ(FDocs->GetDocument(1), last);
    EXPECT_EQ(FDocs->GetDocument(2), organizer);
    EXPECT_EQ(FDocs->GetDocument(3), manual);

    FDocs->SelectViewSet(&organizer->ViewSet());
    EXPECT_EQ(FDocs->CurrentDocument, organizer);
    // The combo has one entry per project in list order, and Selected is the current project's
    // index.
    const TProjectChoices choices = FDocs->FillProjectCombo();
    ASSERT_EQ(choices.Entries.size(), 4u);
    EXPECT_EQ(choices.Selected, 2);
    EXPECT_EQ(choices.Entries[2].second, organizer);

    // Unnamed projects (".QPK") are never duplicates of each other.
    first->ProjectManager().SetFileName("");
    last->ProjectManager().SetFileName("");
    FDocs->CurrentDocument = last;
    // Both paths are empty, so nothing is dropped.
    FDocs->DropDuplicateDocument();
    EXPECT_EQ(FDocs->DocumentCount(), 4);
    last->ProjectManager().SetFileName(Projects("Same.QPK"));
    first->ProjectManager().SetFileName(Projects("Same.QPK"));
    // With the same path on both, the current one is dropped and the earlier one becomes current.
    FDocs->DropDuplicateDocument();
    EXPECT_EQ(FDocs->DocumentCount(), 3);
    EXPECT_EQ(FDocs->CurrentDocument, first);
    EXPECT_EQ(FDocs->FindDocumentByPath(Projects("Same.QPK")), first);
}

TEST_F(MultiDocTest, EnumerationsFindViewsByKeyNameAndWindow)
{
    TComDoc* a = FDocs->NewDocument();
    TComDoc* b = FDocs->NewDocument();
    TView* a1 = a->ViewSet().AddView();
    a1->LongId = "Same";
    TView* b1 = b->ViewSet().AddView();
    b1->LongId = "Same";
    b1->ViewHdrSK3 = "B1";
    TView* b2 = b->ViewSet().AddView();
    std::vector<TView*> views;
    // Views are listed in project order, then in view order within each project.
    FDocs->CollectAllViews(views);
    EXPECT_EQ(views, (std::vector<TView*>{a1, b1, b2}));
    FDocs->CurrentDocument = a;
    FDocs->CollectCurrentProjectViews(views);
    EXPECT_EQ(views, std::vector<TView*>{a1});
    // Without a view set every project is searched and the last match is returned; with a view
    // set, only that set is searched.
    EXPECT_EQ(FDocs->FindViewByName("Same", nullptr), b1) << "the last match wins";
    EXPECT_EQ(FDocs->FindViewByName("Same", &a->ViewSet()), a1);
    // The key lookup takes the view set's ProjHdrSK1 followed by the view's ViewHdrSK3.
    EXPECT_EQ(FDocs->FindViewByKey(b->ViewSet().ProjHdrSK1 + "B1"), b1);

    TFakeViewWindow& window = FMain.AddWindow();
    window.BaseView = b2;
    // Only views that some window shows are listed.
    FDocs->CollectShownViews(views);
    EXPECT_EQ(views, std::vector<TView*>{b2});
    FDocs->CurrentView = b2;
    FDocs->CollectCurrentView(views);
    EXPECT_EQ(views, std::vector<TView*>{b2});
    FDocs->CurrentView = a1;
    FDocs->CollectCurrentView(views);
    EXPECT_TRUE(views.empty()) << "a view without a window is no current view for a search";

    // Searches leave the manual out unless its own window is the one searched.
    FDocs->ManualDocument = b;
    // The active window shows b2, a view of the manual. With a1 current, all of the manual's views
    // are dropped; with b2 current, the list narrows to b2 alone.
    FMain.Active = &window;
    FDocs->CollectAllViews(views);
    FDocs->RestrictSearchViews(views);
    EXPECT_EQ(views, std::vector<TView*>{a1});
    FDocs->CurrentView = b2;
    FDocs->CollectAllViews(views);
    FDocs->RestrictSearchViews(views);
    EXPECT_EQ(views, std::vector<TView*>{b2});

    TItemList items;
    b2->Items.AddItem("x");
    FDocs->CollectAllItems(items);
    EXPECT_EQ(items.Items.size(), 1u);
    EXPECT_TRUE(FDocs->IsViewOpen(b2));
    // Closing b removes its views from the enumerations, while a stays open.
    FDocs->CloseDocument(b);
    EXPECT_TRUE(FDocs->IsViewSetOpen(&a->ViewSet()));
    FDocs->CollectAllViews(views);
    EXPECT_EQ(views, std::vector<TView*>{a1});
}

TEST_F(MultiDocTest, DeletingTheCurrentViewLetsGoOfIt)
{
    TComDoc* doc = FDocs->NewDocument();
    TView* kept = doc->ViewSet().AddView();
    TView* gone = doc->ViewSet().AddView();
    TView* spare = FDocs->SpareViewSet().AddView();
    FDocs->CurrentView = gone;
    // Only views of open projects can be deleted. The spare set's view and null are refused, and
    // the current view stays as it was.
    EXPECT_FALSE(FDocs->DeleteView(spare)) << "the spare view set is no open project";
    EXPECT_FALSE(FDocs->DeleteView(nullptr));
    EXPECT_EQ(FDocs->CurrentView, gone);
    // Deleting the current view clears CurrentView; deleting another view leaves CurrentView in
    // place.
    ASSERT_TRUE(FDocs->DeleteView(gone));
    EXPECT_EQ(FDocs->CurrentView, nullptr);
    EXPECT_EQ(doc->ViewSet().ViewCount(), 1);
    FDocs->CurrentView = kept;
    TView* other = doc->ViewSet().AddView();
    ASSERT_TRUE(FDocs->DeleteView(other));
    EXPECT_EQ(FDocs->CurrentView, kept) << "another view stays current";
    EXPECT_EQ(FDocs->SpareViewSet().ViewCount(), 1);
}

// Copies of a project that are damaged: one of its tables cut short, one table missing. Opening
// them is refused and leaves nothing that a later command could act on: no project, no path in a
// prompt, no change of the current project, no offer to merge into a refused file.
TEST_F(MultiDocTest, ARefusedOpenLeavesNoTrace)
{
    // Three stored projects. Plan's members are extracted so that damaged copies of it can be
    // zipped again.
    const std::string plan = Projects("Plan.QPK");
    WriteProject(plan, {"One", "Two"}, "KEY-1");
    WriteProject(Projects("Other.QPK"), {"Three"}, "KEY-2");
    WriteProject(Projects("Third.QPK"), {"Four"}, "KEY-3");
    const std::string scratch = FDir.File("scratch");
    fs::create_directories(scratch);
    ASSERT_EQ(Zip::Extract(FileSystem(), plan, scratch, QZip::ProjectMemberFiles()), 0);
    // Rebuilds Plan as a zip that leaves out the member named missing and cuts the member named
    // cut to half its bytes.
    const auto copy = [&](const std::string& name, const std::string& missing, const std::string& cut) {
        TZipBuilder builder;
        for (const auto& member : QZip::ProjectMemberFiles()) {
            const std::string bytes = FileBytes(scratch + "/" + member);
            if (member != missing)
                builder.Add(member, member == cut ? bytes.substr(0, bytes.size() / 2) : bytes);
        }
        // Written in binary mode so the zip bytes reach the file unchanged.
        std::ofstream(Projects(name), std::ios::binary) << builder.Bytes();
        return Projects(name);
    };
    // A cut header table is reported as compromised, and a missing view table as unable to open.
    const struct {
        std::string Path;
        std::string Told;
    } refused[] = {
        {copy("CutHdr.QPK", "", "vm_NoteHdr.vm2"), QZip::kCompromised},
        {copy("NoView.QPK", "vm_ProjView.vm2", ""), QZip::kUnableToOpen},
    };

    // Two projects open; the second is current, as when its window is the active one.
    FDocs->OpenProject(FMain, Projects("Other.QPK"), false);
    FDocs->OpenProject(FMain, Projects("Third.QPK"), false);
    ASSERT_EQ(FDocs->DocumentCount(), 2) << Log();
    TComDoc* third = FDocs->CurrentDocument;
    // Each damaged copy is opened by name and then through the dialog, with LastProjectClosed
    // preset so the test can see it cleared.
    for (const bool dialog : {false, true}) {
        for (const auto& r : refused) {
            SCOPED_TRACE(r.Path + (dialog ? " through the dialog" : " by name"));
            FGateway.Calls.clear();
            FSettings.Find("FileSpecs", "LastProjectClosed")->Value = "before";
            if (dialog)
                FGateway.AnswerFiles({r.Path});
            FDocs->OpenProject(FMain, dialog ? "" : r.Path, false);
            EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{r.Told});
            EXPECT_EQ(FDocs->DocumentCount(), 2);
            EXPECT_EQ(FDocs->CurrentDocument, third) << "the current project stays the one it was";
            EXPECT_EQ(FDocs->FindDocumentByPath(r.Path), nullptr);
            EXPECT_EQ(LastClosed(), "") << "a failed open records no path";
            EXPECT_FALSE(fs::exists(FDir.File("vm_NoteHdr.vm2")));
        }
    }

    // The intact project of the same key opens with no question about the refused copies.
    FGateway.Calls.clear();
    // Plan shares its key with both damaged copies, since they were built from its members.
    FDocs->OpenProject(FMain, plan, false);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{}) << Log();
    ASSERT_EQ(FDocs->DocumentCount(), 3);
    EXPECT_EQ(Captions(*FDocs->CurrentDocument), (std::vector<std::string>{"One", "Two"}));
}

} // namespace
