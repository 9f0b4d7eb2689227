// The view set with a real project file: what a store does when the model cannot be written into
// the tables, and the operations manual that the build writes, loaded through the model.

#include "FakeWindows.h"
#include "FileStream.h"
#include "QZip.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "UExceptions.h"
#include "UMem.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{

std::string FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A user id port that fails while Fail is set.
class TSwitchableUserId : public TUserIdPort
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

// One project as the program holds it: tables, file manager and view set, the view set writing
// itself into the tables before every store.
class ViewSetStoreTest : public ::testing::Test
{
protected:
    ViewSetStoreTest()
    {
        DefineProjectTables(FTableSet);
        FTables.Configure("mem", "vm_", &FTableSet, FDir.File("work"), "vm2");
        std::filesystem::create_directories(FDir.File("work"));
        FDefn.Define(FDir.Path(), FDir.File("work"), FDir.Path(), "", "", "", QZip::kFilter,
                     QZip::kDefaultExt, QZip::ProjectMemberFiles(), false);
        FManager.SetTables(&FTables);
        FSet.Tables = &FTables;
        FSet.ProjectManager = &FManager;
        FManager.SetModelWriter([this](std::string& failure) { return FSet.WriteForStore(failure); });
    }

    TTempDir FDir;
    TSwitchableUserId FUser;
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TTableSet FTableSet{"td", nullptr};
    TMemClientSet FTables{nullptr, "Plan"};
    TProjectDefn FDefn;
    TProjectManager FManager{FDefn, nullptr, {}};
    TExceptionSet FLog;
    TViewSet FSet{nullptr, &FLog, nullptr};
};

TEST_F(ViewSetStoreTest, AFailedSaveStopsTheStoreAndKeepsTheFileAndTheChanges)
{
    ASSERT_TRUE(FManager.NewProject());
    TView* view = FSet.AddView();
    view->ShortId = view->LongId = "Tasks";
    view->Items.AddItemUnder(nullptr, "First");
    const std::string path = FDir.File("Plan.QPK");
    FManager.SetFileName(path);
    ASSERT_TRUE(FManager.StoreToCurrentPath());
    const std::string stored = FileBytes(path);
    ASSERT_FALSE(stored.empty());

    view->Items.Item(0)->SetCaption("Changed");
    FManager.SetModified(true);
    FUser.Fail = true;
    EXPECT_FALSE(FManager.SaveProject());
    EXPECT_EQ(FileBytes(path), stored) << "the previous project file stays as it was";
    EXPECT_TRUE(FManager.IsModified()) << "the changes are still to be saved";
    EXPECT_EQ(view->Items.Item(0)->TreeText, "Changed");
    const auto messages = FGateway.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(UProblemDomain::kSaveFailed, 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("user id unavailable"), std::string::npos);

    // Once the model can be written, the store goes through.
    FUser.Fail = false;
    EXPECT_TRUE(FManager.SaveProject());
    EXPECT_NE(FileBytes(path), stored);
    EXPECT_FALSE(FManager.IsModified());
}

// A new project's views carry their keys from the start, so that the windows opened before the
// first save find their views; the save keeps those keys.
TEST_F(ViewSetStoreTest, ANewProjectsViewsHaveTheirKeysBeforeTheFirstSave)
{
    FSet.ClearViewTemplates();
    FSet.AddViewTemplate("Tasks", "Tasks");
    FSet.AddViewTemplate("Notes", "Notes");
    ASSERT_TRUE(FManager.NewProject());
    ASSERT_TRUE(FSet.LoadFromClient());
    ASSERT_EQ(FSet.Views.size(), 2u);
    std::vector<std::string> keys;
    for (const auto& view : FSet.Views) {
        ASSERT_FALSE(view->ViewHdrSK3.empty());
        EXPECT_EQ(view->Parameters.ViewHdrSK3, view->ViewHdrSK3);
        EXPECT_EQ(view->Parameters.ProjHdrSK1, FSet.ProjHdrSK1);
        EXPECT_FALSE(FSet.ProjHdrSK1.empty());
        ASSERT_EQ(view->Items.Count(), 1);
        EXPECT_EQ(view->Items.Item(0)->ViewHdrSK3, view->ViewHdrSK3) << "the placeholder item";
        keys.push_back(view->ViewHdrSK3);
    }
    EXPECT_NE(keys[0], keys[1]);

    const std::string path = FDir.File("Plan.QPK");
    FManager.SetFileName(path);
    ASSERT_TRUE(FManager.StoreToCurrentPath());
    ASSERT_TRUE(FManager.OpenProjectFile(path));
    ASSERT_TRUE(FSet.LoadFromClient());
    ASSERT_EQ(FSet.Views.size(), 2u);
    EXPECT_EQ(FSet.Views[0]->ViewHdrSK3, keys[0]);
    EXPECT_EQ(FSet.Views[1]->ViewHdrSK3, keys[1]);
}

TEST_F(ViewSetStoreTest, AProjectWhoseLoadFailedIsNeverStored)
{
    ASSERT_TRUE(FManager.NewProject());
    const std::string path = FDir.File("Plan.QPK");
    FManager.SetFileName(path);
    ASSERT_TRUE(FSet.LoadFromClient());
    ASSERT_TRUE(FManager.StoreToCurrentPath());
    const std::string stored = FileBytes(path);

    FUser.Fail = true; // the reload after a merge breaks
    EXPECT_FALSE(FSet.LoadFromClient());
    FUser.Fail = false;
    FManager.SetModified(true);
    EXPECT_FALSE(FManager.SaveProject());
    EXPECT_EQ(FileBytes(path), stored);
    EXPECT_TRUE(FManager.IsModified());
    const auto messages = FGateway.Messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), UProblemDomain::kStoreRefused);
}

// The operations manual that the build writes beside the program opens as a project and loads
// into one view of read-only items, each with a note.
TEST_F(ViewSetStoreTest, TheBuiltManualLoadsThroughTheModel)
{
    const std::string manual = std::string(TALLOWIN_TEST_BINARY_DIR) + "/../Tallowin.DLL";
    ASSERT_TRUE(std::filesystem::exists(manual)) << manual;
    ASSERT_TRUE(FManager.OpenProjectFile(manual));
    ASSERT_TRUE(FSet.LoadFromClient());
    EXPECT_EQ(FLog.Count(), 0);
    EXPECT_TRUE(FGateway.Messages().empty());

    ASSERT_EQ(FSet.ViewCount(), 1);
    const TView& view = *FSet.GetView(0);
    EXPECT_EQ(view.LongId, "Tallowin Operations Manual");
    EXPECT_TRUE(view.AutoOpen);
    ASSERT_GE(view.Items.Count(), 10);
    EXPECT_GE(view.Roots.size(), 9u);
    EXPECT_EQ(FSet.ProjHdrSK6, "WRITER");
    EXPECT_EQ(FTables.ClientByName("memProjView")->Table().FieldByName("ProjHdrSK6")->AsString(), "TALLOWIN");
    bool nested = false;
    for (int i = 0; i < view.Items.Count(); ++i) {
        TSubdoc& item = *view.Items.Item(i);
        SCOPED_TRACE(item.TreeText);
        EXPECT_FALSE(item.TreeText.empty());
        EXPECT_EQ(item.Descriptor, item.TreeText);
        EXPECT_TRUE(item.ReadOnly);
        nested = nested || item.TreeLevel > 0;
        TNoteCheckOut note(item);
        EXPECT_NE(note.Text().PlainText().toStdString().find(item.TreeText), std::string::npos);
    }
    EXPECT_TRUE(nested) << "the manual's topics have sub-topics";
}

} // namespace
