// The view window's references over a real project: the lists under the note and the References
// page filled for the shown item, opening through the recording shell, removing, and the edits of
// the selected reference stored into the project.

#include "viewwindow/FMDIChild.h"

#include "main/FMain.h"
#include "FakeWindows.h"
#include "OpenProjects.h"
#include "viewwindow/OutlineView.h"
#include "RecordingShell.h"
#include "viewwindow/ReferencesPage.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "TempFolder.h"
#include "Variant.h"
#include "mtxMemTable.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace
{

// Fixture with a shown main window over one new project holding two items, "First" and "Second".
// It stores four reference rows: W1, L1 and E1 belong to items, and W2 belongs to none. The
// modified flag is cleared at the end of construction, so each test starts clean.
class ViewWindowReferencesTest : public ::testing::Test
{
protected:
    ViewWindowReferencesTest()
    {
        FMain = std::make_unique<TfmMain>();
        FMain->Attach(&FOpen.Docs());
        FPrevious = InstallMainWindow(FMain.get());
        FMain->resize(1000, 700);
        FMain->show();
        AddRow(rkWebAddress, "W1", "www.example.com", "Example");
        // W2 stays unreferenced so the edit test can check that saving leaves an unrelated row's
        // SK2 stamp alone.
        AddRow(rkWebAddress, "W2", "http://unused.example", "");
        AddRow(rkLocation, "L1", FOpen.Dir.Path(), "Work folder");
        AddRow(rkEmail, "E1", "ann@example.org", "Ann");
        FFirst.WebAddresses.Add("W1");
        FFirst.LocAddresses.Add("L1");
        FSecond.EmlAddresses.Add("E1");
        // AddRow marks the project, so this reset is what lets tests assert that merely showing
        // references changes nothing.
        FProject.ProjectManager().SetModified(false);
    }
    ~ViewWindowReferencesTest() override
    {
        // Sub-windows are closed and their events handled while the main window still exists,
        // before the previous main window is reinstalled and the documents detached.
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
        InstallMainWindow(FPrevious);
        FMain->Attach(nullptr);
        FMain.reset();
    }

    TmtxMemTable& Table(int kind)
    {
        // Each reference kind lives in its own table, found through the client name of that kind's
        // table description.
        return FProject.Tables().ClientByName(UDataStore::KindTable(kind).Client)->Table();
    }
    // The three key columns are derived from sk3: "W1" gives SK1 "1W1", SK2 "2W1" and SK3 "W1".
    // The edit test relies on the SK2 value "2W1" as a stamp.
    void AddRow(int kind, const std::string& sk3, const std::string& value, const std::string& descriptor)
    {
        const UDataStore::TKindTable columns = UDataStore::KindTable(kind);
        TmtxMemTable& table = Table(kind);
        table.Append();
        table.FieldByName(std::string(columns.KeyStem) + "1")->SetAsString("1" + sk3);
        table.FieldByName(std::string(columns.KeyStem) + "2")->SetAsString("2" + sk3);
        table.FieldByName(std::string(columns.KeyStem) + "3")->SetAsString(sk3);
        table.FieldByName("Descriptor")->SetAsString(descriptor);
        table.FieldByName(columns.ValueColumn)->SetAsString(value);
        table.Post();
    }
    // Rows are looked up by the third key column. A missing row yields "<no row>", so a comparison
    // fails with a readable value.
    std::string Column(int kind, const std::string& sk3, const std::string& column)
    {
        TmtxMemTable& table = Table(kind);
        table.SetIndexName(std::string(UDataStore::KindTable(kind).KeyStem) + "3");
        return table.FindKey({TVariant(sk3)}) ? table.FieldByName(column)->AsString() : "<no row>";
    }

    TfmMDIChild& Open()
    {
        // NewViewWindow is expected to return a port that is a TfmMDIChild, opened on FView.
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, FView);
        EXPECT_NE(port, nullptr);
        // Events are processed so the new window finishes filling its lists before tests inspect
        // it.
        QApplication::processEvents();
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    void Select(TfmMDIChild& window, TSubdoc& item)
    {
        // The tree node is found by the item's handle stored as node data, not by its caption.
        window.tvOutline().Select(UtlTV::FindNodeByData(window.tvOutline(), item.Handle()));
        QApplication::processEvents();
    }
    static std::vector<std::string> Lines(const QListWidget& list)
    {
        std::vector<std::string> lines;
        for (int row = 0; row < list.count(); ++row)
            lines.push_back(list.item(row)->text().toStdString());
        return lines;
    }
    static QTabWidget& ReferencePages(TfmMDIChild& window)
    {
        return *window.findChild<QTabWidget*>("pgctrlReferences");
    }

    TOpenProjects FOpen;
    TScriptedGateway FGateway;
    // Each guard pairs a fake with its install function, so the gateway, user id and shell calls
    // of the window reach these recorders.
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TRecordingShell FShell;
    TSeamGuard<TShell> FShellGuard{&FShell, InstallShell};
    // These references depend on FOpen and are initialized in declaration order after it. FMain is
    // created later, in the constructor body.
    TComDoc& FProject = FOpen.NewProject();
    TView& FView = TOpenProjects::ViewOf(FProject);
    TSubdoc& FFirst = TOpenProjects::AddItem(FProject, "First");
    TSubdoc& FSecond = TOpenProjects::AddItem(FProject, "Second");
    std::unique_ptr<TfmMain> FMain;
    TMainWindowPort* FPrevious = nullptr;
};

TEST_F(ViewWindowReferencesTest, TheListsUnderTheNoteShowTheItemsReferences)
{
    TfmMDIChild& window = Open();
    ASSERT_EQ(window.CurrentItem(), &FFirst);
    QTabWidget& pages = ReferencePages(window);
    EXPECT_FALSE(pages.isHidden());
    EXPECT_EQ(Lines(*window.ReferenceList(rkWebAddress)), std::vector<std::string>{"www.example.com"});
    EXPECT_EQ(Lines(*window.ReferenceList(rkLocation)), std::vector<std::string>{FOpen.Dir.Path()});
    EXPECT_TRUE(window.ReferenceList(rkEmail)->count() == 0);
    // Pages 0 to 3 are web, folder, document and e-mail. First holds only a web address and a
    // folder, so only the first two tabs show.
    EXPECT_TRUE(pages.isTabVisible(0));
    EXPECT_TRUE(pages.isTabVisible(1));
    EXPECT_FALSE(pages.isTabVisible(2));
    EXPECT_FALSE(pages.isTabVisible(3));
    EXPECT_FALSE(window.findChild<QWidget*>("pnlItemNotesBar")->isHidden());
    // The References page lists the web addresses (its first tab) and shows the first one's texts.
    TReferencesPage& page = window.ReferencesPage();
    EXPECT_EQ(Lines(*page.cbListing), std::vector<std::string>{"www.example.com"});
    EXPECT_EQ(page.edDescriptor->text().toStdString(), "Example");
    EXPECT_TRUE(page.bbOpen->isEnabled());
    EXPECT_FALSE(FProject.ProjectManager().IsModified()) << "showing references changes nothing";

    Select(window, FSecond);
    EXPECT_FALSE(pages.isHidden());
    EXPECT_TRUE(window.findChild<QWidget*>("pnlItemNotesBar")->isHidden()) << "e-mail addresses alone";
    // Second has only an e-mail address, so the note pages switch to tab 3 and the notes bar is
    // hidden.
    EXPECT_EQ(pages.currentIndex(), 3) << "the first page with a visible tab";
    EXPECT_EQ(Lines(*window.ReferenceList(rkEmail)), std::vector<std::string>{"ann@example.org"});
    // The References page keeps its own web tab, and Second has no web addresses, so its listing
    // is empty and Open is disabled.
    EXPECT_EQ(page.cbListing->count(), 0);
    EXPECT_FALSE(page.bbOpen->isEnabled());
    EXPECT_EQ(page.edDescriptor->text().toStdString(), "");
}

TEST_F(ViewWindowReferencesTest, OpenUnderTheNoteOpensTheSelectedReferenceOfTheActivePage)
{
    TfmMDIChild& window = Open();
    QTabWidget& pages = ReferencePages(window);
    pages.setCurrentIndex(0);
    window.OpenClick();
    pages.setCurrentIndex(1);
    window.OpenClick();
    // On failure, the number of gateway messages is printed to show whether an error was reported
    // instead of a shell call.
    ASSERT_EQ(FShell.Calls.size(), 2u) << FGateway.Messages().size();
    EXPECT_EQ(FShell.Calls[0].Verb, "OPEN");
    EXPECT_EQ(FShell.Calls[0].Target, "http://www.example.com");
    EXPECT_EQ(FShell.Calls[1].Verb, "EXPLORE");
    EXPECT_EQ(FShell.Calls[1].Target, FOpen.Dir.Path());

    // A line whose reference left the window's set opens nothing.
    window.References.Clear();
    pages.setCurrentIndex(0);
    window.OpenClick();
    window.bbOpenClick();
    EXPECT_EQ(FShell.Calls.size(), 2u);
}

TEST_F(ViewWindowReferencesTest, RemovingAReferenceTakesItOutOfTheItemOnly)
{
    TfmMDIChild& window = Open();
    // The References page starts on the web tab with W1 selected, so the removal takes W1 out of
    // First.
    window.bbRemoveClick();
    EXPECT_TRUE(FFirst.WebAddresses.Empty());
    EXPECT_EQ(FFirst.LocAddresses.Strings(), std::vector<std::string>{"L1"});
    EXPECT_TRUE(FProject.ProjectManager().IsModified()) << "so that the removal is saved";
    // The row in the web table survives; only the item's link to it is dropped.
    EXPECT_EQ(Column(rkWebAddress, "W1", "WebAddress"), "www.example.com") << "the reference stays";
    EXPECT_EQ(window.ReferenceList(rkWebAddress)->count(), 0);
    // With no web address left, the web tab is hidden while the folder tab stays.
    EXPECT_FALSE(ReferencePages(window).isTabVisible(0));
    EXPECT_TRUE(ReferencePages(window).isTabVisible(1));
}

TEST_F(ViewWindowReferencesTest, EditsOfTheSelectedReferenceAreStoredIntoItsProject)
{
    TfmMDIChild& window = Open();
    TReferencesPage& page = window.ReferencesPage();

    // Leaving the boxes unchanged stores nothing.
    window.SaveReferenceEdits();
    EXPECT_FALSE(FProject.ProjectManager().IsModified());
    // An unchanged save keeps SK2 at the value AddRow gave it.
    EXPECT_EQ(Column(rkWebAddress, "W1", "NoteWebSK2"), "2W1");

    page.edDescriptor->setText("Renamed");
    EXPECT_TRUE(FProject.ProjectManager().IsModified()) << "typing marks the project";
    // Typing already marks the project, so the flag is reset to show that the save itself marks it
    // again.
    FProject.ProjectManager().SetModified(false);
    // The key words are trimmed and their line breaks stored as CR LF: "  alpha\nbeta " is stored
    // as "alpha\r\nbeta".
    page.edKeyWords->setText("  alpha\nbeta ");
    page.reNotes1->setPlainText("a note");
    window.SaveReferenceEdits();

    EXPECT_TRUE(FProject.ProjectManager().IsModified());
    EXPECT_EQ(Column(rkWebAddress, "W1", "Descriptor"), "Renamed");
    EXPECT_EQ(Column(rkWebAddress, "W1", "KeyWords"), "alpha\r\nbeta");
    EXPECT_EQ(Column(rkWebAddress, "W1", "Note1"), "a note");
    // Storing an edit rewrites the row's SK2.
    EXPECT_NE(Column(rkWebAddress, "W1", "NoteWebSK2"), "2W1");
    EXPECT_EQ(Column(rkWebAddress, "W2", "NoteWebSK2"), "2W2") << "an untouched reference keeps its stamp";

    // Changing the tab stores the boxes first and lists the new tab's kind.
    page.edDescriptor->setText("Changed before the tab");
    // Switching the page's own tab saves the pending descriptor into W1 before the folder list
    // replaces the boxes.
    page.tcTabs->setCurrentIndex(1);
    EXPECT_EQ(Column(rkWebAddress, "W1", "Descriptor"), "Changed before the tab");
    EXPECT_EQ(window.ReferenceKindOfTab(), rkLocation);
    EXPECT_EQ(Lines(*page.cbListing), std::vector<std::string>{FOpen.Dir.Path()});
    EXPECT_EQ(page.edDescriptor->text().toStdString(), "Work folder");
}

TEST_F(ViewWindowReferencesTest, SelectWaitsForTheReferencesDatabase)
{
    // The main window installs the database; without one the buttons stay disabled.
    TShowReferencesDatabase previous = InstallReferencesDatabase(nullptr);
    TfmMDIChild& first = Open();
    EXPECT_FALSE(first.ReferencesPage().bbSelect->isEnabled());
    std::vector<std::pair<int, TSubdoc*>> shown;
    InstallReferencesDatabase([&](int kind, TSubdoc* item) { shown.emplace_back(kind, item); });
    TfmMDIChild& window = Open();
    EXPECT_TRUE(window.ReferencesPage().bbSelect->isEnabled());
    // Select follows the References page's tab (3 gives e-mail), while Browse at 241 follows the
    // note pages' tab (1 gives folder). Both pass the current item.
    window.ReferencesPage().tcTabs->setCurrentIndex(3);
    window.bbSelectClick();
    ReferencePages(window).setCurrentIndex(1);
    window.bbBrowseClick();
    // The hook is reinstalled before the lambda's captured local goes out of scope.
    InstallReferencesDatabase(previous);
    EXPECT_EQ(shown, (std::vector<std::pair<int, TSubdoc*>>{{rkEmail, &FFirst}, {rkLocation, &FFirst}}));
}

TEST_F(ViewWindowReferencesTest, AWindowThatOutlivesItsProjectNeitherStoresNorOpensIntoIt)
{
    TfmMDIChild& window = Open();
    window.ReferencesPage().edDescriptor->setText("After the close");
    // The window stays open after its project is closed. Saving, either open path and the typed
    // descriptor must then leave the shell untouched.
    FOpen.Docs().CloseDocument(&FProject);
    window.SaveReferenceEdits();
    window.bbOpenClick();
    window.OpenClick();
    EXPECT_TRUE(FShell.Calls.empty());
}

TEST(ViewWindowReferenceTabs, TabsStandForWebFolderDocumentAndEmail)
{
    // Tabs 0 to 3 map to the four kinds, and any other index, above or below, maps to rkAll.
    const int kinds[] = {rkWebAddress, rkLocation, rkDocument, rkEmail, rkAll, rkAll};
    const int tabs[] = {0, 1, 2, 3, 4, -1};
    for (size_t i = 0; i < std::size(tabs); ++i)
        EXPECT_EQ(TfmMDIChild::ReferenceKindOfTab(tabs[i]), kinds[i]) << tabs[i];
}

} // namespace
