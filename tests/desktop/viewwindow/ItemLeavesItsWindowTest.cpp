// An item that leaves a view window - cut and pasted into another project's window, removed,
// dragged into another project's window, or gone with its project closed - takes along what was
// typed into its note, wherever it then lives; the window's note pane then shows the item selected
// in its place, or nothing, and never stays an editor for an item that is no longer there.

#include "viewwindow/FMDIChild.h"

#include "main/FMain.h"
#include "MainWindowFixture.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "ScriptedGateway.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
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

#include <filesystem>
#include <functional>
#include <string>

namespace
{

constexpr const char* kTyped = "typed before it left";
constexpr const char* kTypedAfter = " and after";

class ItemLeavesItsWindowTest : public TMainWindowFixture
{
protected:
    ItemLeavesItsWindowTest()
    {
        std::filesystem::create_directories(FDir.File("Projects"));
        OpenMainWindow({.ProjectFiles = true});
    }

    // Two saved projects: Home with the items "Keep" and "Leaving", Work with "Stay".
    void MakeProjects()
    {
        FDocs->FreeAll();
        FHome = NewProject("Home");
        FHomeView = AddView(*FHome, "Rooms");
        FKeep = FHomeView->Items.AddItemUnder(nullptr, "Keep");
        FLeaving = FHomeView->Items.AddItemUnder(nullptr, "Leaving");
        FHomeView->RenumberTree();
        FWork = NewProject("Work");
        FWorkView = AddView(*FWork, "Desks");
        FStay = FWorkView->Items.AddItemUnder(nullptr, "Stay");
        FWorkView->RenumberTree();
        for (TComDoc* doc : {FHome, FWork}) {
            ASSERT_TRUE(doc->ProjectManager().StoreToCurrentPath());
            doc->ProjectManager().SetModified(false);
        }
    }

    TfmMDIChild& Open(TView& view)
    {
        TViewWindowPort* port = TClassView::NewViewWindow(*FMain, view);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    // A window of a list composed from items of any projects (no base view).
    TfmMDIChild& OpenComposed(const std::vector<TSubdoc*>& items)
    {
        TCreationParameters parameters;
        parameters.Caption = "Composed";
        parameters.ComposedList = true;
        TViewWindowPort* port = FMain->CreateViewWindow(items, parameters);
        EXPECT_NE(port, nullptr);
        QApplication::processEvents();
        return *dynamic_cast<TfmMDIChild*>(port);
    }
    // The window active in the active main window, with the focus on the widget.
    void Focus(TfmMDIChild& window, QWidget& widget)
    {
        for (QMdiSubWindow* sub : FMain->ClientArea()->subWindowList())
            if (sub->widget() == &window)
                FMain->ClientArea()->setActiveSubWindow(sub);
        FMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(FMain.get()));
        widget.setFocus();
        QApplication::processEvents();
        ASSERT_TRUE(widget.hasFocus());
    }
    static void Select(TfmMDIChild& window, const TSubdoc* item)
    {
        window.tvOutline().Select(UtlTV::FindNodeByData(window.tvOutline(), item->Handle()));
        QApplication::processEvents();
    }
    // Types the text at the end of the note shown in the window.
    void TypeIntoNote(TfmMDIChild& window, const char* text)
    {
        Focus(window, window.reNotes());
        QTest::keyClick(&window.reNotes(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(&window.reNotes(), text);
        QApplication::processEvents();
    }

    // The note of the item of the caption in the project's file, read from a copy of the project
    // opened from it; "(no item)" when the file holds no such item.
    std::string NoteInFile(const std::string& title, const std::string& caption)
    {
        TComDoc* copy = FDocs->NewDocument();
        std::string note = "(no item)";
        if (copy->ProjectManager().OpenProjectFile(FDir.File("Projects/" + title + ".QPK")) &&
            copy->ViewSet().LoadFromClient())
            for (const auto& view : copy->ViewSet().Views)
                for (int i = 0; i < view->Items.Count(); ++i)
                    if (TSubdoc* item = view->Items.Item(i); item->TreeText == caption && !item->Removed) {
                        TNoteCheckOut text(*item);
                        note = text.Text().PlainText().toStdString();
                    }
        copy->ProjectManager().SetModified(false);
        FDocs->CloseDocument(copy);
        return note;
    }
    // Commits every window and stores the projects still open.
    void SaveOpenProjects()
    {
        FMain->CleanUpOpenViews();
        for (TComDoc* doc : {FHome, FWork})
            if (FDocs->FindDocument(doc)) {
                ASSERT_TRUE(doc->ProjectManager().StoreToCurrentPath());
                doc->ProjectManager().SetModified(false);
            }
    }

    // The note pane shows the window's selected item, or nothing: what is typed there now either
    // reaches the item selected, or is not taken at all.
    void ExpectThePaneShowsTheSelection(TfmMDIChild& window)
    {
        TSubdoc* shown = window.CurrentItem();
        TNoteEditor& pane = window.reNotes();
        if (!shown) {
            EXPECT_FALSE(pane.isEnabled() && !pane.isReadOnly()) << "an editor for no item";
            EXPECT_EQ(pane.toPlainText().toStdString(), "");
            return;
        }
        std::string stored;
        {
            TNoteCheckOut text(*shown);
            stored = text.Text().PlainText().toStdString();
        }
        EXPECT_EQ(pane.toPlainText().toStdString(), stored) << "the pane shows " << shown->TreeText;
        if (!pane.isEnabled() || pane.isReadOnly())
            return;
        TypeIntoNote(window, kTypedAfter);
        window.RefreshSubdocs();
        TNoteCheckOut text(*shown);
        EXPECT_EQ(text.Text().PlainText().toStdString(), stored + kTypedAfter);
    }

    TComDoc* FHome = nullptr;
    TComDoc* FWork = nullptr;
    TView* FHomeView = nullptr;
    TView* FWorkView = nullptr;
    TSubdoc* FKeep = nullptr;
    TSubdoc* FLeaving = nullptr;
    TSubdoc* FStay = nullptr;
};

TEST_F(ItemLeavesItsWindowTest, WhatWasTypedGoesAlongAndThePaneShowsWhatIsSelectedAfter)
{
    enum TOpened { WindowsOfTheViews, ComposedWorkFirst };
    const struct {
        const char* Name;
        TOpened Windows;
        std::function<void(TfmMDIChild& from, TfmMDIChild* to)> Leave;
        const char* LivesIn; // the project whose file then holds the item with the typed text
    } cases[] = {
        {"cut in the outline and pasted into another project's window", WindowsOfTheViews,
         [this](TfmMDIChild& from, TfmMDIChild* to) {
             Focus(from, from.tvOutline());
             FMain->CutItemClick();
             Select(*to, FStay);
             Focus(*to, to->tvOutline());
             FMain->PasteItemClick();
             QApplication::processEvents();
         },
         "Work"},
        {"removed from a composed window", ComposedWorkFirst,
         [this](TfmMDIChild& from, TfmMDIChild*) {
             FGateway.Answer(mrYes);
             Focus(from, from.tvOutline());
             from.Delete1Click();
         },
         "Home"},
        {"dragged into another project's window with Shift held", WindowsOfTheViews,
         [this](TfmMDIChild& from, TfmMDIChild* to) {
             FMain->Action("bbRearrange")->setChecked(true);
             TOutlineView& tree = from.tvOutline();
             const TNodeHandle dragged = UtlTV::FindNodeByData(tree, FLeaving->Handle());
             const QPoint press = tree.visualRect(tree.Model().IndexOfNode(dragged)).center();
             from.tvOutlineMouseDown(Qt::LeftButton, Qt::ShiftModifier, press);
             to->tvOutlineDragDrop(from, dragged, UtlTV::FindNodeByData(to->tvOutline(), FStay->Handle()),
                                   true);
             FMain->Action("bbRearrange")->setChecked(false);
         },
         "Work"},
        {"its project closed while a window of another project lists it", ComposedWorkFirst,
         [this](TfmMDIChild&, TfmMDIChild*) {
             ASSERT_TRUE(FMain->BuildViewsMenu());
             QAction* close = nullptr;
             for (QAction* project : FMain->ViewsMenu()->actions())
                 if (project->text() == "Home")
                     for (QAction* entry : project->menu()->actions())
                         if (entry->text() == "Close Project")
                             close = entry;
             ASSERT_NE(close, nullptr);
             FGateway.Answer(mrYes); // save the changes to Home
             close->trigger();
             QApplication::processEvents();
             ASSERT_FALSE(FDocs->FindDocument(FHome));
         },
         "Home"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        MakeProjects();
        TfmMDIChild* from = nullptr;
        TfmMDIChild* to = nullptr;
        if (c.Windows == WindowsOfTheViews) {
            from = &Open(*FHomeView);
            to = &Open(*FWorkView);
        } else {
            Open(*FHomeView);
            from = &OpenComposed({FStay, FKeep, FLeaving});
        }
        Select(*from, FLeaving);
        TypeIntoNote(*from, kTyped);
        ASSERT_TRUE(FLeaving->TextModified);

        c.Leave(*from, to);
        ASSERT_FALSE(FMain->ClientArea()->subWindowList().isEmpty());
        ExpectThePaneShowsTheSelection(*from);

        SaveOpenProjects();
        EXPECT_EQ(NoteInFile(c.LivesIn, "Leaving"), kTyped);
        FMain->ClientArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
}

} // namespace
