#pragma once
// TViewSet: the object model of one open project: its views and view templates, the project's
// own keys and lists (defaults, mappings, user names, tools, affiliations, opening order), its
// options and the items removed since the last save. The view set owns its views; it reaches the
// project's tables, file manager and exception log without owning them. User-interface thread
// only; the search thread reads views and items.
//
// The project's tables map onto the model as follows (ViewSetTables.cpp): ProjView's one row is
// the project, a NoteView row a view, a NoteHdr row an item with its note, and the NoteIndx row
// of an item its place in the tree, which overrides the one in NoteHdr. LoadFromClient builds the
// model from the tables after an open; SaveToClient writes it back before every store.

#include "UBaseObj.h"
#include "UtlIniList.h"
#include "outline/NoteTexts.h"

#include <QFont>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TExceptionSet;
class TMemClient;
class TMemClientSet;
class TmtxCommon;
class TProjectManager;
class TSubdoc;
class TSystemParameterSet;
class TToolSet;
class TView;
class TViewSet;
class TWPRichText;

namespace UProblemDomain
{
inline constexpr const char* kViewSetUnit = "TViewSet";
inline constexpr const char* kProjViewClient = "memProjView";
inline constexpr const char* kNoteViewClient = "memNoteView";
inline constexpr const char* kNoteIndxClient = "memNoteIndx";
inline constexpr const char* kControlsClient = "memControls";
// The status of a deletion record in "memControls".
inline constexpr const char* kDeleted = "Deleted";
inline constexpr const char* kLoadFailed = "Failed!";
inline constexpr const char* kPageSettingsSection = "DefaultPageSettings";
inline constexpr const char* kPageModeKey = "HF_PageMode";
// A store refused because the model is not what the tables hold.
inline constexpr const char* kStoreRefused =
    "The project could not be read completely, so it is not saved: its file keeps what was last "
    "stored. Close the project and open it again.";
inline constexpr const char* kSaveFailed =
    "The project could not be written into its tables, so it was not saved: its file keeps what "
    "was last stored. The project stays open with your changes.\r\n\r\n";
// The long name of a view the person adds.
inline constexpr const char* kNewView = "New View";
inline constexpr const char* kViewTemplatesSection = "View Templates";
inline constexpr const char* kDefaultsSection = "Defaults";
inline constexpr const char* kCurrentDate = "<CURRENTDATE>";
inline constexpr const char* kNextWeek = "<NEXTWEEK>";
inline constexpr const char* kTemplateDateFormat = "YYYY-MM-DD";
inline constexpr const char* kCycleBroken = "Item in a cycle of parents made a root: ";
} // namespace UProblemDomain

// Moves the references that items of older projects still hold as plain texts (folders, web
// addresses) into the reference tables; the last step of every load. Installed by the reference
// stores; without one, such entries stay as they were loaded. Returns the one it replaced.
using TReferenceMigration = std::function<void(TViewSet&)>;
TReferenceMigration InstallReferenceMigration(TReferenceMigration migration);

class TViewSet : public TBaseObj
{
    friend class TViewSetSave;

public:
    // Every pointer is borrowed and may be null; each must outlive the view set.
    TViewSet(TSystemParameterSet* settings, TExceptionSet* exceptionSet, TToolSet* toolSet);
    ~TViewSet() override;
    TViewSet(const TViewSet&) = delete;
    TViewSet& operator=(const TViewSet&) = delete;

    // The note font a new view set starts with: the settings' "Font0" (may be null), else Arial 10.
    static QFont DefaultNoteFont(const TSystemParameterSet* settings);

    // --- views -------------------------------------------------------------------------------
    // Frees every view (last first).
    void ClearViews();
    // A new view (AutoOpen off, ViewIndex the number of views before it), appended.
    TView* AddView();
    TView* AddViewTemplate(const std::string& shortId, const std::string& longId);
    void ClearViewTemplates();
    // Frees the view; false when it is not one of this project's views.
    bool RemoveView(TView* view);
    // A view the person adds: ShortId "New Item", LongId "New View", new ViewHdrSK1 and ViewHdrSK2,
    // and a ViewHdrSK3 that no row of "memNoteView" holds (any new key without that table).
    TView* AddNewView();
    // The person may delete a view that holds no items, or only one captioned "New Item" (the
    // placeholder every new view gets).
    static bool MayDeleteView(const TView& view);
    // Takes the view out of the project with its rows: its "memNoteView" row and the "memNoteHdr"
    // row of each of its items, where the tables hold them, are deleted with a deletion record each
    // for the project's distributed copies (RecordDeletion); then the view is freed. False, nothing
    // done, when it is not one of this project's views. Raises what the tables raise; rows deleted
    // before stay deleted. Whoever keeps the view as current must let go of it first.
    bool DeleteView(TView* view);
    // The views in the order of the list; views the list leaves out follow in their own order, and
    // entries that are not this project's views are passed over.
    void OrderViews(const std::vector<const TView*>& order);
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
    // MarkItemRemoved for every item of the list (nil entries skipped), in linear time: a view
    // emptied of many items records them at once.
    void MarkItemsRemoved(const std::vector<TSubdoc*>& items);
    // Keeps an item that was taken out of its view (a dropped placeholder) alive until the view
    // set goes, so that RemovedItems and outline handles never name a freed item early.
    void KeepDetached(std::unique_ptr<TSubdoc> item);
    // ProjHdrSK2 := key; ProjHdrSK6 := the current user id.
    void StampModified(const std::string& key);
    // Every view's Modified cleared, last view first (and with it every item's text mark).
    void ClearModified();
    // Every view's AutoOpen := false.
    void ClearAutoOpen();
    // Frees every view, then one view per template with the template's names.
    void ViewsFromTemplates();

    // --- the project tables (ViewSetTables.cpp) -----------------------------------------------
    // Builds views and items from the tables. False when a step failed (reported); the model then
    // holds what was built so far and refuses every store (StoreRefused) until a load succeeds.
    bool LoadFromClient();
    // Writes the model into the tables (TViewSetSave at once). False when a step failed
    // (reported): rows posted before stay, so the tables must not be stored.
    bool SaveToClient();
    // SaveToClient for a view set whose tables hold "memNoteView"; true when there is nothing to
    // save. False when the save failed or the model must not be stored; the failure is reported.
    // A save longer than one part (TViewSetSave::kPartTime) goes on in parts between which the
    // gateway runs the events (TGateway::RunSteps), so that a large project's windows keep
    // repainting; the tables end as SaveToClient leaves them.
    bool SaveToClientIfPossible();
    // The writer of a store (TProjectManager::SetModelWriter): SaveToClientIfPossible; false with
    // the text to tell the user when the tables must not be stored.
    bool WriteForStore(std::string& failure);
    // The last load failed: the tables may hold rows the model lacks, so nothing may be stored.
    bool StoreRefused() const { return FLoadFailed; }
    // For every view with text: its parameters reloaded and its window opened; then the main
    // window cascades its children.
    void OpenViewsWithText();

    // The page font of the number (0 to 4): Font0 ... Font4.
    QFont& Font(int index);
    const QFont& Font(int index) const { return const_cast<TViewSet*>(this)->Font(index); }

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
    // Shift was held when a drag of items began in one of the project's windows: a drop into
    // another window moves them instead of copying. Kept while the project is open, never stored.
    bool DragCopies = false;
    bool ViewEditing = false;
    // The five page fonts; Font0 is the default note font.
    QFont Font0;
    QFont Font1;
    QFont Font2;
    QFont Font3;
    QFont Font4;
    // The program's configuration name, written into the project row.
    std::string Configuration;
    // The page header and footer (hidden rich texts, owned).
    std::unique_ptr<TWPRichText> HeaderText;
    std::unique_ptr<TWPRichText> FooterText;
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
    // The texts of the project's notes as searches compare them, kept while the project is open.
    TNoteTexts NoteTexts;

    // When the client's current row has the SK3 key: a deletion record for it is appended to the
    // project's "memControls" table and the row is deleted; true. Otherwise nothing happens and
    // the result is false. Callers position the row first. Raises what the tables raise.
    bool RecordDeletion(TMemClient& client, const std::string& key);

    // The item's NoteHdr row was just written by a note store (store: the row's table store;
    // stampBefore: its ChangeStamp before the write; ownRow: the row written already held the
    // item's NoteHdrSK3, or none did and it was appended). The item's rows are compared again at
    // the next save; with ownRow no other item's row changed, so the others need not be.
    void NoteRowWritten(TSubdoc& item, const TmtxCommon& store, uint64_t stampBefore, bool ownRow);

private:
    void ReportSave(const char* routine, const std::string& message);
    // The steps of LoadFromClient and SaveToClient; each raises what fails.
    void LoadProjectRow();
    void LoadViews();
    void ApplyTreePositions();
    void LoadItems();
    void SaveProjectRow();
    void SaveViews();
    void SaveRemovedItems(std::vector<std::string>& deletedKeys);
    // The NoteHdr and NoteIndx stores give the stamps the last save left them with.
    bool RowPrintsTrusted() const;

    std::vector<std::unique_ptr<TSubdoc>> FDetached;
    bool FLoadFailed = false;
    std::string FSaveFailure; // what the last failed save reported
    // The NoteHdr and NoteIndx stores and their change stamps as the last save left them: while
    // they stay so, every item's RowPrint tells what its rows hold. Null stores: not known.
    std::array<const TmtxCommon*, 2> FPrintStores{};
    std::array<uint64_t, 2> FPrintStamps{};
};

// One save of a view set into its tables (TViewSet::SaveToClient) made a part at a time, so that
// its caller may let the events run between the parts. The parts fall between items, and the
// steps are SaveToClient's in its order: whatever the parts, the tables end exactly as one
// SaveToClient leaves them, provided neither the model nor the tables change between the parts
// (the gateway holds the input meanwhile, and TBackgroundWork::AnyRunning keeps what would read
// the tables waiting). User-interface thread only; the view set must outlive the save.
class TViewSetSave
{
public:
    using TClock = std::chrono::steady_clock;
    // A part of SaveToClientIfPossible: about this long, and at most this many items' steps (an
    // item's keys, its number and its rows are a step each, and so is every stored row whose key
    // the save collects to find the rows it writes).
    static constexpr std::chrono::milliseconds kPartTime{20};
    static constexpr size_t kPartItems = 4096;

    explicit TViewSetSave(TViewSet& set);
    ~TViewSetSave();
    TViewSetSave(const TViewSetSave&) = delete;
    TViewSetSave& operator=(const TViewSetSave&) = delete;

    // Saves on for at least one item and at most `items` items, ending the part at the first item
    // after `until`. True once the save has ended (Result tells how; a failure is reported as
    // SaveToClient reports it); false when there is more to do.
    bool Step(size_t items, TClock::time_point until = TClock::time_point::max());
    bool Ended() const;
    // The save ended and wrote the whole model.
    bool Result() const;

private:
    struct TState;
    class TBudget;
    // Runs the current phase until it ends (true) or the budget is spent (false).
    bool RunPhase(TBudget& budget);
    // Collects the keys of the stored rows for the rows writer until done (true) or the budget is
    // spent (false).
    bool CollectKeys(TBudget& budget);

    std::unique_ptr<TState> FState;
};
