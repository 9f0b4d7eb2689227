// The launcher: the files it lists and what opening one asks of the shell.

#include "dialogs/FLauncher.h"

#include "widgets/DialogRunner.h"
#include "RecordingShell.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "Screenshot.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>

namespace
{

// Each test gets a temporary folder, plus a recording shell and a scripted gateway installed
// through seam guards, so opening a clip records the request and any message goes to the gateway.
class LauncherTest : public ::testing::Test
{
protected:
    // The folder is not created until AddFiles runs.
    std::string Videos() const { return FDir.File("Videos"); }

    void AddFiles(const std::vector<std::string>& names)
    {
        std::filesystem::create_directories(Videos());
        for (const std::string& name : names)
            ASSERT_TRUE(WriteFileBytes(Videos() + "/" + name, "clip"));
    }

    // Runs ShowLauncher with the handler working the window, which it must close itself.
    void Show(const std::function<void(TfmLauncher&)>& work)
    {
        // The handler does its work on the launcher and then closes it itself. ShowLauncher lists
        // the folder's files matching "*.avi" under the given title.
        TDialogHandlerGuard guard(TfmLauncher::kObjectName, [&work](QDialog& dialog) {
            auto& launcher = static_cast<TfmLauncher&>(dialog);
            work(launcher);
            EXPECT_TRUE(launcher.isVisible()) << "only Close ends the launcher";
            launcher.CloseButton()->click();
        });
        ShowLauncher("Video Clips", Videos(), "*.avi");
        EXPECT_TRUE(TakeUnansweredDialogs().isEmpty()) << "Close closed the launcher";
    }

    static QStringList Entries(const TfmLauncher& launcher)
    {
        QStringList entries;
        for (int i = 0; i < launcher.lbFiles()->count(); ++i)
            entries << launcher.lbFiles()->item(i)->text();
        return entries;
    }

    static void DoubleClickRow(TfmLauncher& launcher, int row)
    {
        QListWidget* list = launcher.lbFiles();
        // A single click selects the row first; then the double click at the row's centre opens
        // it.
        const QPoint at = list->visualItemRect(list->item(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    TTempDir FDir;
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
};

TEST_F(LauncherTest, ListsMatchingFilesWithoutExtensionAndSelectsTheFirst)
{
    // Basics.AVI matches despite its upper-case extension, while the text file and the file ending
    // in .avi.txt do not match.
    AddFiles({"Tour.avi", "Basics.AVI", "readme.txt", "Outline.avi.txt"});
    Show([](TfmLauncher& launcher) {
        EXPECT_EQ(launcher.windowTitle(), "Video Clips");
        EXPECT_EQ(Entries(launcher), (QStringList{"Basics", "Tour"}));
        EXPECT_EQ(launcher.lbFiles()->currentRow(), 0);
        EXPECT_TRUE(launcher.ViewButton()->isDefault());
    });
}

TEST_F(LauncherTest, TwoClipsDifferingInCaseEachOpenTheirOwnFile)
{
    AddFiles({"Intro.avi", "intro.AVI"});
    Show([this](TfmLauncher& launcher) {
        ASSERT_EQ(Entries(launcher), (QStringList{"Intro", "intro"}));
        // Row 1 is the lower-case entry. The double click opens its file, then View opens row 0's,
        // so each entry keeps its exact file name.
        DoubleClickRow(launcher, 1);
        launcher.lbFiles()->setCurrentRow(0);
        launcher.ViewButton()->click();
        ASSERT_EQ(FShell.Calls.size(), 2u);
        EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
        EXPECT_EQ(FShell.Calls[0].Target, Videos() + "/intro.AVI");
        EXPECT_EQ(FShell.Calls[1].Verb, "OPEN");
        EXPECT_EQ(FShell.Calls[1].Target, Videos() + "/Intro.avi");
    });
}

TEST_F(LauncherTest, NothingToOpenWithoutFilesOrWithoutASelection)
{
    const struct {
        const char* Name;
        std::vector<std::string> Files;
    } cases[] = {
        {"no folder", {}},
        {"no matching file", {"notes.txt"}},
        {"a clip, none selected", {"Tour.avi"}},
    };
    // The cases share one folder and run in order: the first finds no folder at all, the next adds
    // a text file, and the last adds a clip, which the handler unselects before View.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Files.empty())
            AddFiles(c.Files);
        Show([](TfmLauncher& launcher) {
            launcher.lbFiles()->clearSelection();
            launcher.ViewButton()->click();
        });
        EXPECT_TRUE(FShell.Calls.empty());
    }
}

TEST_F(LauncherTest, AClipWithoutAPlayerIsTold)
{
    AddFiles({"Tour.avi"});
    // The shell reports failure, so the launcher passes the shell's failure text to the gateway as
    // the one message.
    FShell.Succeed = false;
    Show([](TfmLauncher& launcher) { launcher.ViewButton()->click(); });
    ASSERT_EQ(FShell.Calls.size(), 1u);
    EXPECT_EQ(FGateway.Messages(), (std::vector<std::string>{FShell.FailureText}));
}

// A picture of the launcher, written under the build folder to be looked at by eye.
TEST_F(LauncherTest, ScreenshotOfTheLauncher)
{
    AddFiles({"Getting Started.avi", "Views and Items.avi", "Table Computations.avi"});
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // The picture is taken inside the handler, while the launcher is shown.
    Show([&folder](TfmLauncher& launcher) {
        QApplication::processEvents();
        EXPECT_TRUE(SavePicture(launcher, folder + "/launcher.png"));
    });
}

} // namespace
