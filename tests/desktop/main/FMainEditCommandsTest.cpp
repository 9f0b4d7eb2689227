// The main window's commands on view windows and child windows, over real projects with view
// windows made by a factory of fake windows: the editor-bar modes, the print commands and the
// print button, the options commands, headers and footers, the window arrangements.

#include "main/FMain.h"

#include "DateTime.h"
#include "widgets/DialogRunner.h"
#include "FakeWindows.h"
#include "MainWindowFixture.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempDir.h"
#include "ULocations.h"
#include "UProjectSchema.h"
#include "USystemParameters.h"
#include "UTableSet.h"
#include "UtlIniList.h"
#include "WPRichText.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>

namespace
{

// The fake view window sits on a QWidget so that the main window can put it in a child window of
// its client area. The TFakeViewWindow side holds what the tests read back: the creation
// parameters, the tree, the base view, the bars shown and the list of calls the commands made on
// the window.
class TTestViewWindow : public QWidget, public TFakeViewWindow
{
};

// Each test gets a main window with real projects whose view windows come from the fake factory,
// so a command's effect on a window can be read from the fake.
class MainEditCommandsTest : public TMainWindowFixture
{
protected:
    MainEditCommandsTest()
    {
        // The main window starts hidden; the tests that click buttons or arrange windows resize
        // and show it themselves.
        OpenMainWindow({.Show = false});
        // The factory puts only the items without a parent into the fake's tree. It then selects
        // the first child of the root, so the commands that act on the selected item always have
        // one. BaseView is looked up by the creation key made from the project and view keys in
        // the parameters, so it is the view the window was opened for.
        FMain->SetViewWindowFactory([this](const std::vector<TSubdoc*>& items, const TCreationParameters& p) {
            auto* window = new TTestViewWindow;
            window->Params = p;
            for (TSubdoc* item : items)
                if (!item->Parent)
                    window->Tree.Insert(0, -1, item->TreeText, item->Handle());
            window->Tree.Select(window->Tree.Child(0, 0));
            window->BaseView = FDocs->FindViewByCreationKey(p.ProjHdrSK1 + p.ViewHdrSK3);
            return window;
        });
    }

    // Builds a project with one view per name, and gives each view one top-level item named after
    // it. For example, {"Tasks"} gives a view Tasks holding "Tasks item", and that name shows in
    // the audit subtitle "Tasks - Tasks item".
    TComDoc* AddProject(const std::string& title, const std::vector<std::string>& views)
    {
        TComDoc* doc = NewProject(title);
        for (const std::string& name : views) {
            TView* view = AddView(*doc, name);
            view->Parameters.LoadFromView(*view);
            view->Items.AddItemUnder(nullptr, name + " item");
        }
        return doc;
    }

    // A window of the project's view, active, with the command states refreshed.
    TTestViewWindow& OpenWindow(TComDoc& doc, int view = 0)
    {
        // The Views menu is rebuilt first because the view's command is found by its MenuItemName.
        // Triggering that command opens the window through the fake factory, which is why the cast
        // of the current child window's widget holds. The refresh afterwards sets the enabled and
        // checked states that the tests read next.
        FMain->BuildViewsMenu();
        FMain->Action(doc.ViewSet().GetView(view)->MenuItemName())->trigger();
        FMain->UpdateMenuItems();
        return *static_cast<TTestViewWindow*>(FMain->ClientArea()->currentSubWindow()->widget());
    }

    QToolButton* ToolButton(const char* name)
    {
        // qobject_cast gives null when the speed panel has no widget for the action or the widget
        // is not a tool button; callers assert on that.
        return qobject_cast<QToolButton*>(FMain->SpeedPanel()->widgetForAction(FMain->Action(name)));
    }
};

// The cases run in order on one window, so each command starts from the switches the case before
// it left; miNone, for example, clears all six that miDataEntry set. In every row the button down
// after the refresh follows the sixth switch alone. It is set only in the Data Entry rows, and
// only those rows show sbDataEntry down. The menu command and its button give the same switches.
TEST_F(MainEditCommandsTest, EditorBarModesSetTheSwitchesAndTheNextRefreshShowsTheirButton)
{
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    TTestViewWindow& window = OpenWindow(*plan);
    using B = std::array<bool, 6>;
    const struct {
        const char* Command;
        B Switches;
        const char* Down; // the editor-bar button down after the next refresh
    } cases[] = {
        {"miDataEntry", {1, 1, 0, 0, 1, 1}, "sbDataEntry"},
        {"miNone", {0, 0, 0, 0, 0, 0}, "sbBasicEntry"},
        {"sbDataEntry", {1, 1, 0, 0, 1, 1}, "sbDataEntry"},
        {"miBasic", {0, 0, 0, 0, 1, 0}, "sbBasicEntry"},
        {"sbCellNaming", {1, 0, 1, 1, 0, 0}, "sbBasicEntry"}, // switch 6 is clear: "Edit Text"
        {"miCellNaming", {1, 0, 1, 1, 0, 0}, "sbBasicEntry"},
        {"sbBasicEntry", {0, 0, 0, 0, 1, 0}, "sbBasicEntry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        window.Calls.clear();
        FMain->Action(c.Command)->trigger();
        // Both the project's view set and the open window must hold the new switches; the first
        // check shows where they are stored, the second that the window was told.
        EXPECT_EQ(plan->ViewSet().EditorBars, c.Switches);
        EXPECT_EQ(window.Bars, c.Switches) << "the window shows its bars for the new switches";
        EXPECT_FALSE(window.BarsIsolated);
        // The checked states are read only after the refresh returns true, because the command
        // itself does not move the buttons.
        ASSERT_TRUE(FMain->UpdateMenuItems());
        EXPECT_TRUE(FMain->Action(c.Down)->isChecked());
        // Exactly one of the three editor-bar buttons is down: the expected one is checked and the
        // other two are cleared.
        for (const char* other : {"sbBasicEntry", "sbDataEntry", "sbCellNaming"})
            if (std::string(other) != c.Down) {
                EXPECT_FALSE(FMain->Action(other)->isChecked()) << other;
            }
    }
}

// Which audit ran, and on what.
struct TAuditSpy {
    // Holds one entry per hook call, in call order. The trailing 1 or 0 records whether a non-zero
    // node handle was passed, so "AuditItem 1" means the item audit ran on a selected node.
    std::vector<std::string> Calls;
    // Replaces the three audit hooks of the main window. The lambdas capture the spy by pointer,
    // so the spy must stay alive while commands run.
    void Install(TfmMain& main)
    {
        main.Hooks.AuditItem = [this](TViewWindowPort&, TNodeHandle node) {
            Calls.push_back("AuditItem " + std::to_string(node != 0));
        };
        main.Hooks.AuditSubTree = [this](TViewWindowPort&, TNodeHandle node) {
            Calls.push_back("AuditSubTree " + std::to_string(node != 0));
        };
        main.Hooks.AuditCurrentView = [this](TViewWindowPort&) { Calls.push_back("AuditCurrentView"); };
    }
};

// The print button's modifiers decide the audit. No modifier gives the subtree, Shift alone the
// current view, and Control alone the item. Shift with Control, Alt, or Shift with Alt fall back
// to the subtree, and the mouse button plays no part.
TEST_F(MainEditCommandsTest, ThePrintButtonChoosesTheAuditByTheModifierKeys)
{
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    OpenWindow(*plan);
    // The window is sized and shown, and events are processed, so that the toolbar is laid out and
    // a real mouse click can reach an enabled button.
    FMain->resize(1200, 700);
    FMain->show();
    QApplication::processEvents();
    TAuditSpy spy;
    spy.Install(*FMain);
    QToolButton* button = ToolButton("sbAudit");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    const struct {
        Qt::MouseButton Button;
        Qt::KeyboardModifiers Keys;
        const char* Audit;
    } cases[] = {
        {Qt::LeftButton, Qt::NoModifier, "AuditSubTree 1"},
        {Qt::LeftButton, Qt::ShiftModifier, "AuditCurrentView"},
        {Qt::LeftButton, Qt::ControlModifier, "AuditItem 1"},
        {Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, "AuditSubTree 1"},
        {Qt::LeftButton, Qt::AltModifier, "AuditSubTree 1"},
        {Qt::LeftButton, Qt::ShiftModifier | Qt::AltModifier, "AuditSubTree 1"},
        {Qt::RightButton, Qt::ShiftModifier, "AuditCurrentView"}, // any mouse button
        {Qt::RightButton, Qt::ControlModifier, "AuditItem 1"},
        {Qt::MiddleButton, Qt::NoModifier, "AuditSubTree 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Audit) + " by button " + std::to_string(c.Button) + " keys " +
                     std::to_string(c.Keys.toInt()));
        spy.Calls.clear();
        // The click carries the modifiers with it, so each case tests how the release handler maps
        // keys to an audit, not what keys happen to be held.
        QTest::mouseClick(button, c.Button, c.Keys);
        EXPECT_EQ(spy.Calls, std::vector<std::string>{c.Audit});
    }

    // The menu's commands and the "Print Item" button run one audit each.
    const struct {
        const char* Command;
        const char* Audit;
    } commands[] = {{"miPrintItem", "AuditItem 1"},
                    {"bbPrint", "AuditItem 1"},
                    {"miPrintItemTree", "AuditSubTree 1"},
                    {"miPrintAllItemsInView", "AuditCurrentView"}};
    // Each command must record exactly one audit; "Print Item" on the menu and bbPrint both audit
    // the selected item.
    for (const auto& c : commands) {
        SCOPED_TRACE(c.Command);
        spy.Calls.clear();
        FMain->Action(c.Command)->trigger();
        EXPECT_EQ(spy.Calls, std::vector<std::string>{c.Audit});
    }
}

// With a project open but no view window, neither the menu command nor the button's release
// handler (called directly, with Shift) reaches an audit hook.
TEST_F(MainEditCommandsTest, PrintingWithoutAViewWindowRunsNoAuditAndAFailedItemIsLogged)
{
    AddProject("Plan", {"Tasks"});
    TAuditSpy spy;
    spy.Install(*FMain);
    FMain->Action("miPrintItem")->trigger();
    FMain->sbAuditMouseUp(Qt::ShiftModifier);
    EXPECT_TRUE(spy.Calls.empty());

    // The project added above is the only one, so FirstDocument returns it.
    TComDoc* plan = FDocs->FirstDocument();
    TTestViewWindow& window = OpenWindow(*plan);
    // The throwing hook replaces the spy's. The exception must not leave the command; it is caught
    // and logged once, under the unit, procedure, message and category checked below.
    FMain->Hooks.AuditItem = [](TViewWindowPort&, TNodeHandle) { throw Exception("printer on fire"); };
    window.Calls.clear();
    FMain->Action("miPrintItem")->trigger();
    ASSERT_EQ(FLog.Count(), 1);
    EXPECT_EQ(FLog.Items(0)->Unit, "FMain");
    EXPECT_EQ(FLog.Items(0)->Procedure, "EditItemClick");
    EXPECT_EQ(FLog.Items(0)->Message, "printer on fire");
    EXPECT_EQ(FLog.Items(0)->Category, ecSystem);
}

// The note editor as the person uses it in the print commands: the second item's words edited,
// the change kept.
class TAuditEditor : public TNoteEditorPort
{
public:
    // Records "title|subtitle|item count" for each call. The editor replaces the first six
    // characters at the found "second words", so "second words" becomes "edited words". Where the
    // text is absent, as in the first item's note, the document is left as it was. Either way it
    // returns true, so the caller treats the edit as accepted.
    bool ShowModal(TWPRichText& document, const std::string& title, const std::string& subtitle,
                   const std::vector<TSubdoc*>& items) override
    {
        Calls.push_back(title + "|" + subtitle + "|" + std::to_string(items.size()));
        const int at = document.Find("second words", 0, false);
        if (at >= 0) {
            document.SetSelection(at, 6);
            document.DeleteSelection();
            document.InsertText("edited");
        }
        return true;
    }
    // One entry per ShowModal call, so a command that opened the editor twice would show here.
    std::vector<std::string> Calls;
};

TEST_F(MainEditCommandsTest, ThePrintCommandsAuditTheWindowsViewAndKeepTheEdits)
{
    // The first item is the "Tasks item" that AddProject made. Each note is saved before the
    // modified flag is cleared, so the later IsModified check sees only what the print command
    // did.
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    TView* view = plan->ViewSet().GetView(0);
    TSubdoc* first = view->Items.Item(0);
    TSubdoc* second = view->Items.AddItemUnder(nullptr, "Second");
    TWPRichText note;
    note.LoadFromPlainText("first words");
    first->SaveWpBuffer(note);
    note.LoadFromPlainText("second words");
    second->SaveWpBuffer(note);
    plan->ProjectManager().SetModified(false);
    OpenWindow(*plan);
    TAuditEditor editor;
    // The guard installs this editor through InstallNoteEditor while it is in scope, so the print
    // commands open it in place of a real dialog.
    TSeamGuard<TNoteEditorPort> editorGuard(&editor, InstallNoteEditor);

    FMain->Action("miPrintItem")->trigger();
    // Printing one item passes only the selected item, with the subtitle "view - item". The
    // project counts as modified even though the editor changed nothing in the first note, because
    // the editor accepted.
    EXPECT_EQ(editor.Calls, std::vector<std::string>{"Audit:|Tasks - Tasks item|1"});
    EXPECT_TRUE(plan->ProjectManager().IsModified());

    // Printing the whole view passes both items under the view name. The edit of the second note
    // is read back through a note check-out to show it was saved into the item.
    FMain->Action("miPrintAllItemsInView")->trigger();
    EXPECT_EQ(editor.Calls.back(), "Audit:|Tasks|2");
    TNoteCheckOut back(*second);
    EXPECT_EQ(back.Text().PlainText().toStdString(), "edited words");
    EXPECT_TRUE(FGateway.Messages().empty());
    EXPECT_EQ(FLog.Count(), 0);
}

// With no view window open, sbOptions goes to the application options. It skips the
// project-options callback, and it asks nothing.
TEST_F(MainEditCommandsTest, ProjectOptionsWithoutViewWindowsShowTheApplicationOptions)
{
    AddProject("Plan", {"Tasks"});
    std::vector<std::string> dialogs;
    FMain->Hooks.EditStartupOptions = [&] { dialogs.push_back("application"); };
    FMain->SetProjectOptions([&](TViewSet&, bool tools) { dialogs.push_back(tools ? "tools" : "project"); });

    FMain->Action("sbOptions")->trigger();
    EXPECT_EQ(dialogs, std::vector<std::string>{"application"});
    EXPECT_TRUE(FGateway.Calls.empty()) << "nothing to close, nothing asked";
}

// The question is shown once per command, with Yes, No and Cancel. Only Yes goes on to the project
// dialog, which gets the selected view set and a flag telling the tools dialog apart.
TEST_F(MainEditCommandsTest, ProjectOptionsAskToCloseTheViewsFirst)
{
    const std::string question =
        "All open views must be closed to modify any project options.\r\nDo you wish to continue?";
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    std::vector<std::string> dialogs;
    FMain->Hooks.EditStartupOptions = [&] { dialogs.push_back("application"); };
    FMain->SetProjectOptions([&](TViewSet& set, bool tools) {
        EXPECT_EQ(&set, &plan->ViewSet());
        dialogs.push_back(tools ? "tools" : "project");
    });
    const struct {
        const char* Command;
        bool WithWindow;
        TModalResult Answer;
        std::vector<std::string> Dialogs;
    } cases[] = {
        {"sbOptions", true, mrNo, {}},
        {"sbOptions", true, mrCancel, {}},
        {"sbOptions", true, mrYes, {"project"}},
        {"miProjectOptions", true, mrYes, {"project"}},
        {"miCustomizeTools", false, mrYes, {"tools"}}, // the menu asks even without windows
        {"miCustomizeTools", false, mrNo, {}},
        {"miCustomizeTools", true, mrYes, {"tools"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Command) + (c.WithWindow ? " with a window" : "") + " answer " +
                     std::to_string(c.Answer));
        if (c.WithWindow)
            OpenWindow(*plan);
        // The project's view set is selected before each command, because the options dialog is
        // handed the selected view set; the callback checks it is the plan's.
        FDocs->SelectViewSet(&plan->ViewSet());
        dialogs.clear();
        FGateway.Calls.clear();
        // The scripted gateway gives this answer to the next question, in place of a person.
        FGateway.Answer(c.Answer);
        FMain->Action(c.Command)->trigger();
        // Events are processed so that any child windows being closed are gone before the window
        // list is checked.
        QApplication::processEvents();
        ASSERT_EQ(FGateway.Calls.size(), 1u);
        EXPECT_EQ(FGateway.Calls[0].Text, question);
        EXPECT_EQ(FGateway.Calls[0].Buttons, mbYesNoCancel);
        EXPECT_EQ(dialogs, c.Dialogs);
        // The windows are gone when the answer was Yes, or when none were open; No and Cancel
        // leave the open window in place.
        EXPECT_EQ(FMain->ClientArea()->subWindowList().isEmpty(), c.Answer == mrYes || !c.WithWindow);
        // Every window is closed between cases, so each case starts with only the window it opens
        // itself.
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

TEST_F(MainEditCommandsTest, ProjectOptionsWithoutTheirDialogKeepTheViewsOpen)
{
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    // The Customize Project entry is searched for by its text in the first submenu of the Views
    // menu. A null result fails the assert below rather than the trigger.
    const auto customizeProject = [this]() -> QAction* {
        for (QAction* entry : FMain->ViewsMenu()->actions().value(0)->menu()->actions())
            if (entry->text() == FMain::kCustomizeProject)
                return entry;
        return nullptr;
    };
    for (const char* command : {"sbOptions", "miProjectOptions", "miCustomizeTools", "Customize Project"}) {
        SCOPED_TRACE(command);
        OpenWindow(*plan);
        FGateway.Calls.clear();
        // Yes is scripted, so a question, had one been asked, would have closed the window. The
        // empty call list and the one remaining window show that no question was asked.
        FGateway.Answer(mrYes);
        QAction* action =
            std::string(command) == "Customize Project" ? customizeProject() : FMain->Action(command);
        ASSERT_NE(action, nullptr);
        action->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(FGateway.Calls.empty()) << "nothing to ask for";
        EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 1) << "the view window stays open";
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        FGateway.Calls.clear();
    }
}

TEST_F(MainEditCommandsTest, HeadersAndFootersMakeTheProjectsFormatsProgramWide)
{
    // FormatSettings is shared by the whole program, so it is saved here and restored at the end
    // for the tests that follow.
    const TFormatSettings saved = FormatSettings();
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    OpenWindow(*plan);
    TViewSet& set = plan->ViewSet();
    std::string seenDate, seenTitle;
    // The hook checks that the header passed is the view set's own header text. It records the
    // date format in force while it runs, and it sets page mode 2 so that the test can see the
    // value kept.
    FMain->Hooks.EditHeadersFooters = [&](TWPRichText& header, TWPRichText&, const std::string& title,
                                          int& pageMode) {
        EXPECT_EQ(&header, set.HeaderText.get());
        seenDate = FormatSettings().ShortDateFormat;
        seenTitle = title;
        pageMode = 2;
    };
    // With no defaults, or with a value of only blanks, the formats are DD-MMM-YY and hh:nn;
    // explicit values are used as given. The long date format follows the short one, and the
    // formats in force are written back into the project's defaults.
    const struct {
        TStringLines Defaults;
        const char* Date;
        const char* Time;
    } cases[] = {
        {{}, "DD-MMM-YY", "hh:nn"},
        {{"ShortDateFormat=  "}, "DD-MMM-YY", "hh:nn"},
        {{"ShortDateFormat=dd.mm.yyyy", "ShortTimeFormat=hh:nn:ss"}, "dd.mm.yyyy", "hh:nn:ss"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Date);
        set.Defaults = c.Defaults;
        set.PageMode = 0;
        plan->ProjectManager().SetModified(false);
        // The program's format is set to something else first, so that a match afterwards can only
        // come from the command.
        FormatSettings().ShortDateFormat = "yyyy-mm-dd";
        FMain->Action("miHeadersFooters")->trigger();
        EXPECT_EQ(seenDate, c.Date) << "the editor runs with the project's formats";
        EXPECT_EQ(seenTitle, plan->ProjectManager().GetTitle());
        EXPECT_EQ(FormatSettings().ShortDateFormat, c.Date) << "and they stay so afterwards";
        EXPECT_EQ(FormatSettings().LongDateFormat, c.Date);
        EXPECT_EQ(FormatSettings().ShortTimeFormat, c.Time);
        EXPECT_EQ(set.PageMode, 2);
        EXPECT_EQ(UtlIniList::ValueOf(set.Defaults, "ShortDateFormat"), c.Date);
        EXPECT_EQ(UtlIniList::ValueOf(set.Defaults, "ShortTimeFormat"), c.Time);
        EXPECT_TRUE(plan->ProjectManager().IsModified());
        // The command brackets its work in an update of the documents, and that update must have
        // ended when it returns.
        EXPECT_FALSE(FDocs->IsUpdating());
    }
    FormatSettings() = saved;
}

TEST_F(MainEditCommandsTest, PageAndFontDefaultsWithoutTheirDialogsLeaveTheProjectUnchanged)
{
    const TFormatSettings saved = FormatSettings();
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    OpenWindow(*plan);
    TViewSet& set = plan->ViewSet();
    // With both hooks cleared, neither dialog can run.
    FMain->Hooks.EditFonts = nullptr;
    FMain->Hooks.EditHeadersFooters = nullptr;
    for (const char* command : {"miHeadersFooters", "miDefaultFontSelection"}) {
        SCOPED_TRACE(command);
        set.Defaults = {"Language=en"};
        set.PageMode = 1;
        plan->ProjectManager().SetModified(false);
        FormatSettings().ShortDateFormat = "yyyy-mm-dd";
        FMain->Action(command)->trigger();
        // No dialog means the defaults, the page mode and the modified flag all stay as set before
        // the command.
        EXPECT_FALSE(plan->ProjectManager().IsModified()) << "no dialog, no change to save";
        EXPECT_EQ(set.Defaults, TStringLines{"Language=en"});
        EXPECT_EQ(set.PageMode, 1);
        EXPECT_FALSE(FDocs->IsUpdating());
    }
    // The project's formats are the program's all the same.
    FormatSettings().ShortDateFormat = "yyyy-mm-dd";
    FMain->Action("miHeadersFooters")->trigger();
    // Although the project's defaults name no date format, the command still puts the default
    // DD-MMM-YY in force.
    EXPECT_EQ(FormatSettings().ShortDateFormat, "DD-MMM-YY");
    FormatSettings() = saved;
}

// Each command must call its hook exactly once. The report definitions and mappings hooks must run
// while the documents are being updated, and the update must have ended after every command.
TEST_F(MainEditCommandsTest, CommandsLeftToOtherPartsCallTheirEntryPointOnce)
{
    TComDoc* plan = AddProject("Plan", {"Tasks"});
    TTestViewWindow& window = OpenWindow(*plan);
    std::vector<std::string> calls;
    TMainCommandHooks& hooks = FMain->Hooks;
    hooks.StartSearch = [&](const TMainWindowLayout&) { calls.push_back("StartSearch"); };
    hooks.ShowReportDefinitions = [&] {
        EXPECT_TRUE(FDocs->IsUpdating());
        calls.push_back("ShowReportDefinitions");
    };
    hooks.EditMappings = [&] {
        EXPECT_TRUE(FDocs->IsUpdating());
        calls.push_back("EditMappings");
    };
    hooks.ShowAbout = [&] { calls.push_back("ShowAbout"); };
    hooks.ShowExceptionLog = [&] { calls.push_back("ShowExceptionLog"); };
    hooks.RenameItem = [&](TViewWindowPort& w) {
        // Renaming goes to the active view window, the one the fixture opened.
        EXPECT_EQ(&w, static_cast<TViewWindowPort*>(&window));
        calls.push_back("RenameItem");
    };
    hooks.MigrateReferences = [&](TViewSet&) { calls.push_back("MigrateReferences"); };
    // The kind number and whether an item was passed are recorded as they come; the reference
    // commands show which kind each one passes.
    hooks.ShowReferencesDatabase = [&](int kind, TSubdoc* item) {
        calls.push_back("ShowReferencesDatabase " + std::to_string(kind) + (item ? " item" : ""));
    };
    hooks.ShowCellValues = [&](const std::vector<TSubdoc*>& items, TSubdoc*&, const std::string& caption,
                               const std::string& title, const std::vector<std::string>&) {
        // For sbCellView this records one item, the caption "Tasks - All Items" and the project
        // title "Plan".
        calls.push_back("ShowCellValues " + std::to_string(items.size()) + " " + caption + " " + title);
    };
    // miNetwork, miEmailAddresses and miAllReferences each migrate the references first, then show
    // the database with no item. bbLibrary passes an item and migrates nothing.
    const struct {
        const char* Command;
        const char* Call;
    } cases[] = {
        {"miSearchViews", "StartSearch"},
        {"sbSearchViews", "StartSearch"},
        {"miReportDefinitions", "ShowReportDefinitions"},
        {"miStartupViewDefinition", "EditMappings"},
        {"miAbout", "ShowAbout"},
        {"miExceptionLog", "ShowExceptionLog"},
        {"sbItemProperties", "RenameItem"},
        {"miNetwork", "MigrateReferences|ShowReferencesDatabase 1"},
        {"miEmailAddresses", "MigrateReferences|ShowReferencesDatabase 4"},
        {"miAllReferences", "MigrateReferences|ShowReferencesDatabase 0"},
        {"bbLibrary", "ShowReferencesDatabase 0 item"},
        {"sbCellView", "ShowCellValues 1 Tasks - All Items Plan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        calls.clear();
        FMain->Action(c.Command)->trigger();
        // The calls are joined with "|" so that the order and the count are checked in one
        // comparison, for example "MigrateReferences|ShowReferencesDatabase 1".
        std::string joined;
        for (const std::string& call : calls)
            joined += (joined.empty() ? "" : "|") + call;
        EXPECT_EQ(joined, c.Call);
        EXPECT_FALSE(FDocs->IsUpdating());
    }
}

TEST_F(MainEditCommandsTest, TurboSearchOffersTheCurrentViewAndShowsTheItemFound)
{
    // Tasks ends with two top-level items, "Tasks item" and "Later", so a search offering that
    // view offers two items.
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes"});
    TView* tasks = plan->ViewSet().GetView(0);
    TView* notes = plan->ViewSet().GetView(1);
    TSubdoc* later = tasks->Items.AddItemUnder(nullptr, "Later");
    TTestViewWindow& window = OpenWindow(*plan, 0);
    std::vector<size_t> offered;
    TSubdoc* answer = nullptr;
    // The hook records how many items each search was offered and returns the answer the test set.
    FMain->Hooks.RunTurboSearch = [&](const std::vector<TSubdoc*>& items) {
        offered.push_back(items.size());
        return answer;
    };

    // The current view's items are offered, and an item among them is selected in its window.
    plan->ViewSet().MaximizeOnOpening = true;
    answer = later;
    FMain->Action("sbTurboSearch")->trigger();
    // Later is already in the open window, so no window opens and the fake's tree selects it.
    EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 1) << "an item of the current view";
    EXPECT_EQ(window.Tree.Data(window.Tree.Selected()), later->Handle());
    // A whole view of a project that does not open on its mappings offers no current view.
    plan->ViewSet().MaximizeOnOpening = false;
    answer = nullptr;
    FMain->Action("miTurboSearch")->trigger();
    // The first search was offered both Tasks items and the second none, which gives {2, 0}.
    EXPECT_EQ(offered, (std::vector<size_t>{2, 0}));

    // An item of another view opens that view's window, isolation off, the item selected.
    answer = notes->Roots[0];
    // Notes is made isolated on its root before the search, so the check below shows that opening
    // the found item turns isolation off.
    notes->Isolated = true;
    notes->IsolatedRoots = {notes->Roots[0]};
    FMain->Action("sbTurboSearch")->trigger();
    ASSERT_EQ(FMain->ClientArea()->subWindowList().size(), 2);
    auto* opened = static_cast<TTestViewWindow*>(FMain->ClientArea()->currentSubWindow()->widget());
    EXPECT_EQ(opened->BaseView, notes);
    EXPECT_EQ(opened->Tree.Data(opened->Tree.Selected()), answer->Handle());
    EXPECT_FALSE(notes->IsIsolated());
    // The view's window position is reset to the top-left corner before its window opens.
    EXPECT_EQ(notes->Parameters.Top, 0);
    EXPECT_EQ(notes->Parameters.Left, 0);

    // Nothing found: nothing changes.
    answer = nullptr;
    // A null answer leaves the two windows and their selections as they were.
    FMain->Action("sbTurboSearch")->trigger();
    EXPECT_EQ(FMain->ClientArea()->subWindowList().size(), 2);

    // Search Contents ends in the same search.
    offered.clear();
    FMain->Action("miSearchContents")->trigger();
    EXPECT_EQ(offered.size(), 1u);
}

TEST_F(MainEditCommandsTest, CommitChangesToAllViewsCommitsTheActiveWindowAndShowsEveryWindowAgain)
{
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes"});
    TTestViewWindow& first = OpenWindow(*plan, 0);
    TTestViewWindow& second = OpenWindow(*plan, 1);
    // The calls are cleared so that the counts below are those of sbRefreshView alone.
    first.Calls.clear();
    second.Calls.clear();
    FMain->Action("sbRefreshView")->trigger();
    // Counts how often a window was asked for one named call.
    auto has = [](const TTestViewWindow& window, const char* call) {
        return std::count(window.Calls.begin(), window.Calls.end(), call);
    };
    // Only the active window, the one opened last, refreshes its items, but every window shows its
    // selected item again.
    EXPECT_EQ(has(second, "RefreshSubdocs"), 1) << "the active window's note is committed";
    EXPECT_EQ(has(first, "RefreshSubdocs"), 0);
    EXPECT_EQ(has(first, "ShowSelectedItem"), 1);
    EXPECT_EQ(has(second, "ShowSelectedItem"), 1);
    EXPECT_FALSE(FGateway.Busy) << "the hourglass is gone";
    EXPECT_FALSE(FMain->ClientArea()->currentSubWindow()->isMaximized()) << "the window keeps its state";
}

TEST(WindowArrangementTest, TilesShareTheAreaSideBySideOrStacked)
{
    // The area is 1000 wide and 601 high. Three columns take 334, 333 and 333 (1000 / 3 = 333,
    // remainder 1 to the first), starting at left 10, 344 and 677. Two rows take 301 and 300, with
    // tops 20 and 321.
    const QRect area(10, 20, 1000, 601);
    EXPECT_TRUE(TileSideBySide(area, 0).empty());
    EXPECT_TRUE(TileStacked(area, 0).empty());
    EXPECT_EQ(TileSideBySide(area, 1), std::vector<QRect>{area});
    EXPECT_EQ(TileStacked(area, 1), std::vector<QRect>{area});
    EXPECT_EQ(TileSideBySide(area, 3), (std::vector<QRect>{QRect(10, 20, 334, 601), QRect(344, 20, 333, 601),
                                                           QRect(677, 20, 333, 601)}));
    EXPECT_EQ(TileStacked(area, 2),
              (std::vector<QRect>{QRect(10, 20, 1000, 301), QRect(10, 321, 1000, 300)}));

    // Whatever the count, the places cover the area exactly, in order, without overlapping.
    for (int count = 1; count <= 9; ++count) {
        SCOPED_TRACE(count);
        const auto across = TileSideBySide(area, count);
        const auto down = TileStacked(area, count);
        ASSERT_EQ(static_cast<int>(across.size()), count);
        ASSERT_EQ(static_cast<int>(down.size()), count);
        // The running left and top edges must meet each place in turn. The last edge must land one
        // past the area's right or bottom; for this area the right edge is 10 + 1000 - 1 = 1009,
        // so left ends at 1010.
        int left = area.left(), top = area.top();
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(across[i].left(), left);
            EXPECT_EQ(across[i].top(), area.top());
            EXPECT_EQ(across[i].height(), area.height());
            // Sizes may differ by at most one pixel, which is how a remainder gets spread out.
            EXPECT_LE(std::abs(across[i].width() - across[0].width()), 1);
            left += across[i].width();
            EXPECT_EQ(down[i].top(), top);
            EXPECT_EQ(down[i].left(), area.left());
            EXPECT_EQ(down[i].width(), area.width());
            EXPECT_LE(std::abs(down[i].height() - down[0].height()), 1);
            top += down[i].height();
        }
        EXPECT_EQ(left, area.right() + 1);
        EXPECT_EQ(top, area.bottom() + 1);
    }
}

TEST(WindowArrangementTest, IconsLineUpAlongTheBottomInRows)
{
    // Icons fill the bottom row from the left at y = 400 - 30 = 370. Three of width 160 take 480;
    // a fourth would reach 640 > 500, so it starts a new row above, at 340.
    const QRect area(0, 0, 500, 400);
    const QSize icon(160, 30);
    EXPECT_TRUE(LineUpIcons(area, {}).empty());
    EXPECT_EQ(LineUpIcons(area, {icon, icon, icon, icon}),
              (std::vector<QPoint>{QPoint(0, 370), QPoint(160, 370), QPoint(320, 370), QPoint(0, 340)}));
    // An icon wider than the area still gets a row of its own.
    EXPECT_EQ(LineUpIcons(area, {QSize(600, 30), icon}),
              (std::vector<QPoint>{QPoint(0, 370), QPoint(0, 340)}));
}

// The controls that other tests do not reach: each runs the command of its row.
TEST_F(MainEditCommandsTest, TheRemainingButtonsAndMenuItemsReachTheirCommands)
{
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes"});
    FMain->resize(1100, 760);
    FMain->show();
    TTestViewWindow& first = OpenWindow(*plan, 0);
    TTestViewWindow& second = OpenWindow(*plan, 1);
    // The second window, opened last and made active in each case, has the note editor as its
    // active control for the clipboard commands.
    second.Active = TActiveControl::NoteEditor;
    QMdiArea* area = FMain->ClientArea();
    std::vector<std::string> dialogs;
    FMain->Hooks.EditStartupOptions = [&] { dialogs.push_back("application options"); };
    FMain->Hooks.ShowReferencesDatabase = [&](int kind, TSubdoc*) {
        dialogs.push_back("references " + std::to_string(kind));
    };
    // What the active window was asked to do with the system clipboard.
    const auto clipboardCalls = [&second] {
        std::string calls;
        for (const std::string& call : second.Calls)
            if (call.find("Clipboard") != std::string::npos)
                calls += call;
        return calls;
    };
    // Takes the main window out of the maximised state the arrange commands leave. It then puts
    // both child windows at one place, so cascading must move them apart.
    const auto stackedAtOnePlace = [&] {
        FMain->showNormal();
        for (QMdiSubWindow* window : area->subWindowList())
            window->setGeometry(0, 0, 300, 200);
    };
    const auto cascaded = [&] {
        const auto windows = area->subWindowList();
        return windows.size() == 2 && windows[0]->pos() != windows[1]->pos() ? "cascaded" : "one place";
    };
    const struct {
        const char* Command;
        std::function<void()> Prepare;
        std::function<std::string()> Effect;
        std::string Expected;
    } cases[] = {
        {"sbCutItem", nullptr, clipboardCalls, "CutToClipboard"},
        {"sbCopyItem", nullptr, clipboardCalls, "CopyToClipboard"},
        {"sbPasteItem", nullptr, clipboardCalls, "PasteFromClipboard"},
        {"miCascade", stackedAtOnePlace, cascaded, "cascaded"},
        {"miArrangeViews", stackedAtOnePlace, [&] { return FMain->isMaximized() ? "arranged" : ""; },
         "arranged"},
        {"sbOrganizeViews", stackedAtOnePlace, [&] { return FMain->isMaximized() ? "arranged" : ""; },
         "arranged"},
        {"miApplicationOptions", nullptr, [&] { return dialogs.empty() ? "" : dialogs.back(); },
         "application options"},
        {"miInternet", nullptr, [&] { return dialogs.empty() ? "" : dialogs.back(); }, "references 2"},
        {"miStoredDocuments", nullptr, [&] { return dialogs.empty() ? "" : dialogs.back(); }, "references 3"},
        {"miScrubFormatting", nullptr,
         [&] { return FGateway.Messages().empty() ? "" : FGateway.Messages().back(); },
         "Scrub the formatting from this item?"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Command);
        if (c.Prepare)
            c.Prepare();
        // The last child window is made active before each case, and the states are refreshed,
        // because each command must be enabled before it is triggered.
        area->setActiveSubWindow(area->subWindowList().back());
        QApplication::processEvents();
        second.Calls.clear();
        dialogs.clear();
        FGateway.Calls.clear();
        FMain->UpdateMenuItems();
        ASSERT_TRUE(FMain->Action(c.Command)->isEnabled());
        FMain->Action(c.Command)->trigger();
        QApplication::processEvents();
        EXPECT_EQ(c.Effect(), c.Expected);
    }
    // The first window must not have been asked to use the clipboard at all.
    for (const char* call : {"CutToClipboard", "CopyToClipboard", "PasteFromClipboard"})
        EXPECT_EQ(std::count(first.Calls.begin(), first.Calls.end(), call), 0)
            << "the clipboard commands act on the active window only";
}

TEST_F(MainEditCommandsTest, TheWindowCommandsArrangeAndCloseTheChildWindows)
{
    TComDoc* plan = AddProject("Plan", {"Tasks", "Notes", "Later"});
    FMain->resize(1100, 760);
    FMain->show();
    OpenWindow(*plan, 0);
    OpenWindow(*plan, 1);
    OpenWindow(*plan, 2);
    QMdiArea* area = FMain->ClientArea();
    const auto windows = area->subWindowList();
    ASSERT_EQ(windows.size(), 3);
    // The third window is minimised before any arranging, so the tiling commands must leave it
    // out.
    windows[2]->showMinimized();
    QApplication::processEvents();

    // The expected places are computed over the client area's viewport, which is the area the
    // commands tile.
    const QRect client = area->viewport()->rect();
    FMain->Action("miTileHorizontally")->trigger();
    // Only the two windows that are not minimised share the area, so two places are expected, not
    // three.
    EXPECT_EQ(windows[0]->geometry(), TileSideBySide(client, 2)[0]) << "the minimised window is not tiled";
    EXPECT_EQ(windows[1]->geometry(), TileSideBySide(client, 2)[1]);
    EXPECT_TRUE(windows[2]->isMinimized());
    windows[0]->showMaximized();
    // Tiling must first bring a maximised window back to normal before it stacks the windows.
    FMain->Action("miTileVertically")->trigger();
    EXPECT_FALSE(windows[0]->isMaximized());
    EXPECT_EQ(windows[0]->geometry(), TileStacked(client, 2)[0]);
    EXPECT_EQ(windows[1]->geometry(), TileStacked(client, 2)[1]);

    FMain->Action("miLineUpIcons")->trigger();
    // The one minimised window goes to the first icon place.
    EXPECT_EQ(windows[2]->pos(), LineUpIcons(client, {windows[2]->size()})[0]);

    FMain->UpdateMenuItems();
    area->setActiveSubWindow(windows[1]);
    // Closing the view acts on the active window, the second one, made active just before.
    FMain->Action("sbCloseView")->trigger();
    QApplication::processEvents();
    EXPECT_EQ(area->subWindowList().size(), 2);
    EXPECT_FALSE(area->subWindowList().contains(windows[1])) << "the active window closed";
    FMain->Action("miCloseAllWindows")->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(area->subWindowList().isEmpty());
}

} // namespace
