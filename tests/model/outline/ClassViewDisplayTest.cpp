/*
 * Tests how the class view shows the selected item in a fake view window and how it commits notes
 * back. The fixture builds a project with one view holding Root, its Child and a separate Other,
 * loads the window's params from that view and fills the window's tree with those items. Each test
 * stores a note, selects a node and calls ShowSelectedItem. It then checks the editor state. Some
 * tests then call RefreshSubdocs or RebuildViewWindow and check that stored bytes, header stamps
 * and modified marks stay as expected.
 */
#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/ItemDisplayHooks.h"
#include "outline/UtlTV.h"

#include <gtest/gtest.h>

namespace
{

class ClassViewDisplayTest : public ::testing::Test
{
protected:
    // Items are added, and params loaded, before FillTree runs, because the tree is built from the
    // view's collected items and the params read from that view.
    ClassViewDisplayTest()
    {
        FRoot = &FProject.AddItem(FView, "Root");
        FChild = &FProject.AddItem(FView, "Child", FRoot);
        FOther = &FProject.AddItem(FView, "Other");
        FWindow.Params.LoadFromView(FView);
        FWindow.BaseView = &FView;
        std::vector<TSubdoc*> items;
        FView.CollectItems(items);
        TClassView::FillTree(FWindow.Params, items, FWindow.Tree, true, false);
    }

    // Tree nodes carry item handles as data, so a node is found by the handle rather than by the
    // item pointer.
    void Select(TSubdoc* item) { FWindow.Tree.Select(UtlTV::FindNodeByData(FWindow.Tree, item->Handle())); }
    // Reads the note as stored through the item's stream, so tests compare raw bytes rather than
    // parsed text.
    std::string StoredBytes(TSubdoc& item)
    {
        auto stream = item.CreateWpStream();
        return stream->Bytes();
    }

    // The fake user id is declared before its guard, and members are built in declaration order,
    // so the fake exists when the guard takes its address.
    TFakeUserId FUser{"ME"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    // FView binds to a view created by FProject, which works only because FProject is declared
    // above it.
    TView& FView = FProject.AddView("Tasks");
    TSubdoc* FRoot = nullptr;
    TSubdoc* FChild = nullptr;
    TSubdoc* FOther = nullptr;
    TFakeViewWindow FWindow;
};

TEST_F(ClassViewDisplayTest, TheSelectedItemIsShownWithItsCaptionAndNote)
{
    FProject.StoreNote(*FChild, "First line\nSecond line");
    Select(FChild);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_EQ(FWindow.Note.PlainText().toStdString(), "First line\nSecond line");
    // The caption joins the view name and the item's path from the top level, with " - " between
    // them.
    EXPECT_EQ(FWindow.ItemCaption, "Tasks - Root - Child");
    EXPECT_TRUE(FWindow.EditorEnabled);
    EXPECT_FALSE(FWindow.EditorReadOnly);
    EXPECT_FALSE(FWindow.LoadingNote) << "reset after the load";
    EXPECT_EQ(FWindow.ReferencesOf, FChild);

    // Other is read-only and has no stored note, so the editor turns read-only over an empty text.
    FOther->ReadOnly = true;
    Select(FOther);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_TRUE(FWindow.EditorReadOnly);
    EXPECT_TRUE(FWindow.Note.IsEmpty());

    // Selecting 0 leaves no node selected, which disables the editor and blanks the caption.
    FWindow.Tree.Select(0);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_FALSE(FWindow.EditorEnabled);
    EXPECT_EQ(FWindow.ItemCaption, "");
}

TEST_F(ClassViewDisplayTest, ViewingANoteNeverChangesItOrMarksAnythingModified)
{
    // Bytes that a save of the editor would not give back as they are.
    const std::string stored =
        "{\\rtf1\\ansi {\\fonttbl{\\f0 Times;}}\\f0\\fs30 Hand-written {\\b note}\\par}";
    // The note is written as raw bytes, with a font table and a font size, so any rewrite by the
    // editor would show up as changed bytes.
    FProject.StoreBytes(*FChild, stored);
    FView.Modified = false;
    // Both header stamps are captured so the test can show that merely viewing a note updates
    // neither of them.
    const std::string stamp = FChild->NoteHdrSK2, viewStamp = FView.ViewHdrSK2;
    Select(FChild);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_EQ(FWindow.Note.PlainText().toStdString(), "Hand-written note");
    EXPECT_EQ(StoredBytes(*FChild), stored);
    EXPECT_FALSE(FChild->TextModified);
    EXPECT_FALSE(FView.Modified);
    EXPECT_EQ(FChild->NoteHdrSK2, stamp);
    EXPECT_EQ(FView.ViewHdrSK2, viewStamp);

    // Committing an unchanged note stores nothing either.
    TClassView::RefreshSubdocs(FWindow);
    EXPECT_EQ(StoredBytes(*FChild), stored);
    // Committing still records the selected node's index path in the item, even though no note
    // bytes are stored.
    EXPECT_EQ(FChild->NodePath, UtlTV::NodeIndexPath(FWindow.Tree, FWindow.Tree.Selected()));
}

// A note too large to show leaves the editor read-only over an empty text, and the note as it
// was stored: committing the window afterwards writes nothing over it, nothing is marked
// modified.
TEST_F(ClassViewDisplayTest, ANoteTooLargeToShowIsKeptAsItWasStored)
{
    // The body is 3u << 20 = 3,145,728 'w' characters, which the display refuses to show.
    const std::string stored = "{\\rtf1\\ansi " + std::string(3u << 20, 'w') + "}";
    FProject.StoreBytes(*FChild, stored);
    FView.Modified = false;
    const std::string stamp = FChild->NoteHdrSK2;
    Select(FChild);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_TRUE(FWindow.NoteRefused);
    EXPECT_TRUE(FWindow.Note.IsEmpty());
    EXPECT_TRUE(FWindow.EditorEnabled);
    EXPECT_TRUE(FWindow.EditorReadOnly);
    // The commit happens while the note is refused, and it must not replace the stored bytes with
    // the empty editor text.
    TClassView::RefreshSubdocs(FWindow);
    Select(FOther);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_FALSE(FWindow.NoteRefused);
    EXPECT_EQ(StoredBytes(*FChild), stored);
    EXPECT_EQ(FChild->NoteHdrSK2, stamp);
    EXPECT_FALSE(FView.Modified);
}

TEST_F(ClassViewDisplayTest, CellValuesThatChangeTheShownTextAreStored)
{
    FProject.StoreNote(*FChild, "Total: 0");
    // The hook rewrites the loaded text and returns true, so the changed text is written back to
    // the item.
    ItemDisplayHooks().AssertCalculatedCellValues = [](TWPRichText& text, TSubdoc&) {
        text.LoadFromPlainText("Total: 42");
        return true;
    };
    Select(FChild);
    TClassView::ShowSelectedItem(FWindow);
    // The hook is cleared right after use so it cannot reach later tests that share the global
    // hooks.
    ItemDisplayHooks().AssertCalculatedCellValues = nullptr;
    EXPECT_EQ(FWindow.Note.PlainText().toStdString(), "Total: 42");
    EXPECT_EQ(FProject.NoteText(*FChild), "Total: 42");
    EXPECT_FALSE(FView.Modified) << "the marks are put back";
}

TEST_F(ClassViewDisplayTest, AnEditedNoteIsCommittedOnlyWhenItsItemIsMarkedModified)
{
    FProject.StoreNote(*FChild, "Before");
    Select(FChild);
    TClassView::ShowSelectedItem(FWindow);
    FWindow.Note.LoadFromPlainText("Typed but not marked");
    // Typed text without a modified mark on the item is not committed.
    TClassView::RefreshSubdocs(FWindow);
    EXPECT_EQ(FProject.NoteText(*FChild), "Before");

    FWindow.Note.LoadFromPlainText("After");
    FChild->SetModified(true);
    TClassView::RefreshSubdocs(FWindow);
    EXPECT_EQ(FProject.NoteText(*FChild), "After");
}

TEST_F(ClassViewDisplayTest, ANoteWithAPageWiderThanHighIsShownInLandscape)
{
    TWPRichText wide;
    wide.LoadFromPlainText("Wide");
    WPFormat::TPageSettings page = wide.Page();
    // Swapping the paper sides of a default page makes it wider than high.
    std::swap(page.PaperWidth, page.PaperHeight);
    wide.SetPage(page);
    FProject.StoreBytes(*FChild, wide.SaveToRtf());
    Select(FChild);
    TClassView::ShowSelectedItem(FWindow);
    EXPECT_TRUE(FChild->Landscape);
    EXPECT_TRUE(FWindow.Note.Landscape());
    // The shown page keeps its height above its width and marks landscape through its flag
    // instead.
    EXPECT_GT(FWindow.Note.Page().PaperHeight, FWindow.Note.Page().PaperWidth);
}

TEST_F(ClassViewDisplayTest, ARebuildReselectsTheLastItemOrTheFirstNode)
{
    // LastKey matches Other's NoteHdrSK3 key, so the rebuild reselects Other and reports a nonzero
    // result.
    FWindow.LastKey = "K-OTHER";
    FOther->NoteHdrSK3 = "K-OTHER";
    EXPECT_NE(TClassView::RebuildViewWindow(FWindow), 0u);
    EXPECT_EQ(UtlTV::ItemOf(FWindow.Tree, FWindow.Tree.Selected()), FOther);

    // An unknown key with nothing selected falls back to the first node, Root.
    FWindow.LastKey = "GONE";
    FWindow.Tree.Select(0);
    TClassView::RebuildViewWindow(FWindow);
    EXPECT_EQ(UtlTV::ItemOf(FWindow.Tree, FWindow.Tree.Selected()), FRoot);

    // A window whose view has no items clears its editor.
    TView& empty = FProject.AddView("Empty");
    // A fresh window over an empty view: the rebuild returns 0 and clears the leftover note.
    TFakeViewWindow window;
    window.BaseView = &empty;
    window.Params.LoadFromView(empty);
    window.Note.LoadFromPlainText("left over");
    EXPECT_EQ(TClassView::RebuildViewWindow(window), 0u);
    EXPECT_TRUE(window.Note.IsEmpty());
}

TEST_F(ClassViewDisplayTest, FillingWithAParentAndLaterItsChildGivesOneNodePerItem)
{
    // Refilling replaces the nodes made in the constructor, because exactly three handles remain.
    // Child is placed under Root rather than at the top, so ChildCount(0), the top-level count, is
    // 2.
    TClassView::FillTree(FWindow.Params, {FRoot, FChild, FOther}, FWindow.Tree, true, false);
    std::vector<TObjHandle> data;
    UtlTV::CollectData(FWindow.Tree, data);
    EXPECT_EQ(data, (std::vector<TObjHandle>{FRoot->Handle(), FChild->Handle(), FOther->Handle()}));
    EXPECT_EQ(FWindow.Tree.ChildCount(0), 2);
}

} // namespace
