#pragma once
// TViewSet: the object model of one open project: its views and view templates, the project's
// own keys and lists (defaults, mappings, user names, tools, affiliations, opening order), its
// options and the items removed since the last save. The view set owns its views; it reaches the
// project's tables, file manager and exception log without owning them. User-interface thread
// only; the search thread reads views and items.
//
// This declares what items, the item tree and item texts use, and the tree building of loads;
// loading from and saving to the tables, fonts, header and footer join it later.

#include "UBaseObj.h"
#include "UtlIniList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TExceptionSet;
class TMemClientSet;
class TProjectManager;
class TSubdoc;
class TSystemParameterSet;
class TToolSet;
class TView;

namespace UProblemDomain
{
inline constexpr const char* kViewTemplatesSection = "View Templates";
inline constexpr const char* kDefaultsSection = "Defaults";
inline constexpr const char* kCurrentDate = "<CURRENTDATE>";
inline constexpr const char* kNextWeek = "<NEXTWEEK>";
inline constexpr const char* kTemplateDateFormat = "YYYY-MM-DD";
inline constexpr const char* kCycleBroken = "Item in a cycle of parents made a root: ";
} // namespace UProblemDomain

class TViewSet : public TBaseObj
{
public:
    // Every pointer is borrowed and may be null; each must outlive the view set.
    TViewSet(TSystemParameterSet* settings, TExceptionSet* exceptionSet, TToolSet* toolSet);
    ~TViewSet() override;
    TViewSet(const TViewSet&) = delete;
    TViewSet& operator=(const TViewSet&) = delete;

    // --- views -------------------------------------------------------------------------------
    // Frees every view (last first).
    void ClearViews();
    // A new view (AutoOpen off, ViewIndex the number of views before it), appended.
    TView* AddView();
    TView* AddViewTemplate(const std::string& shortId, const std::string& longId);
    void ClearViewTemplates();
    // Frees the view; false when it is not one of this project's views.
    bool RemoveView(TView* view);
    // The view at the index; nil outside.
    TView* GetView(int index) const;
    int ViewCount() const { return static_cast<int>(Views.size()); }

    // --- items -------------------------------------------------------------------------------
    // The list := the items of every view, view by view, each in item-set order.
    void CollectItems(std::vector<TSubdoc*>& list) const;
    // The first item (view order, item-set order) whose NoteHdrSK3 equals the key exactly.
    TSubdoc* FindItemBySK3(const std::string& key) const;
    // The last template item (UseAsTemplate) whose normalised caption equals the normalised text.
    TSubdoc* FindTemplateItem(const std::string& text) const;
    // Puts the item on RemovedItems (once) and sets its Removed; returns it.
    TSubdoc* MarkItemRemoved(TSubdoc* item);
    TSubdoc* UnmarkItemRemoved(TSubdoc* item);
    // Keeps an item that was taken out of its view (a dropped placeholder) alive until the view
    // set goes, so that RemovedItems and outline handles never name a freed item early.
    void KeepDetached(std::unique_ptr<TSubdoc> item);
    // ProjHdrSK2 := key; ProjHdrSK6 := the current user id.
    void StampModified(const std::string& key);
    // Every view's Modified cleared, last view first (and with it every item's text mark).
    void ClearModified();

    // --- item tree of a load (ItemTree.cpp) ---------------------------------------------------
    // The view's Roots := the items whose TreeLevel is 0, in item-set order.
    void CollectRoots(TView& view);
    // Links parents and children from the parent layout (Parent_SK3, ChildIndex); false when the
    // view's items carry none. Items that name no parent, and one item of every cycle of
    // parents (logged), become roots with TreeLevel 0; every other item gets TreeLevel 1 (its
    // depth comes with RenumberTree).
    bool BuildTreeFromParents(TView& view);
    // Links parents and children from the level layout (TreeIndex, TreeLevel). Every item that
    // no earlier item takes as a descendant becomes a root; Roots := those, in TreeIndex order.
    void BuildTreeFromLevels(TView& view);
    // The whole tree of a loaded view from whichever layout its items carry, numbered.
    void BuildTree(TView& view);

    // --- fields ------------------------------------------------------------------------------
    std::string ProjHdrSK1;
    std::string ProjHdrSK2;
    std::string ProjHdrSK3;
    std::string ProjHdrSK4;
    std::string ProjHdrSK6;
    std::string InternalId;
    std::vector<std::unique_ptr<TView>> Views;
    std::vector<std::unique_ptr<TView>> ViewTemplates;
    std::vector<TSubdoc*> RemovedItems; // not owned
    TMemClientSet* Tables = nullptr;
    TProjectManager* ProjectManager = nullptr;
    TSystemParameterSet* SystemParameterSet;
    TExceptionSet* ExceptionSet;
    TToolSet* ToolSet;
    bool ReadOnly = false;
    bool ViewEditing = false;
    int PageMode = 0;
    TStringLines Defaults;
    TStringLines Mappings;  // a section text (TIniList)
    TStringLines Usernames; // user id "=" name
    TStringLines ToolList;
    TStringLines AffiliatedProjects;
    TStringLines ViewOpeningOrder;
    bool MaximizeOnOpening = false;
    bool OrganizeOnOpening = false;
    bool IncludeInDistProc = false;
    std::array<bool, 6> EditorBars{false, false, false, false, true, false};

private:
    std::vector<std::unique_ptr<TSubdoc>> FDetached;
};
