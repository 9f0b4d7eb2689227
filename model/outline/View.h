#pragma once
// TView: one named outline of items inside a project: its keys and names, its items (owned), the
// ordered list of its roots and the two further root lists of an isolated sub-tree and of a
// field-mapped selection, and the parameters its windows are made with. Views belong to their
// view set. User-interface thread only.
//
// Windows are reached through the main window's port: a view window shows a view whole when its
// base view is that view.

#include "UBaseObj.h"
#include "outline/CreationParameters.h"
#include "outline/SubDocSet.h"

#include <cstdint>
#include <string>
#include <vector>

class TOutline;
class TSubdoc;
class TMainWindowPort;
class TViewSet;
class TViewWindowPort;
class TIniList;
class TWPRichText;

// The text a "Defaults" value gives a template cell: today's date for "<CURRENTDATE>", a week
// later for "<NEXTWEEK>", the current date and time in the format between the first and the
// last character of any other value that begins with "<", and any other value as it stands.
// A format from project data is only ever applied by the program's own formatter.
std::string DefaultCellText(const std::string& value);
// Every named table cell of the text whose upper-cased name has a non-empty default in the
// mappings' "Defaults" section gets that default's text (DefaultCellText), written in the cell's
// own character attributes; the other cells keep their text.
void WriteDefaultCellValues(TWPRichText& text, const TIniList& mappings);

class TView : public TBaseObj
{
public:
    // A new view of the project with new ViewHdrSK1 and ViewHdrSK2 keys; the project's own keys
    // are made when missing; Parameters loaded from the view.
    explicit TView(TViewSet* viewSet);
    ~TView() override;
    TView(const TView&) = delete;
    TView& operator=(const TView&) = delete;

    TViewSet* ViewSet; // not owned
    TSubDocSet Items{this};
    std::vector<TSubdoc*> Roots; // top-level items in outline order
    std::vector<TSubdoc*> IsolatedRoots;
    std::vector<TSubdoc*> FieldMappedRoots;
    bool Isolated = false;
    bool FieldMapped = false;
    std::string ViewHdrSK1;
    std::string ViewHdrSK2;
    std::string ViewHdrSK3;
    std::string ViewHdrSK4;
    std::string ViewHdrSK6;
    int32_t ViewIndex = 0;
    std::string ShortId;
    std::string LongId;
    std::string Location;
    bool AutoOpen = false;
    bool Modified = false;
    TCreationParameters Parameters;

    // Modified := value. True also marks the project file modified and renews the view's and the
    // project's stamps; false clears every item's text-modified mark.
    void SetModified(bool value);
    // The switch cleared when its list is empty; returns it.
    bool IsIsolated();
    bool IsFieldMapped();
    // The project's ProjHdrSK1 followed by ViewHdrSK3 (a time-stamp key when both are empty).
    std::string ViewKey() const;
    std::string CreationKey() const;
    std::string WindowName() const { return "cf" + ViewKey(); }
    std::string MenuItemName() const { return "mi" + ViewKey(); }
    // ShortId with every blank replaced by "_".
    std::string ShortIdText() const;
    std::string NormalizedName() const;
    bool HasText() const { return Items.HasText(); }

    // --- windows -----------------------------------------------------------------------------
    // The last view window (in child order) whose base view is this view; nil when none.
    TViewWindowPort* FindViewWindow() const;
    bool HasWindow() const { return FindViewWindow() != nullptr; }
    // FindViewWindow, restored when minimised and brought to the front; nil when none.
    TViewWindowPort* ShowViewWindow() const;
    // The window named WindowName (restored), else a new window of the view made from fresh
    // parameters; its outline gets a selected node. Nil when the window could not be made.
    TViewWindowPort* OpenViewWindow(TMainWindowPort& mainWindow);

    // --- item tree (ItemTree.cpp) -------------------------------------------------------------
    // The root list that outlines show: the isolated roots, the field-mapped roots or Roots.
    const std::vector<TSubdoc*>& ShownRoots();
    // The list := the shown roots with their descendants in pre-order, each item once.
    void CollectItems(std::vector<TSubdoc*>& list);
    // Fills the outline with the shown roots and their descendants, each item once.
    void FillTreeView(TOutline& tree, bool card);
    // Parent_SK3, ChildIndex, TreeIndex and TreeLevel recomputed from the outline.
    void RenumberTree();
    // Roots ordered by ChildIndex; equal ChildIndex in descending NoteHdrSK3.
    void SortRootsByChildIndex();
    // The item set ordered by TreeIndex; equal TreeIndex in reverse item-set order.
    void SortItemsByTreeIndex();
    // The placeholder item of an empty view, from the view's template item when the project has
    // one; returns it.
    TSubdoc* NewItemFromTemplate(const std::string& viewHdrSK3, const std::string& key);
    // With two or more roots, drops an empty first root captioned "New Item" (or nothing) from
    // the view. Returns the dropped item's handle, for the outlines to forget; 0 when none went.
    TObjHandle DropPlaceholderItem();
};
