/*
 * Checks the folder picker against a scripted gateway and file system: a blank value, or the exact
 * marker once trimmed, starts at the current folder, while any other value is passed on unchanged.
 * A cancelled pick returns the start folder, and a chosen folder is returned as chosen.
 */
#include "dialogs/SelectDirectory.h"

#include "ScriptedFolders.h"
#include "ScriptedGateway.h"
#include "Seam.h"

#include <gtest/gtest.h>

namespace
{

class SelectDirectoryTest : public ::testing::Test
{
protected:
    TScriptedGateway Gate;
    TScriptedFolders Folders;
    TSeamGuard<TGateway> GateGuard{&Gate, InstallGateway};
    TSeamGuard<TFileSystem> FoldersGuard{&Folders, InstallFileSystem};

    // The current folder that a blank value or the marker falls back to.
    void SetUp() override { Folders.Current = "/home/ann/work"; }
};

TEST_F(SelectDirectoryTest, StartFolderAndCancelledResult)
{
    struct TCase {
        const char* Value;
        const char* Start; // also the result, as the dialog is cancelled
    } cases[] = {
        {"", "/home/ann/work"},
        {"   ", "/home/ann/work"},
        {"<NONE>", "/home/ann/work"},
        {"  <NONE>\t ", "/home/ann/work"},
        {"<none>", "<none>"}, // only the exact marker stands for no folder
        {"/data/projects", "/data/projects"},
        {"/data/projects ", "/data/projects "}, // not trimmed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        Gate.Calls.clear();
        Gate.AnswerCancel();
        EXPECT_EQ(TSelectDirectory::Execute(c.Value), c.Start);
        ASSERT_EQ(Gate.Calls.size(), 1u);
        EXPECT_EQ(Gate.Calls[0].Kind, "Folder");
        EXPECT_EQ(Gate.Calls[0].FolderRequest.StartFolder, c.Start);
        // Every request allows a new folder to be made.
        EXPECT_TRUE(Gate.Calls[0].FolderRequest.AllowCreate);
    }
}

TEST_F(SelectDirectoryTest, ChosenFolderIsReturned)
{
    Gate.AnswerFiles({"/data/new folder"});
    EXPECT_EQ(TSelectDirectory::Execute("<NONE>"), "/data/new folder");
    Gate.AnswerFiles({"/data/other"});
    EXPECT_EQ(TSelectDirectory::Execute("/data/projects"), "/data/other");
}

} // namespace
