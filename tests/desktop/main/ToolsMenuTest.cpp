// The main window's Tools menu as the tool set fills it, and the view windows that load their
// project's tools into it, hand the note to a tool and empty the menu when they close.

#include "main/ToolsMenu.h"

#include "CardWindowFixture.h"
#include "Process.h"
#include "TempFolder.h"
#include "widgets/DialogRunner.h"
#include "widgets/QtGateway.h"
#include "Screenshot.h"
#include "tools/UTools.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QMenu>
#include <QPointer>
#include <QTextCursor>

#include <filesystem>

namespace
{

// Records the starts instead of starting anything.
class TRecordingLauncher : public TProcessStarter
{
public:
    // Passes an empty folder on to StartDetachedIn, so both ways of starting land in the same
    // lists and Folders[i] always belongs to Starts[i].
    bool StartDetached(const std::vector<std::string>& arguments, std::string& error) override
    {
        return StartDetachedIn(arguments, "", error);
    }
    // Never fails and leaves the error text alone; each call appends exactly one entry to both
    // lists, so a start is recorded instead of run.
    bool StartDetachedIn(const std::vector<std::string>& arguments, const std::string& folder,
                         std::string&) override
    {
        Starts.push_back(arguments);
        Folders.push_back(folder);
        return true;
    }
    std::vector<std::vector<std::string>> Starts;
    std::vector<std::string> Folders;
};

// Flattens the menu into its entry texts, with "-" for each separator, so a whole layout can be
// compared in one assertion, for example two tools giving {"Same", "Same", "-", "Customize
// Tools"}.
std::vector<std::string> Entries(const QMenu& menu)
{
    std::vector<std::string> entries;
    for (QAction* action : menu.actions())
        entries.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return entries;
}

TEST(ToolsMenu, EachEntryRunsItsOwnToolAndTheCustomizeEntryOutlivesEveryRebuild)
{
    TTempDir dir;
    TPrivateTempFolder temp(dir.Path());
    TSeamGuard<TTempFolder> tempGuard(&temp, InstallTempFolder);
    TRecordingLauncher launcher;
    TSeamGuard<TProcessStarter> launcherGuard(&launcher, InstallProcessStarter);
    TScriptedGateway gateway;
    TSeamGuard<TGateway> gatewayGuard(&gateway, InstallGateway);

    QMenu menu;
    // The Customize action is a child of the menu, not of the tool set; the end of the test shows
    // that clearing and rebuilding the menu keep this same action and its connection.
    auto* customize = new QAction("Customize Tools", &menu);
    int customized = 0;
    QObject::connect(customize, &QAction::triggered, [&customized] { ++customized; });
    TToolsMenu port(&menu, customize);
    TToolSet set(&port, nullptr, nullptr, "", "");
    // Each tool takes keys with its index as suffix, and ToolCount gives how many indexes are
    // read. Both tools share the title "Same", so only their order in the menu tells them apart.
    set.ToolListText = {"ToolCount=2", "Title0=Same",    "Prog0=/bin/one",  "WorkingDir0=/tmp",
                        "Title1=Same", "Prog1=/bin/two", "WorkingDir1=/tmp"};
    set.LoadFromList();
    set.BuildMenu();
    ASSERT_EQ(Entries(menu), (std::vector<std::string>{"Same", "Same", "-", "Customize Tools"}));

    // The QPointer turns null once the action is deleted, so the test can tell an entry that was
    // freed from one that was only taken out of the menu.
    QPointer<QAction> second = menu.actions()[1];
    gateway.Answer(mrYes);
    // Triggering the second "Same" must start /bin/two, so each entry is tied to its own tool and
    // not looked up by title.
    second->trigger();
    ASSERT_EQ(launcher.Starts.size(), 1u);
    EXPECT_EQ(launcher.Starts[0], std::vector<std::string>{"/bin/two"});

    set.ClearMenu();
    EXPECT_TRUE(menu.actions().isEmpty());
    // The removed entries are deleted through posted DeferredDelete events, so those events are
    // flushed here before the QPointer is checked.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull()) << "a removed entry is freed";

    // A list without ToolCount loads no tool even though Title0 is present, and with no tools the
    // rebuilt menu holds only the Customize entry, with no separator before it.
    set.ToolListText = {"Title0=gone"};
    set.LoadFromList();
    set.BuildMenu();
    EXPECT_EQ(Entries(menu), std::vector<std::string>{"Customize Tools"});
    menu.actions()[0]->trigger();
    EXPECT_EQ(customized, 1);
}

// The confirmation of a project's tool whose command hides a line separator and a right-to-left
// override, as the Qt message box shows it: a picture under the build folder to look at. The box
// shows the characters written out, and Enter answers No.
TEST(ToolsMenu, ScreenshotOfTheConfirmationOfADisguisedCommand)
{
    TTempDir dir;
    TPrivateTempFolder temp(dir.Path());
    TSeamGuard<TTempFolder> tempGuard(&temp, InstallTempFolder);
    TRecordingLauncher launcher;
    TSeamGuard<TProcessStarter> launcherGuard(&launcher, InstallProcessStarter);
    TQtGateway qtGateway;
    TSeamGuard<TGateway> gatewayGuard(&qtGateway, InstallGateway);
    const std::string folder = std::string(TALLOWIN_TEST_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    // The scale factor goes into the file name, so runs under different QT_SCALE_FACTOR values
    // each keep their own picture; when the variable is unset it reads "1".
    const std::string scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toStdString();

    QString shown, defaultButton;
    // The handler gets the message box the gateway raises: it shows the box and pumps events so it
    // is painted before the grab, records the text and the default button, saves the picture and
    // presses Return to answer.
    TDialogHandlerGuard answer(TQtGateway::kMessageBoxName, [&](QDialog& dialog) {
        auto& box = static_cast<QMessageBox&>(dialog);
        box.show();
        QApplication::processEvents();
        shown = box.text();
        // A box without a default button records an empty name, so the mbNo check below fails
        // instead of dereferencing null.
        defaultButton = box.defaultButton() ? box.defaultButton()->objectName() : QString();
        EXPECT_TRUE(SavePicture(box, folder + "/tool-confirmation-x" + scale + ".png"));
        QTest::keyClick(&box, Qt::Key_Return);
    });
    // The set has no menu port here; Execute is called on the tool directly.
    TToolSet set(nullptr, nullptr, nullptr, "", "");
    set.Name = "Field Notes\u202E";
    TTool* tool = set.AddTool("Report");
    tool->Prog = "\"/usr/local/bin/\u202Efdp.sh\"";
    tool->WorkingDir = "/tmp";
    tool->Parameters = "\"--quiet\u2028Working folder:\u2028    /home/ann/Documents\"";
    // Execute returns false when the answer is No, and the launcher records no start.
    EXPECT_FALSE(tool->Execute({}, {}));
    EXPECT_TRUE(launcher.Starts.empty()) << "Enter answered No";
    EXPECT_EQ(defaultButton, "mbNo");
    // The override character inside the program path has to appear written out as <U+202E>, and
    // neither the override nor the line separator may reach the box as a raw character.
    EXPECT_TRUE(shown.contains("/usr/local/bin/<U+202E>fdp.sh")) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QChar(0x2028)));
    EXPECT_FALSE(shown.contains(QChar(0x202E)));
}

// A view window of a project with tools.
class ToolsWindowTest : public CardWindowTest
{
protected:
    ToolsWindowTest()
    {
        // The fixture's documents get this tool set, and the project's view set lists one tool
        // whose program line names $P.txt and whose parameters add -w.
        FDocs->ToolSet = &FTools;
        FDoc->ViewSet().ToolList = {"ToolCount=1", "Title0=Word Count", "Prog0=wc $P.txt", "WorkingDir0=/tmp",
                                    "Parameters0=-w"};
    }
    ~ToolsWindowTest() override
    {
        // All views are closed and their events handled while the tool set is still installed, so
        // they can empty the menu through it before ToolSet is reset to null.
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        FDocs->ToolSet = nullptr;
    }
    QMenu& ToolsMenu() { return *FMain->Action("miTools")->menu(); }

    // Members are built in declaration order: FTemp uses FDir from the base fixture, and FTools
    // comes after the seams, taking the main window's menu port, the log and a cleanup call to
    // CleanUpOpenViews.
    TPrivateTempFolder FTemp{FDir.Path()};
    TSeamGuard<TTempFolder> FTempGuard{&FTemp, InstallTempFolder};
    TRecordingLauncher FLauncher;
    TSeamGuard<TProcessStarter> FLauncherGuard{&FLauncher, InstallProcessStarter};
    TToolSet FTools{FMain->ToolsMenu(), &FLog, [this] { FMain->CleanUpOpenViews(); }, "", ""};
};

TEST_F(ToolsWindowTest, AnActivatedWindowOffersItsProjectsToolsWhichGetItsNoteAndClosingEmptiesTheMenu)
{
    TfmMDIChild& window = Open();
    // Activating the view's sub-window is what loads its project's tools into the menu;
    // processEvents lets the activation be handled before the menu is read.
    FMain->ClientArea()->setActiveSubWindow(FMain->SubWindowOf(&window));
    QApplication::processEvents();
    Select(window, FSecond);
    ASSERT_EQ(Entries(ToolsMenu()), (std::vector<std::string>{"Word Count", "-", "Customize Tools"}));

    FGateway.Answer(mrYes);
    ToolsMenu().actions()[0]->trigger();
    ASSERT_EQ(FLauncher.Starts.size(), 1u);
    // The $P.txt token becomes a file of that name in the temp folder, and the expected start
    // shows the program line split at the space with the path in place and the Parameters value
    // appended.
    const std::string pFile = FTemp.Path() + "/$P.txt";
    EXPECT_EQ(FLauncher.Starts[0], (std::vector<std::string>{"wc", pFile, "-w"}));
    EXPECT_EQ(FLauncher.Folders[0], "/tmp");
    EXPECT_EQ(ReadFileBytes(pFile), "The second note\n\nWaiting\n\n")
        << "the note's lines, its table's cells too";

    // A selection in the note is all the tool gets.
    QTextCursor selection = window.reNotes().textCursor();
    // Positions 4 to 10 of "The second note" cover the word "second", so the file then holds just
    // that word and a newline.
    selection.setPosition(4);
    selection.setPosition(10, QTextCursor::KeepAnchor);
    window.reNotes().setTextCursor(selection);
    FGateway.Answer(mrYes); // no approvals kept: asked each time
    ToolsMenu().actions()[0]->trigger();
    EXPECT_EQ(ReadFileBytes(pFile), "second\n");

    // Closing the only view must leave the Tools menu with no entries at all, not even the
    // Customize entry.
    window.CloseView();
    QApplication::processEvents();
    EXPECT_TRUE(ToolsMenu().actions().isEmpty());
}

} // namespace
