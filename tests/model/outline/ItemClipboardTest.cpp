#include "outline/ItemClipboard.h"

#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "outline/UtlTV.h"

#include <gtest/gtest.h>

namespace
{

class ItemClipboardTest : public ::testing::Test
{
protected:
    ItemClipboardTest()
    {
        FA = &FProject.AddItem(FView, "A");
        FA1 = &FProject.AddItem(FView, "A1", FA);
        FA2 = &FProject.AddItem(FView, "A2", FA);
        FB = &FProject.AddItem(FView, "B");
        FProject.StoreNote(*FA1, "note A1");
        FWindow = &OpenWindow(FView);
    }

    // A view window showing the whole view, made active.
    TFakeViewWindow& OpenWindow(TView& view)
    {
        TFakeViewWindow& window = FMain.AddWindow();
        view.FillTreeView(window.Tree, false);
        window.BaseView = &view;
        FMain.Active = &window;
        return window;
    }
    TNodeHandle NodeOf(TFakeViewWindow& window, TSubdoc* item)
    {
        return UtlTV::FindNodeByData(window.Tree, item->Handle());
    }
    // The outline with each node's text and whether its item is an original (o) or a copy (c).
    std::string Shown(TFakeViewWindow& window)
    {
        std::string out;
        TNodeList nodes;
        UtlTV::CollectNodes(window.Tree, nodes);
        for (TNodeHandle node : nodes) {
            int depth = 0;
            for (TNodeHandle p = window.Tree.Parent(node); p; p = window.Tree.Parent(p))
                ++depth;
            TSubdoc* item = UtlTV::ItemOf(window.Tree, node);
            const bool original = item == FA || item == FA1 || item == FA2 || item == FB;
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + (item ? item->TreeText : "?") +
                   (original ? " o" : " c") + "\n";
        }
        return out;
    }

    TFakeUserId FUser{"USER-5"};
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TFakeMainWindow FMain;
    TSeamGuard<TMainWindowPort> FMainGuard{&FMain, InstallMainWindow};
    TModelProject FProject;
    TView& FView = FProject.AddView("Plan");
    TSubdoc *FA, *FA1, *FA2, *FB;
    TFakeViewWindow* FWindow;
    TItemClipboard FClipboard{&FProject.Log};
};

TEST_F(ItemClipboardTest, CopyAndPasteCopiesTheSubtreeAfterTheTarget)
{
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCopy(FClipboard);
    EXPECT_TRUE(FClipboard.ClipboardCopyMode);
    FWindow->Tree.Select(NodeOf(*FWindow, FB));
    StandardPaste(FClipboard);
    EXPECT_EQ(Shown(*FWindow), "A o\n  A1 o\n  A2 o\nB o\nA c\n  A1 c\n  A2 c\n");
    EXPECT_EQ(TModelProject::Outline(FView), "A\n  A1\n  A2\nB\nA\n  A1\n  A2\n");
    TSubdoc* copy = UtlTV::ItemOf(FWindow->Tree, FWindow->Tree.Selected());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, FA);
    EXPECT_NE(copy->NoteHdrSK1, FA->NoteHdrSK1);
    EXPECT_EQ(FProject.NoteText(*copy->Children[0]), "note A1");
    EXPECT_EQ(FView.Items.Count(), 7);
    EXPECT_EQ(FWindow->Calls.back(), "MarkViewModified Plan");

    // A second paste copies again; onto the clipboard node itself the copy goes right after it.
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardPaste(FClipboard);
    EXPECT_EQ(FView.Items.Count(), 10);
    EXPECT_EQ(TModelProject::Outline(FView), "A\n  A1\n  A2\nA\n  A1\n  A2\nB\nA\n  A1\n  A2\n");
}

TEST_F(ItemClipboardTest, PasteInsideTheClipboardNodesOwnSubtreeDoesNothing)
{
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCut(FClipboard, &FProject.Project());
    EXPECT_FALSE(FClipboard.ClipboardCopyMode);
    FWindow->Tree.Select(NodeOf(*FWindow, FA1));
    const std::string before = Shown(*FWindow);
    StandardPaste(FClipboard);
    EXPECT_EQ(Shown(*FWindow), before);
    EXPECT_EQ(FView.Items.Count(), 4);
    EXPECT_EQ(FClipboard.ClipboardItem, 0u);
    EXPECT_TRUE(FClipboard.ClipboardCopyMode);
    EXPECT_EQ(FWindow->Calls.back(), "MarkViewModified Plan");
}

TEST_F(ItemClipboardTest, PasteAfterACutInABaseViewMovesTheItems)
{
    TView& other = FProject.AddView("Other");
    TSubdoc& x = FProject.AddItem(other, "X");
    TFakeViewWindow& target = OpenWindow(other);
    FMain.Active = FWindow;
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCut(FClipboard, &FProject.Project());
    EXPECT_TRUE(FClipboard.CutFromBaseView);
    EXPECT_TRUE(FProject.Project().RemovedItems.empty());

    FMain.Active = &target;
    target.Tree.Select(NodeOf(target, &x));
    StandardPaste(FClipboard);
    // The cut nodes are gone; the items themselves moved, keys and notes with them.
    EXPECT_EQ(Shown(*FWindow), "B o\n");
    EXPECT_EQ(Shown(target), "A o\n  A1 o\n  A2 o\nX c\n");
    EXPECT_EQ(TModelProject::Outline(other), "A\n  A1\n  A2\nX\n");
    EXPECT_EQ(TModelProject::Outline(FView), "B\n");
    EXPECT_EQ(FA->View, &other);
    EXPECT_TRUE(other.Items.Contains(FA1));
    EXPECT_EQ(FProject.NoteText(*FA1), "note A1");
    EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);
    EXPECT_TRUE(FProject.Project().RemovedItems.empty());
    // The clipboard now holds the pasted node, and a second paste copies.
    EXPECT_TRUE(FClipboard.ClipboardCopyMode);
    EXPECT_EQ(FClipboard.ClipboardItem, NodeOf(target, FA));
    StandardPaste(FClipboard);
    EXPECT_EQ(other.Items.Count(), 7);
}

TEST_F(ItemClipboardTest, AMoveRightBehindItsOwnPlaceKeepsTheViewInTheOutlinesOrder)
{
    // Cut A and paste it onto itself: the copy goes right after A, whose node then goes, so A
    // stays where it was, before B - in the outline and in the view.
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCut(FClipboard, &FProject.Project());
    StandardPaste(FClipboard);
    EXPECT_EQ(Shown(*FWindow), "A o\n  A1 o\n  A2 o\nB o\n");
    EXPECT_EQ(TModelProject::Outline(FView), "A\n  A1\n  A2\nB\n");

    // The same among children: A1 stays before A2.
    FWindow->Tree.Select(NodeOf(*FWindow, FA1));
    StandardCut(FClipboard, &FProject.Project());
    StandardPaste(FClipboard);
    EXPECT_EQ(Shown(*FWindow), "A o\n  A1 o\n  A2 o\nB o\n");
    EXPECT_EQ(TModelProject::Outline(FView), "A\n  A1\n  A2\nB\n");
    EXPECT_EQ(FView.Items.Count(), 4);
}

TEST_F(ItemClipboardTest, PasteAfterACutIntoAnotherProjectCopiesAndRemovesTheOriginals)
{
    TModelProject second;
    TView& elsewhere = second.AddView("Elsewhere");
    TSubdoc& y = second.AddItem(elsewhere, "Y");
    TFakeViewWindow& target = OpenWindow(elsewhere);
    FMain.Active = FWindow;
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCut(FClipboard, &FProject.Project());
    FMain.Active = &target;
    target.Tree.Select(NodeOf(target, &y));
    StandardPaste(FClipboard);
    EXPECT_EQ(TModelProject::Outline(elsewhere), "A\n  A1\n  A2\nY\n");
    EXPECT_EQ(second.NoteText(*elsewhere.Roots[0]->Children[0]), "note A1");
    EXPECT_EQ(Shown(target), "A c\n  A1 c\n  A2 c\nY c\n");
    for (TSubdoc* item : {FA, FA1, FA2})
        EXPECT_TRUE(item->Removed) << item->TreeText;
    EXPECT_FALSE(FB->Removed);
    EXPECT_EQ(FProject.Project().RemovedItems, (std::vector<TSubdoc*>{FA, FA1, FA2}));
    target.Tree.Clear(); // its items go with the second project
}

TEST_F(ItemClipboardTest, ItemsMovedIntoAnotherProjectNeverComeBackInTheirOwn)
{
    ASSERT_TRUE(FProject.Project().SaveToClient()) << "the items have rows, as in a stored project";
    TModelProject second;
    TView& elsewhere = second.AddView("Elsewhere");
    TSubdoc& y = second.AddItem(elsewhere, "Y");
    TFakeViewWindow& target = OpenWindow(elsewhere);
    FMain.Active = FWindow;
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCut(FClipboard, &FProject.Project());
    FMain.Active = &target;
    target.Tree.Select(NodeOf(target, &y));
    StandardPaste(FClipboard);
    ASSERT_EQ(TModelProject::Outline(elsewhere), "A\n  A1\n  A2\nY\n");

    // The originals left their view, as deleted items do ...
    EXPECT_EQ(TModelProject::Outline(FView), "B\n");
    EXPECT_EQ(FView.Items.Count(), 1);
    for (TSubdoc* item : {FA, FA1, FA2})
        EXPECT_FALSE(FView.Items.Contains(item)) << item->TreeText;
    // ... so the window's outline rebuilt from the view shows none of them ...
    FWindow->Tree.Clear();
    FView.FillTreeView(FWindow->Tree, false);
    EXPECT_EQ(Shown(*FWindow), "B o\n");
    // ... and no save brings them back: the first deletes their rows, the next keeps them deleted.
    for (const int save : {1, 2}) {
        SCOPED_TRACE("save " + std::to_string(save));
        ASSERT_TRUE(FProject.Project().SaveToClient());
        EXPECT_EQ(FProject.RowCount("memNoteHdr"), 1);
        TViewSet reopened(nullptr, &FProject.Log, nullptr);
        reopened.Tables = &FProject.Tables();
        ASSERT_TRUE(reopened.LoadFromClient());
        ASSERT_EQ(reopened.ViewCount(), 1);
        EXPECT_EQ(TModelProject::Outline(*reopened.GetView(0)), "B\n");
    }
    EXPECT_EQ(FProject.RowCount("memControls"), 3) << "one deletion record per item";
    target.Tree.Clear(); // its items go with the second project
}

TEST_F(ItemClipboardTest, PasteAfterACutInAComposedWindowCopiesAndKeepsTheItems)
{
    FWindow->BaseView = nullptr; // a window composed of chosen items
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCut(FClipboard, &FProject.Project());
    EXPECT_FALSE(FClipboard.CutFromBaseView);
    FWindow->Tree.Select(NodeOf(*FWindow, FB));
    StandardPaste(FClipboard);
    EXPECT_EQ(Shown(*FWindow), "B o\nA c\n  A1 c\n  A2 c\n");
    // The cut items stay in their view; only their nodes went.
    EXPECT_EQ(TModelProject::Outline(FView), "A\n  A1\n  A2\nB\nA\n  A1\n  A2\n");
    EXPECT_FALSE(FA->Removed);
}

TEST_F(ItemClipboardTest, ClipboardNodeLivesWithItsWindow)
{
    FWindow->Tree.Select(NodeOf(*FWindow, FA));
    StandardCopy(FClipboard);
    EXPECT_EQ(FClipboard.ClipboardNode().Window, FWindow);
    TFakeViewWindow& target = OpenWindow(FView);
    FMain.CloseWindow(*FWindow);
    EXPECT_EQ(FClipboard.ClipboardNode().Window, nullptr);
    target.Tree.Select(UtlTV::FirstNode(target.Tree));
    const std::string before = target.Tree.Dump();
    StandardPaste(FClipboard);
    EXPECT_EQ(target.Tree.Dump(), before);
    // An empty clipboard still marks the window's view modified.
    EXPECT_EQ(target.Calls, std::vector<std::string>{"MarkViewModified Plan"});
}

TEST_F(ItemClipboardTest, EditorsAndEditBoxesUseTheSystemClipboard)
{
    FWindow->Active = TActiveControl::NoteEditor;
    StandardCut(FClipboard, &FProject.Project());
    StandardCopy(FClipboard);
    StandardPaste(FClipboard);
    FWindow->Active = TActiveControl::EditBox;
    StandardPaste(FClipboard);
    FWindow->Active = TActiveControl::Other;
    StandardPaste(FClipboard);
    EXPECT_EQ(FWindow->Calls,
              (std::vector<std::string>{"CutToClipboard", "CopyToClipboard", "PasteFromClipboard",
                                        "MarkViewModified Plan", "PasteFromClipboard"}));
    EXPECT_EQ(FClipboard.ClipboardItem, 0u);

    // Without an active view window nothing happens at all.
    FMain.Active = nullptr;
    FWindow->Calls.clear();
    StandardCut(FClipboard, &FProject.Project());
    StandardPaste(FClipboard);
    EXPECT_TRUE(FWindow->Calls.empty());
}

} // namespace
