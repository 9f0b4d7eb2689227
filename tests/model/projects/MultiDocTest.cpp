// The open flow of the list of projects with real project files: a stored project opens with its
// views and items, and a copy of an open project at another path is merged into it.

#include "FakeWindows.h"
#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UExceptions.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

class TFixedUserId : public TUserIdPort
{
public:
    std::string CurrentUserId() override { return "WRITER"; }
};

std::vector<std::string> Captions(const TView& view)
{
    std::vector<std::string> captions;
    for (int i = 0; i < view.Items.Count(); ++i)
        if (!view.Items.Item(i)->Removed)
            captions.push_back(view.Items.Item(i)->TreeText);
    std::sort(captions.begin(), captions.end());
    return captions;
}

class MultiDocTest : public ::testing::Test
{
protected:
    MultiDocTest()
    {
        DefineProjectTables(FTableSet);
        std::filesystem::create_directories(FDir.File("work"));
        FDocs.ProjectDefn().Define(FDir.Path(), FDir.File("work"), FDir.File("Backups"), "", "", "",
                                   QZip::kFilter, QZip::kDefaultExt, QZip::ProjectMemberFiles(), false);
    }

    // A project of one view "Tasks" whose items are roots with the captions, stored at the path
    // through a project of the list, which is closed again.
    void StoreProject(const std::string& path, const std::vector<std::string>& captions)
    {
        TComDoc* document = FDocs.NewDocument();
        ASSERT_TRUE(document->ProjectManager().NewProject());
        TView* view = document->ViewSet().AddView();
        view->ShortId = view->LongId = "Tasks";
        for (const std::string& caption : captions)
            view->Roots.push_back(view->Items.AddItem(caption));
        document->ProjectManager().SetFileName(path);
        ASSERT_TRUE(document->ProjectManager().StoreToCurrentPath());
        FDocs.CloseDocument(document);
    }

    TTempDir FDir;
    TFixedUserId FUser;
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeMainWindow FWindow;
    TSeamGuard<TMainWindowPort> FWindowGuard{&FWindow, InstallMainWindow};
    TTableSet FTableSet{"td", nullptr};
    TExceptionSet FLog;
    TMultiDoc FDocs{nullptr, false, TStartupRecord{}, &FLog, &FTableSet, nullptr, nullptr, nullptr};
};

TEST_F(MultiDocTest, AStoredProjectOpensWithItsViewsAndItems)
{
    const std::string path = FDir.File("Plan.QPK");
    StoreProject(path, {"First", "Second"});
    ASSERT_EQ(FDocs.DocumentCount(), 0);

    FDocs.OpenProject(FWindow, path, false);
    EXPECT_EQ(FGateway.Messages(), std::vector<std::string>{});
    ASSERT_EQ(FDocs.DocumentCount(), 1);
    TViewSet& project = FDocs.FirstDocument()->ViewSet();
    EXPECT_EQ(FDocs.CurrentDocument, FDocs.FirstDocument());
    EXPECT_FALSE(project.StoreRefused());
    ASSERT_EQ(project.ViewCount(), 1);
    EXPECT_EQ(project.GetView(0)->LongId, "Tasks");
    EXPECT_EQ(Captions(*project.GetView(0)), (std::vector<std::string>{"First", "Second"}));
}

// A copy at another path with one item edited, one added and one deleted: opened after the
// project, it is merged into it and closed, and the project shows the copy's changes.
TEST_F(MultiDocTest, ACopyOfAnOpenProjectIsMergedIntoIt)
{
    const std::string original = FDir.File("Plan.QPK");
    const std::string copy = FDir.File("Copy.QPK");
    StoreProject(original, {"Kept", "Edited", "Deleted"});
    {
        TComDoc* document = FDocs.NewDocument();
        ASSERT_TRUE(document->ProjectManager().OpenProjectFile(original));
        ASSERT_TRUE(document->ViewSet().LoadFromClient());
        TView& view = *document->ViewSet().GetView(0);
        for (int i = 0; i < view.Items.Count(); ++i) {
            TSubdoc* item = view.Items.Item(i);
            if (item->TreeText == "Edited") {
                item->SetCaption("Edited in the copy");
                item->SetModified(true);
            } else if (item->TreeText == "Deleted") {
                document->ViewSet().MarkItemRemoved(item);
            }
        }
        view.Roots.push_back(view.Items.AddItem("Added"));
        document->ProjectManager().SetFileName(copy);
        ASSERT_TRUE(document->ProjectManager().StoreToCurrentPath());
        FDocs.CloseDocument(document);
    }

    FDocs.OpenProject(FWindow, original, false);
    ASSERT_EQ(FDocs.DocumentCount(), 1);
    ASSERT_EQ(FGateway.Messages(), std::vector<std::string>{});
    FDocs.OpenProject(FWindow, copy, true);
    ASSERT_EQ(FDocs.DocumentCount(), 1) << "the merged copy is closed";
    TComDoc& project = *FDocs.FirstDocument();
    EXPECT_EQ(project.ProjectManager().GetFileName(), original);
    EXPECT_TRUE(project.ProjectManager().IsModified());
    EXPECT_EQ(Captions(*project.ViewSet().GetView(0)),
              (std::vector<std::string>{"Added", "Edited in the copy", "Kept"}));
    // The added item's NoteHdr and NoteIndx rows and the deletion record are additions; the edited
    // item, its view and the project row (both stamped by the edit) are edits.
    const auto messages = FGateway.Messages();
    EXPECT_EQ(messages, std::vector<std::string>{std::string(UMultiDoc::kUpdatesObtained) +
                                                 "3 additions 3 edits 1 deletions."});
}

} // namespace
