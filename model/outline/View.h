#pragma once
// TView: one named outline of items inside a project: its keys and names, its items (owned), the
// ordered list of its roots and the two further root lists of an isolated sub-tree and of a
// field-mapped selection, and the parameters its windows are made with. Views belong to their
// view set. User-interface thread only.
//
// Windows are reached through the main window's port: a view window shows a view whole when its
// base view is that view.

#include "OutlinePort.h"
#include "UBaseObj.h"
#include "outline/CreationParameters.h"
#include "outline/SubDocSet.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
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

namespace UProblemDomain
{
// Every marker of an audit document begins so; a bookmark named otherwise is the user's own.
inline constexpr const char* kAuditMarkerPrefix = "[NMRK:";
// The note editor's caption of an audit.
inline constexpr const char* kAuditTitle = "Audit:";
// Told to the user when sections of an edited audit document could not be taken back; the
// captions of those items follow, one a line.
inline constexpr const char* kAuditMissed =
    "Your changes to these items could not be taken back from the printed document, because "
    "their section markers were removed or moved. These items keep their notes as they were; "
    "copy your changes into them by hand:";
} // namespace UProblemDomain

// The hidden marker that opens the item's section of an audit document: the prefix, the item's
// NoteHdrSK1 and "]".
std::string AuditMarker(const TSubdoc& item);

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
    // Parent_SK3, ChildIndex, TreeIndex and TreeLevel recomputed from the outline
    // (TTreeNumbering at once).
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

    // --- audits (ViewAudit.cpp) ---------------------------------------------------------------
    // An audit shows the notes of several items as one document in the modal note editor (the
    // note editor port); when the person changes and keeps it, each item's section is stored back
    // into its note. Each reports its own failure under its name.
    // Every node of the outline in tree order; titled with the view's LongId.
    void AuditCurrentView(TOutline& outline);
    // The node and its descendants in pre-order; nothing for a node without an item.
    void AuditSubTree(TOutline& outline, TNodeHandle node);
    // The node's item alone; nothing for a node without an item.
    void AuditItem(TOutline& outline, TNodeHandle node);
    // A document of the notes of the items that take part (those without NoAudit; the only item
    // of a list of one in any case), each behind its hidden marker, with the page break, trimming,
    // landscape and read-only switches of the items. Sets the program's short date and time
    // formats to the project's. The notes are taken from the items in parts between which the
    // gateway runs the events; the document is made on a thread of its own meanwhile. With
    // `copies` above one, as many documents alike are made at once, each on a thread of its own.
    std::vector<std::unique_ptr<TWPRichText>> AssembleAuditDocuments(const std::vector<TSubdoc*>& items,
                                                                     int copies);
    std::unique_ptr<TWPRichText> AssembleAuditDocument(const std::vector<TSubdoc*>& items);
    // Stores each section of the edited audit document back into its item (read-only items keep
    // their notes) and the document's header, footer and page mode into the project. A section
    // whose markers are gone or out of order leaves its item unchanged and is told to the person.
    void KeepEditorChanges(TWPRichText& document, const std::vector<TSubdoc*>& items);

private:
    void RunAudit(std::vector<TSubdoc*>& items, const std::string& title);
};

// RenumberTree a part at a time: the roots in order, each root's sub-tree in pre-order, so that
// a caller may let its events run between the parts. The numbers end as RenumberTree gives them
// when the tree does not change between the parts.
class TTreeNumbering
{
public:
    explicit TTreeNumbering(TView& view) : FView(view) {}
    // Numbers up to `count` more items (at least one); true once every item is numbered.
    bool Step(size_t count);

private:
    TView& FView;
    size_t FRoot = 0;     // the next root to number
    int32_t FCounter = 0; // the next TreeIndex
    // The items whose sub-trees come next, with their depths, the next on top.
    std::vector<std::pair<TSubdoc*, int32_t>> FStack;
};
