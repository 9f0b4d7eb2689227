// The audits of a view: the document assembled from the items' notes behind their hidden markers,
// shown through the note editor port (a double that edits the document as a person would), and
// cut apart again into the items.

#include "DateTime.h"
#include "QZip.h"
#include "TempDir.h"
#include "UProjectSchema.h"
#include "UTableSet.h"
#include "FakeOutline.h"
#include "FakeWindows.h"
#include "ModelProject.h"
#include "ScriptedGateway.h"
#include "Seam.h"
#include "Streams.h"
#include "UtlIniList.h"
#include "WPFormat.h"
#include "WPRichText.h"
#include "outline/UtlTV.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The note editor as a person uses it: the edit runs on the document shown, and the answer says
// whether the person kept the changes. What was shown is recorded.
class TEditingEditor : public TNoteEditorPort
{
public:
    bool ShowModal(TWPRichText& document, const std::string& title, const std::string& subtitle,
                   const std::vector<TSubdoc*>& items) override
    {
        Calls.push_back(title + "|" + subtitle + "|" + std::to_string(items.size()));
        Shown = document.PlainText().toStdString();
        ShownReadOnly = document.ReadOnly();
        ShownLandscape = document.Landscape();
        ShownRtf = document.SaveToRtf();
        if (Edit)
            Edit(document);
        return Keep;
    }

    std::function<void(TWPRichText&)> Edit;
    bool Keep = true;
    std::vector<std::string> Calls;
    std::string Shown;
    std::string ShownRtf;
    bool ShownReadOnly = false;
    bool ShownLandscape = false;
};

// Replaces the first occurrence of the text in the document.
void Replace(TWPRichText& document, const std::string& from, const std::string& to)
{
    const int at = document.Find(QString::fromStdString(from), 0, false);
    ASSERT_GE(at, 0) << from;
    document.SetSelection(at, static_cast<int>(from.size()));
    document.DeleteSelection();
    document.SetCPPosition(at);
    document.InsertText(QString::fromStdString(to));
}

// Deletes the item's marker from the document, as a person deleting the text around it does.
void DeleteMarker(TWPRichText& document, const TSubdoc& item)
{
    const std::string marker = AuditMarker(item);
    const int at = document.FindBookmark(QString::fromStdString(marker));
    ASSERT_GE(at, 0);
    document.SetSelection(at, static_cast<int>(marker.size()));
    document.DeleteSelection();
}

// The paragraph of an audit document holding the item's marker, which must stand alone in a
// paragraph outside any table; -1 (and a failure) when it does not.
int MarkerParagraph(const TWPRichText& document, const TSubdoc& item)
{
    const int marker = document.FindBookmark(QString::fromStdString(AuditMarker(item)));
    EXPECT_GE(marker, 0);
    if (marker < 0)
        return -1;
    const int paragraph = document.ParagraphAt(marker);
    EXPECT_EQ(document.ParagraphText(paragraph).toStdString(), AuditMarker(item));
    EXPECT_FALSE(document.IsTableCell(paragraph));
    return paragraph;
}

class ViewAuditTest : public ::testing::Test
{
protected:
    ViewAuditTest()
    {
        for (const char* caption : {"A", "B", "C"}) {
            TSubdoc& item = FProject.AddItem(FView, caption);
            FProject.StoreNote(item, std::string(caption) + " note\nsecond line of " + caption);
            FItems.push_back(&item);
        }
        for (TSubdoc* item : FItems)
            item->SetModified(false);
        FView.FillTreeView(FTree, false);
    }

    // The three items' notes, "|" between them.
    std::string Notes()
    {
        std::string notes;
        for (TSubdoc* item : FItems)
            notes += (notes.empty() ? "" : "|") + FProject.NoteText(*item);
        return notes;
    }

    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TScriptedGateway FGateway;
    TSeamGuard<TGateway> FGatewayGuard{&FGateway, InstallGateway};
    TEditingEditor FEditor;
    TSeamGuard<TNoteEditorPort> FEditorGuard{&FEditor, InstallNoteEditor};
    TModelProject FProject;
    TView& FView = FProject.AddView("Journal");
    TFakeOutline FTree;
    std::vector<TSubdoc*> FItems;
};

// The cases of a whole-view audit: what the item flags and the person's edit make of the notes,
// and which items the person is told were not taken back.
TEST_F(ViewAuditTest, SectionsGoBackIntoTheirItems)
{
    const std::string unchanged =
        "A note\nsecond line of A|B note\nsecond line of B|C note\nsecond line of C";
    struct TCase {
        const char* Name;
        std::function<void(std::vector<TSubdoc*>&)> Setup;
        std::function<void(TWPRichText&, std::vector<TSubdoc*>&)> Edit;
        std::string Notes;
        std::vector<std::string> Missed; // the captions told to the person
    } cases[] = {
        {"nothing edited", nullptr, nullptr, unchanged, {}},
        {"an edit in B",
         nullptr,
         [](TWPRichText& d, std::vector<TSubdoc*>&) { Replace(d, "B note", "B rewritten"); },
         "A note\nsecond line of A|B rewritten\nsecond line of B|C note\nsecond line of C",
         {}},
        {"text typed at the end goes to the last item",
         nullptr,
         [](TWPRichText& d, std::vector<TSubdoc*>&) {
             d.CaretToEnd();
             d.InsertText(" and more");
         },
         "A note\nsecond line of A|B note\nsecond line of B|C note\nsecond line of C and more",
         {}},
        {"B's marker removed misses A and B",
         nullptr,
         [](TWPRichText& d, std::vector<TSubdoc*>& items) {
             Replace(d, "A note", "A lost");
             Replace(d, "B note", "B lost");
             Replace(d, "C note", "C kept");
             DeleteMarker(d, *items[1]);
         },
         "A note\nsecond line of A|B note\nsecond line of B|C kept\nsecond line of C",
         {"Journal - A", "Journal - B"}},
        {"a NoAudit item between keeps its neighbours' edits",
         [](std::vector<TSubdoc*>& items) { items[1]->NoAudit = true; },
         [](TWPRichText& d, std::vector<TSubdoc*>&) {
             Replace(d, "A note", "A edited");
             Replace(d, "C note", "C edited");
         },
         "A edited\nsecond line of A|B note\nsecond line of B|C edited\nsecond line of C",
         {}},
        {"a NoAudit last item leaves the end to the item before it",
         [](std::vector<TSubdoc*>& items) { items[2]->NoAudit = true; },
         [](TWPRichText& d, std::vector<TSubdoc*>&) { Replace(d, "second line of B", "end of B"); },
         "A note\nsecond line of A|B note\nend of B|C note\nsecond line of C",
         {}},
        {"a read-only item keeps its note",
         [](std::vector<TSubdoc*>& items) { items[1]->ReadOnly = true; },
         [](TWPRichText& d, std::vector<TSubdoc*>&) {
             Replace(d, "B note", "B changed");
             Replace(d, "C note", "C changed");
         },
         "A note\nsecond line of A|B note\nsecond line of B|C changed\nsecond line of C",
         {}},
        {"a bookmark of the person's own inside a section",
         nullptr,
         [](TWPRichText& d, std::vector<TSubdoc*>&) {
             const int at = d.Find("second line of A", 0, false);
             d.AddBookmark("MyPlace", at, 6);
             Replace(d, "A note", "A marked");
         },
         "A marked\nsecond line of A|B note\nsecond line of B|C note\nsecond line of C",
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (TSubdoc* item : FItems) {
            item->NoAudit = item->ReadOnly = false;
            item->SetModified(false);
        }
        FProject.StoreNote(*FItems[0], "A note\nsecond line of A");
        FProject.StoreNote(*FItems[1], "B note\nsecond line of B");
        FProject.StoreNote(*FItems[2], "C note\nsecond line of C");
        FGateway.Calls.clear();
        const int logged = FProject.Log.Count();
        if (c.Setup)
            c.Setup(FItems);
        FEditor.Edit = [&](TWPRichText& d) {
            if (c.Edit)
                c.Edit(d, FItems);
        };
        FView.AuditCurrentView(FTree);

        EXPECT_EQ(Notes(), c.Notes);
        const auto messages = FGateway.Messages();
        if (c.Missed.empty()) {
            EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0]);
            EXPECT_EQ(FProject.Log.Count(), logged);
        } else {
            ASSERT_EQ(messages.size(), 1u);
            std::string told = UProblemDomain::kAuditMissed;
            for (const std::string& caption : c.Missed)
                told += "\r\n" + caption;
            EXPECT_EQ(messages[0], told);
            EXPECT_EQ(FGateway.Calls[0].Type, mtWarning);
            EXPECT_EQ(FGateway.Calls[0].Buttons, mbOK);
            ASSERT_EQ(FProject.Log.Count(), logged + 1);
            EXPECT_EQ(FProject.Log.Items(logged)->Message, "Recapture missed: " + c.Missed.back().substr(10));
            EXPECT_EQ(FProject.Log.Items(logged)->Procedure, "KeepEditorChanges");
            EXPECT_EQ(FProject.Log.Items(logged)->Category, 5);
        }
        // Every item taken back is stored again and marked modified, also without an edit.
        for (TSubdoc* item : FItems) {
            const bool left =
                item->NoAudit || item->ReadOnly ||
                std::find(c.Missed.begin(), c.Missed.end(), "Journal - " + item->TreeText) != c.Missed.end();
            EXPECT_EQ(item->TextModified, !left) << item->TreeText;
        }
    }
}

TEST_F(ViewAuditTest, TheDocumentHoldsTheNotesBehindHiddenMarkersAndNothingChangesWithoutKeeping)
{
    FItems[1]->NoAudit = true;
    FItems[2]->Landscape = true;
    FItems[0]->ReadOnly = true;
    FEditor.Keep = false;
    FEditor.Edit = [](TWPRichText& d) { Replace(d, "A note", "never kept"); };
    FView.AuditCurrentView(FTree);

    ASSERT_EQ(FEditor.Calls, std::vector<std::string>{"Audit:|Journal|3"});
    EXPECT_EQ(FEditor.Shown, AuditMarker(*FItems[0]) + "A note\nsecond line of A\n" +
                                 AuditMarker(*FItems[2]) + "C note\nsecond line of C");
    EXPECT_TRUE(FEditor.ShownLandscape);
    EXPECT_TRUE(FEditor.ShownReadOnly);
    // The markers are hidden bookmarks named after themselves, and survive the editor's RTF.
    TWPRichText shown;
    shown.LoadFromRtf(FEditor.ShownRtf);
    const QString marker = QString::fromStdString(AuditMarker(*FItems[2]));
    const int at = shown.FindBookmark(marker);
    ASSERT_GT(at, 0);
    for (int i = 0; i < marker.size(); ++i) {
        EXPECT_TRUE(shown.IsHiddenAt(at + i));
        EXPECT_TRUE(shown.IsBookmarkStyleAt(at + i));
    }
    EXPECT_FALSE(shown.IsHiddenAt(at + marker.size()));
    EXPECT_EQ(Notes(), "A note\nsecond line of A|B note\nsecond line of B|C note\nsecond line of C");
    for (TSubdoc* item : FItems)
        EXPECT_FALSE(item->TextModified);
    EXPECT_FALSE(FGateway.Busy);
}

// The document of a large view is made on a thread of its own while the events run (the notes are
// taken from the items in parts, one for a view this size on a fast machine): it comes out whole,
// every note behind its marker in the outline's order, and the copy the editor works on is the same.
TEST_F(ViewAuditTest, ALargeViewIsAssembledAsideIntoTheWholeDocument)
{
    std::string expected;
    for (TSubdoc* item : FItems)
        expected += AuditMarker(*item) + FProject.NoteText(*item) + "\n";
    for (int i = 0; i < 3000; ++i) {
        TSubdoc& item = FProject.AddItem(FView, "Item " + std::to_string(i));
        FProject.StoreNote(item, "note " + std::to_string(i));
        FItems.push_back(&item);
        expected += AuditMarker(item) + "note " + std::to_string(i) + "\n";
    }
    expected.pop_back();
    TFakeOutline tree;
    FView.FillTreeView(tree, false);
    FEditor.Keep = false;
    FView.AuditCurrentView(tree);

    ASSERT_EQ(FEditor.Calls, std::vector<std::string>{"Audit:|Journal|3003"});
    EXPECT_LE(FGateway.StepRuns, 1);
    // Made aside, then freed aside once the editor is closed.
    EXPECT_EQ(FGateway.WorkWaits, 2);
    EXPECT_EQ(FEditor.Shown, expected);
}

// The edited document of a large view is cut apart and written back in parts as well, between
// which the events run: every note gets its own section, the edited ones their edits.
TEST_F(ViewAuditTest, TheEditsOfALargeViewAreKeptInParts)
{
    std::string expected = Notes();
    for (int i = 0; i < 3000; ++i) {
        TSubdoc& item = FProject.AddItem(FView, "Item " + std::to_string(i));
        FProject.StoreNote(item, "note " + std::to_string(i) + ".");
        FItems.push_back(&item);
        expected += "|" + (i == 0      ? std::string("first edited.")
                           : i == 2999 ? std::string("last edited.")
                                       : "note " + std::to_string(i) + ".");
    }
    TFakeOutline tree;
    FView.FillTreeView(tree, false);
    FEditor.Edit = [](TWPRichText& d) {
        Replace(d, "note 0.", "first edited.");
        Replace(d, "note 2999.", "last edited.");
    };
    FView.AuditCurrentView(tree);

    EXPECT_EQ(FGateway.StepRuns, 2) << "the assembly and the writing back, each in parts";
    EXPECT_EQ(Notes(), expected);
    EXPECT_TRUE(FItems[3]->TextModified);
    EXPECT_TRUE(FItems.back()->TextModified);
}

TEST_F(ViewAuditTest, OneItemAndSubTreesAuditTheirNodesWithTheirTitles)
{
    TSubdoc& child = FProject.AddItem(FView, "Child", FItems[1]);
    FProject.StoreNote(child, "child note");
    FTree.Clear();
    FView.FillTreeView(FTree, false);
    const TNodeHandle b = UtlTV::FindNodeByData(FTree, FItems[1]->Handle());

    // A single item takes part whatever its NoAudit, and its flags set the document's.
    FItems[1]->NoAudit = true;
    FItems[1]->Landscape = true;
    FEditor.Edit = [](TWPRichText& d) { Replace(d, "B note", "B alone"); };
    FView.AuditItem(FTree, b);
    EXPECT_EQ(FEditor.Calls.back(), "Audit:|Journal - B|1");
    EXPECT_EQ(FEditor.Shown, AuditMarker(*FItems[1]) + "B note\nsecond line of B");
    EXPECT_TRUE(FEditor.ShownLandscape);
    EXPECT_EQ(FProject.NoteText(*FItems[1]), "B alone\nsecond line of B");

    // A sub-tree whose items all have NoAudit gives an empty document.
    child.NoAudit = true;
    FEditor.Edit = nullptr;
    FView.AuditSubTree(FTree, b);
    EXPECT_EQ(FEditor.Calls.back(), "Audit:|Journal - B|2");
    EXPECT_EQ(FEditor.Shown, "");
    EXPECT_FALSE(FEditor.ShownLandscape);
    EXPECT_TRUE(FGateway.Messages().empty());

    child.NoAudit = false;
    FEditor.Edit = [](TWPRichText& d) { Replace(d, "child note", "child edited"); };
    FView.AuditSubTree(FTree, b);
    EXPECT_EQ(FEditor.Shown, AuditMarker(child) + "child note");
    EXPECT_EQ(FProject.NoteText(child), "child edited");

    // Nodes without items open nothing.
    const size_t calls = FEditor.Calls.size();
    FView.AuditItem(FTree, 0);
    FView.AuditSubTree(FTree, 0);
    const TNodeHandle loose = FTree.Insert(0, -1, "loose", 0);
    FView.AuditItem(FTree, loose);
    FView.AuditSubTree(FTree, loose);
    EXPECT_EQ(FEditor.Calls.size(), calls);
}

TEST_F(ViewAuditTest, APageBreakStandsBeforeALeadingTableAndSurvivesTheRoundTrip)
{
    TWPRichText note;
    note.InsertTable(1, 2);
    int first = 0;
    while (!note.IsTableCell(first))
        ++first;
    ASSERT_EQ(note.ParagraphText(first - 1), "") << "nothing but the table's own paragraph before it";
    note.SetCellName(first, "Price");
    note.SetCellCommand(first, "=2*3");
    note.SetCPPosition(note.ParagraphStart(first));
    note.InsertText("6");
    FItems[1]->SaveWpBuffer(note);
    FItems[1]->PageBreak = true;

    FView.AuditCurrentView(FTree);

    // In the document B's marker stands in a paragraph of its own that begins a new page, the
    // table right after it.
    TWPRichText shown;
    shown.LoadFromRtf(FEditor.ShownRtf);
    const int paragraph = MarkerParagraph(shown, *FItems[1]);
    ASSERT_GE(paragraph, 0);
    EXPECT_TRUE(shown.NewPage(paragraph));
    ASSERT_TRUE(shown.IsTableCell(paragraph + 1));
    EXPECT_EQ(shown.CellName(paragraph + 1), "Price");

    // Back in the item: the table with its cell, no marker, no new-page mark, the flag kept.
    TNoteCheckOut back(*FItems[1]);
    TWPRichText& text = back.Text();
    int cell = -1;
    for (int p = 0; p < text.ParagraphCount() && cell < 0; ++p)
        if (text.IsTableCell(p))
            cell = p;
    ASSERT_GE(cell, 0);
    EXPECT_EQ(text.CellName(cell), "Price");
    EXPECT_EQ(text.CellCommand(cell), "=2*3");
    EXPECT_EQ(text.ParagraphText(cell), "6");
    EXPECT_EQ(text.PlainText().toStdString().find("[NMRK:"), std::string::npos);
    for (int p = 0; p < text.ParagraphCount(); ++p)
        EXPECT_FALSE(text.NewPage(p)) << p;
    EXPECT_TRUE(FItems[1]->PageBreak);
    EXPECT_EQ(text.Bookmarks().size(), 0u);
}

// RTF from elsewhere may begin with a table without a paragraph before it: the marker still
// stands in a paragraph of its own before the table, and the table goes back whole.
TEST_F(ViewAuditTest, AMarkerStandsBeforeATableTheStoredTextBeginsWith)
{
    const std::string rtf =
        "{\\rtf1\\trowd\\cellx2000\\cellx4000\\intbl 6\\cell 7\\cell\\row\\pard after\\par}";
    FItems[1]->ReleaseWpStream(std::make_unique<TMemoryStream>(rtf), true);
    FEditor.Edit = [](TWPRichText& d) { Replace(d, "after", "changed"); };
    FView.AuditCurrentView(FTree);

    TWPRichText shown;
    shown.LoadFromRtf(FEditor.ShownRtf);
    const int paragraph = MarkerParagraph(shown, *FItems[1]);
    ASSERT_GE(paragraph, 0);
    EXPECT_TRUE(shown.IsTableCell(paragraph + 1));

    TNoteCheckOut back(*FItems[1]);
    const std::vector<TWPRichText::TTableCell> cells = back.Text().TableCells();
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0].Text, "6");
    EXPECT_EQ(cells[1].Text, "7");
    EXPECT_EQ(back.Text().PlainText().toStdString().find("[NMRK:"), std::string::npos);
    EXPECT_NE(back.Text().PlainText().toStdString().find("changed"), std::string::npos);
    EXPECT_EQ(FProject.NoteText(*FItems[2]), "C note\nsecond line of C");
}

TEST_F(ViewAuditTest, PageBreakCharactersAtASectionsStartSetThePageBreakFlag)
{
    FEditor.Edit = [this](TWPRichText& d) {
        const int at = d.FindBookmark(QString::fromStdString(AuditMarker(*FItems[2])));
        d.SetCPPosition(at + static_cast<int>(AuditMarker(*FItems[2]).size()));
        d.InsertText(QString(QChar(12)) + QChar(12));
    };
    FView.AuditCurrentView(FTree);
    EXPECT_FALSE(FItems[1]->PageBreak);
    EXPECT_TRUE(FItems[2]->PageBreak);
    EXPECT_EQ(FProject.NoteText(*FItems[2]), "C note\nsecond line of C");
}

TEST_F(ViewAuditTest, TrailingEmptyLinesGoWithAutoTrimAndTheUsersBookmarkStaysInTheNote)
{
    TWPRichText note;
    note.LoadFromPlainText("A note\nmy place\n\n\n");
    note.AddBookmark("MyPlace", note.Find("my place", 0, false), 8);
    FItems[0]->SaveWpBuffer(note);
    FItems[0]->AutoTrim = true;
    FItems[1]->AutoTrim = false;
    FProject.StoreNote(*FItems[1], "B note\n\n");
    FView.AuditCurrentView(FTree);
    EXPECT_EQ(FEditor.Shown, AuditMarker(*FItems[0]) + "A note\nmy place\n" + AuditMarker(*FItems[1]) +
                                 "B note\n\n" + AuditMarker(*FItems[2]) + "C note\nsecond line of C");
    TNoteCheckOut back(*FItems[0]);
    const auto bookmarks = back.Text().Bookmarks();
    ASSERT_EQ(bookmarks.size(), 1u);
    EXPECT_EQ(bookmarks[0].Name, "MyPlace");
    EXPECT_EQ(back.Text().PlainText(), "A note\nmy place");
}

TEST_F(ViewAuditTest, TheProjectsFormatsHeaderAndFooterTravelWithTheDocument)
{
    FProject.Project().HeaderText->InsertText("Confidential");
    FProject.Project().PageMode = 1;
    FEditor.Edit = [](TWPRichText& d) {
        EXPECT_EQ(d.Header()->PlainText(), "Confidential");
        EXPECT_EQ(d.PageMode(), 1);
        d.Header()->SelectAll();
        d.Header()->DeleteSelection();
        d.Header()->InsertText("Public");
        d.Footer()->InsertText("Page");
        d.SetPageMode(3);
    };
    FView.AuditCurrentView(FTree);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "DD-MMM-YY");
    EXPECT_EQ(FProject.Project().HeaderText->PlainText(), "Public");
    EXPECT_EQ(FProject.Project().FooterText->PlainText(), "Page");
    EXPECT_EQ(FProject.Project().PageMode, 3);

    UtlIniList::SetValue(FProject.Project().Defaults, "ShortDateFormat", "YYYY/MM/DD");
    FEditor.Edit = nullptr;
    FView.AuditCurrentView(FTree);
    EXPECT_EQ(FormatSettings().ShortDateFormat, "YYYY/MM/DD");
}

// The edits taken back belong to a project file like any other change: the project is marked
// modified, and a store and a reopen keep them.
TEST(ViewAuditStoreTest, KeptEditsSurviveAStoreAndAReopen)
{
    TTempDir dir;
    TFakeUserId user{"ME"};
    TSeamGuard<TUserIdPort> userGuard{&user, InstallUserId};
    TScriptedGateway gateway;
    TSeamGuard<TGateway> gatewayGuard{&gateway, InstallGateway};
    TEditingEditor editor;
    TSeamGuard<TNoteEditorPort> editorGuard{&editor, InstallNoteEditor};
    TTableSet tableSet{"td", nullptr};
    DefineProjectTables(tableSet);
    TMemClientSet tables{nullptr, "Plan"};
    tables.Configure("mem", "vm_", &tableSet, dir.File("work"), "vm2");
    std::filesystem::create_directories(dir.File("work"));
    TProjectDefn definition;
    definition.Define(dir.Path(), dir.File("work"), dir.Path(), "", "", "", QZip::kFilter, QZip::kDefaultExt,
                      QZip::ProjectMemberFiles(), false);
    TProjectManager manager{definition, nullptr, {}};
    manager.SetTables(&tables);
    TExceptionSet log;
    TViewSet project{nullptr, &log, nullptr};
    project.Tables = &tables;
    project.ProjectManager = &manager;
    manager.SetModelWriter([&project](std::string& failure) { return project.WriteForStore(failure); });

    ASSERT_TRUE(manager.NewProject());
    TView* view = project.AddView();
    view->ShortId = view->LongId = "Tasks";
    for (const char* caption : {"First", "Second"}) {
        TSubdoc* item = view->Items.AddItemUnder(nullptr, caption);
        TWPRichText note;
        note.LoadFromPlainText(QString::fromLatin1(caption) + " words");
        item->SaveWpBuffer(note);
    }
    manager.SetFileName(dir.File("Plan.QPK"));
    ASSERT_TRUE(manager.StoreToCurrentPath()) << (gateway.Messages().empty() ? "" : gateway.Messages()[0]);
    ASSERT_FALSE(manager.IsModified());

    TFakeOutline tree;
    view->FillTreeView(tree, false);
    editor.Edit = [](TWPRichText& d) { Replace(d, "Second words", "Second rewritten"); };
    view->AuditCurrentView(tree);
    EXPECT_TRUE(manager.IsModified());
    ASSERT_TRUE(manager.SaveProject());

    ASSERT_TRUE(manager.OpenProjectFile(dir.File("Plan.QPK")));
    ASSERT_TRUE(project.LoadFromClient());
    ASSERT_EQ(project.ViewCount(), 1);
    TView& reopened = *project.GetView(0);
    ASSERT_EQ(reopened.Items.Count(), 2);
    std::string notes;
    for (int i = 0; i < reopened.Items.Count(); ++i) {
        TNoteCheckOut note(*reopened.Items.Item(i));
        notes += reopened.Items.Item(i)->TreeText + ": " + note.Text().PlainText().toStdString() + "\n";
    }
    EXPECT_EQ(notes, "First: First words\nSecond: Second rewritten\n");
    EXPECT_EQ(log.Count(), 0);
}

} // namespace
