/*
 * Checks TSubDocSet, the per-view collection of outline items, together with the view and project
 * calls built on it. Items are added, found, taken out and put back in order. Clear releases
 * cells. Copying and moving work within a project and across projects, and AdoptChildren takes
 * over another project's items. DeleteItemTrees removes subtrees and records them for the save.
 * The fixture hands a fake user id "USER-3" to InstallUserId and builds a project with one view,
 * "Source". TModelProject supplies the helpers that add items, store notes and print outlines.
 */
#include "outline/SubDocSet.h"

#include "FakeWindows.h"
#include "ModelProject.h"
#include "Seam.h"
#include "cells/UWqCells.h"
#include "outline/ClassView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{

// Records which items the cell owner was asked to release.
class TRecordingCellOwner : public TCellOwner
{
public:
    // Records only the number of items in each ReleaseItems call, so a test can check how many
    // calls came and how many items each covered.
    void ReleaseItems(const std::vector<TSubdoc*>& items) override { Released.push_back(items.size()); }
    std::vector<size_t> Released;
};

class SubDocSetTest : public ::testing::Test
{
protected:
    // Item captions in set order, Item(0) to Item(Count() − 1).
    std::vector<std::string> Captions(const TSubDocSet& set)
    {
        std::vector<std::string> captions;
        for (int i = 0; i < set.Count(); ++i)
            captions.push_back(set.Item(i)->TreeText);
        return captions;
    }

    TFakeUserId FUser{"USER-3"};
    // FUser is declared first, so it exists when the guard hands it to InstallUserId; the "USER-3"
    // stamps checked below come from it.
    TSeamGuard<TUserIdPort> FUserGuard{&FUser, InstallUserId};
    TModelProject FProject;
    TView& FView = FProject.AddView("Source");
};

TEST_F(SubDocSetTest, ItemsAreAddedFoundAndTakenOutInOrder)
{
    TSubDocSet& set = FView.Items;
    TSubdoc* a = set.AddItem("A");
    TSubdoc* b = set.AddItem("B");
    TSubdoc* c = set.AddItem("C");
    // Each new item gets a 20-character NoteHdrSK1 that differs from the other items' keys.
    EXPECT_EQ(a->NoteHdrSK1.size(), 20u);
    EXPECT_NE(a->NoteHdrSK1, b->NoteHdrSK1);
    EXPECT_EQ(a->View, &FView);
    a->NoteHdrSK3 = "K";
    c->NoteHdrSK3 = "K";
    // With a and c both keyed "K", FindBySK3 gives c. Keys are matched as they stand, so " K " and
    // a blank key find nothing.
    EXPECT_EQ(set.FindBySK3("K"), c);
    EXPECT_EQ(set.FindBySK3(" K "), nullptr);
    EXPECT_EQ(set.FindBySK3("   "), nullptr);
    // With three items, indices outside 0 to 2 give null instead of failing.
    EXPECT_EQ(set.Item(3), nullptr);
    EXPECT_EQ(set.Item(-1), nullptr);

    // Remove hands ownership back to the caller; a second Remove of the same item returns null.
    std::unique_ptr<TSubdoc> owned = set.Remove(b);
    EXPECT_EQ(owned.get(), b);
    EXPECT_EQ(set.Remove(b), nullptr);
    EXPECT_EQ(Captions(set), (std::vector<std::string>{"A", "C"}));
    // Include appends, so B now follows C.
    set.Include(std::move(owned));
    EXPECT_EQ(Captions(set), (std::vector<std::string>{"A", "C", "B"}));

    // Many items out and back in stay in order (the set compacts its slots as it goes).
    std::vector<TSubdoc*> many;
    // Adds 300 items, N0 to N299, after A, C, B. Taking out the 150 even ones leaves 153: N1 at
    // index 3 and N299 at index 3 + 149 = 152.
    for (int i = 0; i < 300; ++i)
        many.push_back(set.AddItem("N" + std::to_string(i)));
    std::vector<std::unique_ptr<TSubdoc>> out;
    for (int i = 0; i < 300; i += 2)
        out.push_back(set.Remove(many[static_cast<size_t>(i)]));
    EXPECT_EQ(set.Count(), 3 + 150);
    EXPECT_EQ(set.Item(3)->TreeText, "N1");
    EXPECT_EQ(set.Item(152)->TreeText, "N299");
    // The even items come back in removal order after the 153 remaining, so N0 lands at index 153
    // and the count is 303.
    for (auto& item : out)
        set.Include(std::move(item));
    EXPECT_EQ(set.Count(), 303);
    EXPECT_EQ(set.Item(153)->TreeText, "N0");
}

TEST_F(SubDocSetTest, ClearReleasesTheCellsAndForgetsRemovedItems)
{
    TRecordingCellOwner owner;
    TSeamGuard<TCellOwner> ownerGuard(&owner, InstallCellOwner);
    // A has child B, is marked removed and holds one cell, so Clear must deal with a tree, a
    // removed mark and cells at once.
    TSubdoc& a = FProject.AddItem(FView, "A");
    FProject.AddItem(FView, "B", &a);
    FProject.Project().MarkItemRemoved(&a);
    TWqCell cell(&a);
    a.Cells.push_back(&cell);
    a.CalcState = 1;
    FView.Items.Clear();
    // One ReleaseItems call covers both items. Clear also empties the roots and the project's list
    // of removed items.
    EXPECT_EQ(owner.Released, std::vector<size_t>{2});
    EXPECT_EQ(FView.Items.Count(), 0);
    EXPECT_TRUE(FView.Roots.empty());
    EXPECT_TRUE(FProject.Project().RemovedItems.empty());
}

TEST_F(SubDocSetTest, CopyItemCopiesOneItemWithItsNoteAfterTheSibling)
{
    TSubdoc& parent = FProject.AddItem(FView, "Parent");
    TSubdoc& first = FProject.AddItem(FView, "First", &parent);
    TSubdoc& second = FProject.AddItem(FView, "Second", &parent);
    TSubdoc& source = FProject.AddItem(FView, "Source");
    FProject.AddItem(FView, "Child of source", &source);
    source.Descriptor = "Made as Source";
    source.LocAddresses.Add("folder-1");
    source.LocAddresses.Add("folder-2");
    source.WebAddresses.Add("web-1");
    source.LocInclude = "*.txt";
    source.PageBreak = source.ReadOnly = true;
    source.NoteHdrSK3 = "SRC";
    FProject.StoreNote(source, "the note");

    TView& target = FProject.AddView("Target");
    // The copy goes under parent right after first. It keeps the caption, the descriptor, the
    // flags and the note, and only the first folder address. It gets no web addresses, no
    // LocInclude, no children and new keys. The source is not left checked out.
    TSubdoc* copy = target.Items.CopyItem(&parent, &first, &source);
    EXPECT_EQ(parent.Children, (std::vector<TSubdoc*>{&first, copy, &second}));
    EXPECT_EQ(copy->Parent, &parent);
    EXPECT_EQ(copy->View, &target);
    EXPECT_TRUE(target.Items.Contains(copy));
    EXPECT_EQ(copy->TreeText, "Source");
    EXPECT_EQ(copy->Descriptor, "Made as Source");
    EXPECT_EQ(copy->LocAddresses.Strings(), std::vector<std::string>{"folder-1"});
    EXPECT_TRUE(copy->WebAddresses.Empty());
    EXPECT_TRUE(copy->LocInclude.empty());
    EXPECT_TRUE(copy->Children.empty());
    EXPECT_TRUE(copy->PageBreak && copy->ReadOnly);
    EXPECT_NE(copy->NoteHdrSK1, source.NoteHdrSK1);
    EXPECT_NE(copy->NoteHdrSK3, "SRC");
    EXPECT_EQ(FProject.NoteText(*copy), "the note");
    EXPECT_FALSE(source.CheckedOut());

    // A sibling that is not a child of the parent puts the copy first; without a parent the copy
    // goes among the view's roots.
    TSubdoc* front = target.Items.CopyItem(&parent, &source, &second);
    EXPECT_EQ(parent.Children.front(), front);
    TSubdoc* root = target.Items.CopyItem(nullptr, nullptr, &second);
    EXPECT_EQ(target.Roots.front(), root);
    EXPECT_EQ(root->Parent, nullptr);
}

TEST_F(SubDocSetTest, MoveItemWithinAProjectTakesTheSubtreeAlong)
{
    TSubdoc& a = FProject.AddItem(FView, "A");
    TSubdoc& a1 = FProject.AddItem(FView, "A1", &a);
    TSubdoc& a11 = FProject.AddItem(FView, "A11", &a1);
    TSubdoc& b = FProject.AddItem(FView, "B");
    a.NoteHdrSK3 = "KA";
    const std::string sk1 = a.NoteHdrSK1;
    a.WebAddresses.Add("web");
    TView& other = FProject.AddView("Other");
    TSubdoc& x = FProject.AddItem(other, "X");

    // With no parent and sibling x, A goes after X among the other view's roots, and A1 and A11 go
    // with it.
    EXPECT_EQ(other.Items.MoveItem(nullptr, &x, &a), &a);
    EXPECT_EQ(TModelProject::Outline(FView), "B\n");
    EXPECT_EQ(TModelProject::Outline(other), "X\nA\n  A1\n    A11\n");
    for (TSubdoc* item : {&a, &a1, &a11}) {
        EXPECT_EQ(item->View, &other);
        EXPECT_TRUE(other.Items.Contains(item));
        EXPECT_FALSE(FView.Items.Contains(item));
    }
    EXPECT_EQ(a.NoteHdrSK1, sk1); // keys, references and flags stay
    EXPECT_EQ(a.NoteHdrSK3, "KA");
    EXPECT_EQ(a.WebAddresses.Count(), 1);
    // The stamp reads the fake user installed by the fixture.
    EXPECT_EQ(a.NoteHdrSK6, "USER-3");
    EXPECT_FALSE(a.Removed);

    // Under a sibling of its own view, and never into its own sub-tree.
    EXPECT_EQ(other.Items.MoveItem(&x, nullptr, &a1), &a1);
    EXPECT_EQ(TModelProject::Outline(other), "X\n  A1\n    A11\nA\n");
    // A11 lies inside X's subtree, and X cannot be its own parent, so both moves return null and
    // change nothing.
    EXPECT_EQ(other.Items.MoveItem(&a11, nullptr, &x), nullptr);
    EXPECT_EQ(other.Items.MoveItem(&x, nullptr, &x), nullptr);
    EXPECT_EQ(TModelProject::Outline(other), "X\n  A1\n    A11\nA\n");
    EXPECT_TRUE(FView.Items.Contains(&b));
}

TEST_F(SubDocSetTest, MoveItemIntoAnotherProjectCopiesTheItemAndTakesItOutOfItsView)
{
    TSubdoc& a = FProject.AddItem(FView, "A");
    TSubdoc& a1 = FProject.AddItem(FView, "A1", &a);
    TSubdoc& a2 = FProject.AddItem(FView, "A2", &a);
    FProject.AddItem(FView, "B");
    FProject.StoreNote(a, "note of A");
    TModelProject second;
    TView& target = second.AddView("Elsewhere");
    // Across projects the item is copied without its children. The copy gets the note and exactly
    // one memNoteHdr row in the second project.
    TSubdoc* copy = target.Items.MoveItem(nullptr, nullptr, &a);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &a);
    EXPECT_EQ(TModelProject::Outline(target), "A\n");
    EXPECT_EQ(second.NoteText(*copy), "note of A");
    EXPECT_EQ(second.RowCount("memNoteHdr"), 1);
    // The item leaves its view, marked removed in its project; its children stay, in its place.
    EXPECT_EQ(TModelProject::Outline(FView), "A1\nA2\nB\n");
    EXPECT_FALSE(FView.Items.Contains(&a));
    EXPECT_TRUE(FView.Items.Contains(&a1));
    EXPECT_EQ(a1.Parent, nullptr);
    EXPECT_TRUE(a.Children.empty());
    EXPECT_TRUE(a.Removed);
    EXPECT_FALSE(a1.Removed || a2.Removed);
    EXPECT_EQ(FProject.Project().RemovedItems, std::vector<TSubdoc*>{&a});
    EXPECT_TRUE(second.Project().RemovedItems.empty());

    // Under a parent the children take the item's place among its siblings.
    TSubdoc& p = FProject.AddItem(FView, "P");
    TSubdoc& q = FProject.AddItem(FView, "Q", &p);
    FProject.AddItem(FView, "Q1", &q);
    FProject.AddItem(FView, "R", &p);
    target.Items.MoveItem(nullptr, nullptr, &q);
    EXPECT_EQ(TModelProject::Outline(FView), "A1\nA2\nB\nP\n  Q1\n  R\n");
    EXPECT_EQ(FView.Items.Count(), 6);
}

TEST_F(SubDocSetTest, AdoptChildrenFromAnotherProjectMarksThemRemovedThere)
{
    TModelProject second;
    TView& target = second.AddView("Target");
    TSubdoc& holder = second.AddItem(target, "Holder");
    TSubdoc& c1 = FProject.AddItem(FView, "C1");
    TSubdoc& c11 = FProject.AddItem(FView, "C11", &c1);
    TSubdoc& c2 = FProject.AddItem(FView, "C2");
    // The children are attached by hand while still in FProject's view, so AdoptChildren must take
    // them and C11 from that view.
    holder.Children = {&c1, &c2};
    target.Items.AdoptChildren(&holder, &FView);
    for (TSubdoc* item : {&c1, &c11, &c2}) {
        EXPECT_EQ(item->View, &target);
        EXPECT_TRUE(target.Items.Contains(item));
        EXPECT_TRUE(item->Removed);
    }
    EXPECT_EQ(c1.Parent, &holder);
    EXPECT_EQ(c11.Parent, &c1);
    // Each after its own descendants.
    EXPECT_EQ(FProject.Project().RemovedItems, (std::vector<TSubdoc*>{&c11, &c1, &c2}));
    // Empties FProject's removed list, because those items now belong to the second project.
    FProject.Project().RemovedItems.clear(); // they now belong to the second project
}

TEST_F(SubDocSetTest, DeleteItemTreesTakesEachSubtreeOutOfTheViewAndMarksItRemoved)
{
    // A (B (C, D), E), F; G in another view. The tops in any order, repeated or nested, delete
    // each item once, its descendants with it.
    const struct {
        const char* Name;
        std::vector<const char*> Tops;
        std::string Left;     // the tree that stays, captions with their children in brackets
        std::string Gone;     // the deleted captions in the order they went
        std::string Isolated; // what stays of the isolated roots B and F
    } cases[] = {
        {"a leaf", {"C"}, "A(B(D)E)F", "C", "BF"},
        {"a child with its children", {"B"}, "A(E)F", "DCB", "F"},
        {"a root with its tree", {"A"}, "F", "EDCBA", "F"},
        {"an ancestor before its descendant", {"A", "C"}, "F", "EDCBA", "F"},
        {"descendants first, as Empty View lists them", {"D", "C", "B", "A"}, "F", "DCBEA", "F"},
        {"the same item twice", {"F", "F"}, "A(B(CD)E)", "F", "B"},
        {"another view's item is not this set's", {"G", "E"}, "A(B(CD))F", "E", "BF"},
        {"nothing", {}, "A(B(CD)E)F", "", "BF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case rebuilds the tree from an empty set and an empty removed list.
        FView.Items.Clear();
        FProject.Project().RemovedItems.clear();
        std::map<std::string, TSubdoc*> items;
        auto add = [&](const char* caption, const char* parent) {
            items[caption] = &FProject.AddItem(FView, caption, parent ? items.at(parent) : nullptr);
        };
        // The comma operator runs the calls left to right, so each parent exists before items.at
        // looks it up.
        add("A", nullptr), add("B", "A"), add("C", "B"), add("D", "B"), add("E", "A"), add("F", nullptr);
        TView& other = FProject.AddView("Other");
        items["G"] = &FProject.AddItem(other, "G");
        FView.IsolatedRoots = {items["B"], items["F"]};
        // The deleted items are out of the set, so their returned handles are mapped back to
        // captions through this table made beforehand.
        std::map<TObjHandle, std::string> captionOf;
        for (const auto& [caption, item] : items)
            captionOf[item->Handle()] = caption;

        std::vector<TSubdoc*> tops;
        for (const char* top : c.Tops)
            tops.push_back(items.at(top));
        // With A as the top, removal runs E, D, C, B, A. With tops D, C, B, A, removal runs D, C,
        // then B with no children left, then E, then A.
        const std::vector<TObjHandle> gone = FView.Items.DeleteItemTrees(tops);

        std::string goneText;
        for (const TObjHandle handle : gone)
            goneText += captionOf.at(handle);
        EXPECT_EQ(goneText, c.Gone);
        // The tree that stays, walked from the roots; every item in it is still in the set.
        std::string left;
        std::vector<std::string> stack;
        // The lambda takes itself as a parameter so that it can recurse over each item's children.
        auto walk = [&](auto&& self, const std::vector<TSubdoc*>& list) -> void {
            for (TSubdoc* item : list) {
                EXPECT_TRUE(FView.Items.Contains(item)) << item->TreeText;
                EXPECT_FALSE(item->Removed) << item->TreeText;
                left += item->TreeText;
                if (!item->Children.empty()) {
                    left += "(";
                    self(self, item->Children);
                    left += ")";
                }
            }
        };
        walk(walk, FView.Roots);
        EXPECT_EQ(left, c.Left);
        // The view holds 6 items and each caption is one character, so the length of Gone is the
        // number deleted.
        EXPECT_EQ(FView.Items.Count(), static_cast<int>(6 - c.Gone.size()));
        std::string isolated;
        for (const TSubdoc* item : FView.IsolatedRoots)
            isolated += item->TreeText;
        EXPECT_EQ(isolated, c.Isolated);
        // The project keeps the deleted items, marked, so that the save deletes their rows.
        std::string marked;
        for (const TSubdoc* item : FProject.Project().RemovedItems) {
            EXPECT_TRUE(item->Removed);
            marked += item->TreeText;
        }
        EXPECT_EQ(marked, c.Gone);
        // G, listed as a top in one case, belongs to another view and must stay in it.
        EXPECT_TRUE(other.Items.Contains(items["G"]));
    }
}

TEST_F(SubDocSetTest, HasTextLooksAtTheStoredNotes)
{
    TSubdoc& a = FProject.AddItem(FView, "A");
    FProject.AddItem(FView, "B");
    EXPECT_FALSE(FView.HasText());
    FProject.StoreNote(a, "words");
    // The view has text only once a note is stored for one of its items. Checking for it does not
    // leave the item checked out.
    EXPECT_TRUE(FView.HasText());
    EXPECT_FALSE(a.CheckedOut());
}

TEST_F(SubDocSetTest, ViewSetFindsItemsAndTemplates)
{
    TView& second = FProject.AddView("Second");
    TSubdoc& a = FProject.AddItem(FView, "Weekly Report");
    TSubdoc& b = FProject.AddItem(second, "weekly  report");
    TSubdoc& c = FProject.AddItem(second, "WEEKLY-REPORT");
    a.NoteHdrSK3 = b.NoteHdrSK3 = "DUP";
    a.UseAsTemplate = c.UseAsTemplate = true;
    // SK3 is matched with letter case counting, so "dup" finds nothing.
    EXPECT_EQ(FProject.Project().FindItemBySK3("DUP"), &a);
    EXPECT_EQ(FProject.Project().FindItemBySK3("dup"), nullptr);
    // Template captions match regardless of case, spacing and punctuation; with a and c both
    // matching, c is returned. b is not a template.
    EXPECT_EQ(FProject.Project().FindTemplateItem(" weekly report "), &c);
    c.UseAsTemplate = false;
    EXPECT_EQ(FProject.Project().FindTemplateItem("Weekly Report"), &a);
    std::vector<TSubdoc*> items;
    FProject.Project().CollectItems(items);
    EXPECT_EQ(items, (std::vector<TSubdoc*>{&a, &b, &c}));

    // Marking returns the item, and marking it again does not list it twice. Unmarking clears both
    // the flag and the list entry.
    EXPECT_EQ(FProject.Project().MarkItemRemoved(&b), &b);
    FProject.Project().MarkItemRemoved(&b);
    EXPECT_EQ(FProject.Project().RemovedItems, std::vector<TSubdoc*>{&b});
    FProject.Project().UnmarkItemRemoved(&b);
    EXPECT_FALSE(b.Removed);
    EXPECT_TRUE(FProject.Project().RemovedItems.empty());
    // In bulk: each item listed once, also one listed before and one given twice.
    FProject.Project().MarkItemRemoved(&c);
    // Null is skipped. c, already listed, keeps its place, and a appears once although given
    // twice.
    FProject.Project().MarkItemsRemoved({&a, nullptr, &c, &b, &a});
    EXPECT_EQ(FProject.Project().RemovedItems, (std::vector<TSubdoc*>{&c, &a, &b}));
    EXPECT_TRUE(a.Removed && b.Removed && c.Removed);
    // CommonView gives the view shared by all the given items, and null for mixed views or an
    // empty list.
    EXPECT_EQ(TClassView::CommonView({&b, &c}), &second);
    EXPECT_EQ(TClassView::CommonView({&a, &c}), nullptr);
    EXPECT_EQ(TClassView::CommonView({}), nullptr);
}

} // namespace
