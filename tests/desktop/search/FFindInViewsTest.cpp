// The Search Views dialog through the dialog runner: which scopes it offers (no shown view, help
// mode, the private-build boxes), the settings it loads and writes back, the recent texts, the
// folder list of the Find in Files page, the mirrored boxes, the two Clear Options, and the
// searcher it fills.

#include "search/FFindInViews.h"

#include "widgets/DialogRunner.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "references/ItemLocations.h"
#include "search/Searcher.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Tests the Search Views dialog as RunSearchDialog runs it, with a handler that works the dialog
// and closes it. The fixture gives Plan the locations /data/b, /data/a and /data/c and gives Other
// /data/other, makes Plan current, and shows views through windows of a fake main window. On OK
// the dialog fills FSearcher, and it loads and writes FOptions, the settings held by the open
// documents. FLocationsShown counts the calls of the Locations callback. The tests cover which
// scopes are offered, what Cancel and OK keep, the recent texts, the folder list on the Find in
// Files page, the mirrored boxes, and both Clear buttons.
class SearchDialogTest : public ::testing::Test
{
protected:
    SearchDialogTest()
    {
        FPlan.ProjectManager().SetFileName(FOpen.Dir.File("Plan.QPK"));
        // Added out of order, so the sorted listing in the dialog can be told apart from the order
        // of entry.
        for (const char* folder : {"/data/b", "/data/a", "/data/c"})
            AddLocationRow(FPlan.ViewSet(), folder);
        AddLocationRow(FOther.ViewSet(), "/data/other");
        FOpen.Docs().CurrentDocument = &FPlan;
    }

    // A window shows the view.
    void Show(TView& view) { FMain.AddWindow().BaseView = &view; }

    // Runs the dialog; the handler works it and closes it.
    void Run(const std::function<void(TfmASearch&)>& handler, bool privateBuild = true)
    {
        // The guard routes every dialog with this object name to the handler while Run lasts; the
        // handler must close the dialog itself.
        TDialogHandlerGuard guard(TfmASearch::kObjectName,
                                  [&](QDialog& dialog) { handler(static_cast<TfmASearch&>(dialog)); });
        // The callback stands in for the Locations window and only counts calls.
        RunSearchDialog(FSearcher, FOpen.Docs(), privateBuild, [this] { ++FLocationsShown; });
    }

    // Folder texts in list order, either all of them or only the checked ones.
    static std::vector<std::string> Listed(const TfmASearch& dialog, bool checkedOnly)
    {
        std::vector<std::string> folders;
        for (int i = 0; i < dialog.cbLocations()->count(); ++i)
            if (!checkedOnly || dialog.cbLocations()->item(i)->checkState() == Qt::Checked)
                folders.push_back(dialog.cbLocations()->item(i)->text().toStdString());
        return folders;
    }

    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TFakeMainWindow FMain;
    TSeamGuard<TMainWindowPort> FMainGuard{&FMain, InstallMainWindow};
    TOpenProjects FOpen;
    TComDoc& FPlan = FOpen.NewProject();
    TComDoc& FOther = FOpen.NewProject();
    // Filled only when the dialog is accepted; Accepted() tells whether it was.
    TSearcher FSearcher{&FOpen.Docs()};
    TSearchOptions& FOptions = FOpen.Docs().SearchOptions;
    int FLocationsShown = 0;
};

TEST_F(SearchDialogTest, TheScopesOfferedFollowTheShownViewsHelpModeAndTheBuild)
{
    // Enabled and Checked follow the three radio buttons in order: current view, current project,
    // all views. The scope settings 0, 1 and 3 go with them.
    const struct {
        const char* Name;
        bool Shown;
        bool Manual; // the current project is the read-only manual
        bool PrivateBuild;
        int Scope; // the setting before
        const char* CurrentViewCaption;
        std::array<bool, 3> Enabled; // current view, current project, all views
        int Checked;                 // 0, 1, 2: the radio button checked
        bool StoredVisible;
        int ScopeAfter; // the setting after Cancel
    } cases[] = {
        {"no view shown", false, false, true, 1, "&Current View", {false, false, true}, 2, true, 3},
        {"a view shown", true, false, true, 1, "&Current View", {true, true, true}, 1, true, 1},
        {"the current view", true, false, true, 0, "&Current View", {true, true, true}, 0, true, 0},
        {"not a private build", true, false, false, 3, "&Current View", {true, true, true}, 2, false, 3},
        {"help mode", true, true, true, 3, "Help System", {true, false, false}, 0, false, 3},
        {"the manual not shown", false, true, true, 1, "&Current View", {false, false, true}, 2, true, 3},
    };
    // Without a shown view, the first two radios are disabled and All Views is checked, which
    // saves scope 3 even on Cancel. In help mode only the first radio is enabled, and no setting
    // changes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TComDoc* manual = nullptr;
        if (c.Manual) {
            // The read-only project becomes current for this case and is closed at its end.
            manual = &FOpen.NewProject();
            manual->ViewSet().ReadOnly = true;
            FOpen.Docs().CurrentDocument = manual;
        }
        if (c.Shown)
            Show(TOpenProjects::ViewOf(manual ? *manual : FPlan));
        FOptions.Scope = c.Scope;
        // Preset opposite to what help mode forces, so the forcing can be seen: notes on and
        // stored names off.
        FOptions.FindInNotes = false;
        FOptions.FindInFileNames = true;
        Run(
            [&](TfmASearch& dialog) {
                EXPECT_EQ(dialog.rbCurrentView()->text().toStdString(), c.CurrentViewCaption);
                EXPECT_EQ(dialog.rbCurrentView()->isEnabled(), c.Enabled[0]);
                EXPECT_EQ(dialog.rbCurrentProjectViews()->isEnabled(), c.Enabled[1]);
                EXPECT_EQ(dialog.rbAllViews()->isEnabled(), c.Enabled[2]);
                const QRadioButton* radios[] = {dialog.rbCurrentView(), dialog.rbCurrentProjectViews(),
                                                dialog.rbAllViews()};
                EXPECT_TRUE(radios[c.Checked]->isChecked());
                EXPECT_EQ(!dialog.cbFindInStoredFileNames()->isHidden(), c.StoredVisible);
                EXPECT_EQ(dialog.cbFindInNotes()->isChecked(), c.Manual && c.Shown);
                EXPECT_EQ(dialog.cbFindInStoredFileNames()->isChecked(), !(c.Manual && c.Shown));
                // Outside help mode, a box changed before Cancel still reaches the settings.
                dialog.cbWholeWord()->setChecked(true);
                dialog.bbCancel()->click();
            },
            c.PrivateBuild);
        EXPECT_FALSE(FSearcher.Accepted());
        EXPECT_EQ(FOptions.Scope, c.ScopeAfter);
        // Help mode changes no setting; otherwise Cancel keeps the options changed.
        EXPECT_EQ(FOptions.WholeWord, !(c.Manual && c.Shown));
        // Resets the shared settings and windows so the next case starts the same.
        FOptions.WholeWord = false;
        FMain.Windows.clear();
        FOpen.Docs().CurrentDocument = &FPlan;
        if (manual)
            FOpen.Docs().CloseDocument(manual);
    }
}

TEST_F(SearchDialogTest, OKFillsTheSearcherAndAnEmptyTextActsAsCancel)
{
    Show(TOpenProjects::ViewOf(FPlan));
    // Opens on the files page. /elsewhere is not a location of any project.
    FOptions.FindInFilesPage = true;
    FOptions.SelectedFolders = {"/data/c", "/data/a", "/elsewhere"};
    Run([](TfmASearch& dialog) {
        EXPECT_TRUE(dialog.FindInFilesPage());
        // No radio button was checked when the list was filled: every project's folders, sorted.
        EXPECT_EQ(Listed(dialog, false),
                  (std::vector<std::string>{"/data/a", "/data/b", "/data/c", "/data/other"}));
        // /elsewhere is dropped, and the checked folders follow the sorted list.
        EXPECT_EQ(Listed(dialog, true), (std::vector<std::string>{"/data/a", "/data/c"}));
        dialog.edTextToFind()->setEditText("needle");
        dialog.cbFileIncludeText()->setChecked(true);
        dialog.cbIncludeSubdirectories()->setChecked(true);
        dialog.edFileInclusions()->setText("*.md");
        dialog.edFileExclusions()->setText("x*");
        // The files page's own OK button.
        dialog.bbFilesApply()->click();
    });
    ASSERT_TRUE(FSearcher.Accepted());
    EXPECT_TRUE(FSearcher.FindInFiles);
    EXPECT_EQ(FSearcher.Directories, (std::vector<std::string>{"/data/a", "/data/c"}));
    EXPECT_EQ(FSearcher.Inclusions, "*.md");
    EXPECT_EQ(FSearcher.Exclusions, "x*");
    EXPECT_EQ(FSearcher.Scope, 1);
    // The one text goes to all three searchers.
    for (const std::string* text : {&FSearcher.NoteSearcher->SearchText, &FSearcher.DataSearcher->SearchText,
                                    &FSearcher.FileSearcher->SearchText})
        EXPECT_EQ(*text, "needle");
    // With the include-text box checked, the file search reads contents as well as names.
    EXPECT_FALSE(FSearcher.FileSearcher->NamesOnly);
    EXPECT_TRUE(FSearcher.FileSearcher->IncludeSubdirectories);
    // The selected folders are saved sorted, without /elsewhere.
    EXPECT_EQ(FOptions.SelectedFolders, (std::vector<std::string>{"/data/a", "/data/c"}));
    EXPECT_EQ(FOptions.RecentTexts, (std::vector<std::string>{"needle"}));

    // A second run with an empty text: OK leaves the searcher not accepted and saves the empty
    // text.
    TSearcher empty(&FOpen.Docs());
    TDialogHandlerGuard guard(TfmASearch::kObjectName, [](QDialog& shown) {
        auto& dialog = static_cast<TfmASearch&>(shown);
        dialog.edTextToFind()->setEditText("");
        dialog.bbFilesApply()->click();
    });
    RunSearchDialog(empty, FOpen.Docs(), true, {});
    EXPECT_FALSE(empty.Accepted());
    EXPECT_EQ(FOptions.TextToFind, "");
}

TEST_F(SearchDialogTest, TheNoteOptionsGoToTheNoteAndReferenceSearchers)
{
    Show(TOpenProjects::ViewOf(FPlan));
    Run([](TfmASearch& dialog) {
        dialog.rbAllViews()->setChecked(true);
        dialog.edTextToFind()->setEditText("plan");
        // A click rather than setChecked, so the box's mirror on the files page follows and
        // reaches the file searcher.
        dialog.cbCaseSensitive()->click();
        dialog.cbFindInNoteCaptions()->setChecked(false);
        dialog.cbFindInStoredWebAddresses()->setChecked(false);
        dialog.bbApply()->click();
    });
    ASSERT_TRUE(FSearcher.Accepted());
    EXPECT_FALSE(FSearcher.FindInFiles);
    // All Views saves and sends scope 3.
    EXPECT_EQ(FSearcher.Scope, 3);
    EXPECT_TRUE(FSearcher.NoteSearcher->CaseSensitive);
    EXPECT_TRUE(FSearcher.DataSearcher->CaseSensitive);
    EXPECT_TRUE(FSearcher.FileSearcher->CaseSensitive) << "the mirrored box";
    // Turning captions off reaches both the note searcher and the searcher itself. Stored web
    // addresses go off while stored file names stay on, and a names-only file search follows from
    // the include-text box being unchecked.
    EXPECT_FALSE(FSearcher.NoteSearcher->FindInCaptions);
    EXPECT_FALSE(FSearcher.FindInCaptions);
    EXPECT_TRUE(FSearcher.NoteSearcher->FindInTexts);
    EXPECT_FALSE(FSearcher.FindStoredWebAddresses);
    EXPECT_TRUE(FSearcher.FindStoredFileNames);
    EXPECT_TRUE(FSearcher.FileSearcher->NamesOnly);
    EXPECT_EQ(FOptions.Scope, 3);
    EXPECT_FALSE(FOptions.FindInNoteCaptions);
}

TEST_F(SearchDialogTest, RecentTextsKeepEachTextOnceNewestFirst)
{
    Show(TOpenProjects::ViewOf(FPlan));
    // Three accepted searches, with "alpha" repeated: it moves to the front instead of being
    // listed twice.
    for (const char* text : {"alpha", "beta", "alpha"})
        Run([text](TfmASearch& dialog) {
            dialog.edTextToFind()->setEditText(text);
            dialog.bbApply()->click();
        });
    EXPECT_EQ(FOptions.RecentTexts, (std::vector<std::string>{"alpha", "beta"}));
    Run([](TfmASearch& dialog) {
        // The next dialog opens with the newest text in the edit box and both texts in its list.
        EXPECT_EQ(dialog.edTextToFind()->currentText(), "alpha");
        ASSERT_EQ(dialog.edTextToFind()->count(), 2);
        EXPECT_EQ(dialog.edTextToFind()->itemText(0), "alpha");
        EXPECT_EQ(dialog.edTextToFind()->itemText(1), "beta");
        dialog.reject();
    });
}

TEST_F(SearchDialogTest, TheFolderListFollowsThePagesAndTheLocationsButton)
{
    Show(TOpenProjects::ViewOf(FPlan));
    // Opening on the notes page forgets the selected folders.
    FOptions.SelectedFolders = {"/data/b"};
    Run([](TfmASearch& dialog) { dialog.reject(); });
    EXPECT_TRUE(FOptions.SelectedFolders.empty());

    FOptions.SelectedFolders = {"/data/b"};
    FOptions.FindInFilesPage = true;
    Run([this](TfmASearch& dialog) {
        EXPECT_EQ(Listed(dialog, true), (std::vector<std::string>{"/data/b"}));
        // Back to notes and to files with the current project's scope: its folders only.
        dialog.cbLocations()->item(0)->setCheckState(Qt::Checked); // "/data/a"
        // Leaving the files page writes its checks back to the settings in list order.
        dialog.PageControl1()->setCurrentWidget(dialog.tsFindInNotes());
        EXPECT_EQ(FOptions.SelectedFolders, (std::vector<std::string>{"/data/a", "/data/b"}));
        // With the current project's scope, the refilled list holds only Plan's folders:
        // /data/other goes, and the checks on the remaining folders stay.
        dialog.rbCurrentProjectViews()->setChecked(true);
        dialog.PageControl1()->setCurrentWidget(dialog.tsFindInFiles());
        EXPECT_EQ(Listed(dialog, false), (std::vector<std::string>{"/data/a", "/data/b", "/data/c"}));
        EXPECT_EQ(Listed(dialog, true), (std::vector<std::string>{"/data/a", "/data/b"}));
        // Locations opens the database and refills the list; checks since the last page change go.
        AddLocationRow(FPlan.ViewSet(), "/data/0");
        // The list is still a, b, c, so item 2 is /data/c. Its check has come since the last page
        // change, so the refill below drops it, and the new /data/0 sorts first, unchecked.
        dialog.cbLocations()->item(2)->setCheckState(Qt::Checked);
        dialog.Button1()->click();
        EXPECT_EQ(FLocationsShown, 1);
        EXPECT_EQ(Listed(dialog, false),
                  (std::vector<std::string>{"/data/0", "/data/a", "/data/b", "/data/c"}));
        EXPECT_EQ(Listed(dialog, true), (std::vector<std::string>{"/data/a", "/data/b"}));
        dialog.reject();
    });
}

TEST_F(SearchDialogTest, MirroredBoxesAndBothClearOptions)
{
    Show(TOpenProjects::ViewOf(FPlan));
    FOptions.FindInFilesPage = true;
    FOptions.SelectedFolders = {"/data/a"};
    Run([this](TfmASearch& dialog) {
        const struct {
            QCheckBox* Clicked;
            QCheckBox* Mirror;
        } pairs[] = {{dialog.cbCaseSensitive(), dialog.cbFileCaseSensitive()},
                     {dialog.cbFileCaseSensitive(), dialog.cbCaseSensitive()},
                     {dialog.cbWholeWord(), dialog.cbFileWholeWordsOnly()},
                     {dialog.cbFileWholeWordsOnly(), dialog.cbWholeWord()}};
        // Each box is clicked twice; its mirror must follow both times, from either page.
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.Clicked->objectName().toStdString());
            pair.Clicked->click();
            EXPECT_EQ(pair.Mirror->isChecked(), pair.Clicked->isChecked());
            pair.Clicked->click();
            EXPECT_EQ(pair.Mirror->isChecked(), pair.Clicked->isChecked());
        }
        dialog.cbFileIncludeText()->setChecked(true);
        dialog.cbFileCaseSensitive()->setChecked(true);
        // Clearing the file options unchecks the files page's boxes and all the folder checks.
        dialog.bbClearFileOptions()->click();
        EXPECT_FALSE(dialog.cbFileIncludeText()->isChecked());
        EXPECT_FALSE(dialog.cbFileCaseSensitive()->isChecked());
        EXPECT_TRUE(Listed(dialog, true).empty());

        dialog.cbCaseSensitive()->setChecked(true);
        // Clearing the note options unchecks every notes-page box and writes the settings at once,
        // the files-page flag included.
        dialog.bbClear()->click();
        for (QCheckBox* box :
             {dialog.cbFindInNotes(), dialog.cbFindInNoteCaptions(), dialog.cbCaseSensitive(),
              dialog.cbWholeWord(), dialog.cbFindInStoredFileNames(), dialog.cbFindInStoredDirectoryNames(),
              dialog.cbFindInStoredWebAddresses()})
            EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        // The settings are cleared at once.
        EXPECT_FALSE(FOptions.FindInNotes);
        EXPECT_FALSE(FOptions.FindInFilesPage);
        EXPECT_FALSE(FOptions.FindInWebAddresses);
        dialog.reject();
    });
}

} // namespace
