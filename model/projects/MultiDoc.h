#pragma once
// TMultiDoc: every open project of the program, in order of opening, with the current project
// and view; the open flow (duplicates, copies of one project, distributed copies); the update
// bracket that holds back the main window's menu rebuilds while a command changes projects or
// views; the enumerations of views and items that searches and windows use; the search settings
// kept between searches; the two special projects (clipboard organizer, operations manual).
//
// Distributed merge (ProjectMerge.cpp): several users work on copies of one project, which share
// the project key but lie at different paths. A copy is merged into the open project table by
// table: rows matched by SK3, the newer SK2 wins, rows only the copy has are added, and rows named
// by a deletion record are removed. Every deletion of an item or a view leaves such a record: a
// Controls row naming the table ("ControlClient") and the SK3 ("ControlSK3") of the row deleted,
// with the status "Deleted".
//
// User-interface thread only; the search thread reads the lists the enumerations fill.

#include "OutlinePort.h"
#include "UBaseObj.h"
#include "UStartupRecord.h"
#include "outline/ItemClipboard.h"
#include "outline/ItemList.h"
#include "outline/UpdateBracket.h"
#include "projects/ComDoc.h"

#include <QPointer>

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TMainWindowPort;
class TMemClient;
class TProjectDefn;
class TStandardLocations;
class TSubdoc;
class TSystemParameterSet;
class TTableSet;
class TToolSet;
class TVersionInformation;
class TView;
class TViewSet;

namespace UMultiDoc
{
inline constexpr const char* kAlreadyOpen = "This project is already open!";
inline constexpr const char* kOpenedLocally =
    "This project has already been opened locally!\r\nDo you want to edit it anyway?";
inline constexpr const char* kEditedLocally = "This distributed project will be edited locally.\r\n\r\n";
inline constexpr const char* kResavedLocally = "This distributed project will be re-saved locally.";
inline constexpr const char* kLocalCopyUnopened =
    "The local copy of this distributed project could not be opened:\r\n  ";
inline constexpr const char* kNotReadCompletely =
    "This project could not be read completely, so it was closed unchanged:\r\n  ";
inline constexpr const char* kNotMerged = "Not updated: its changes could not be written into its tables: ";
inline constexpr const char* kAskUpdate = "Do you wish to update project\r\n  ";
inline constexpr const char* kUsingProject = "using project";
inline constexpr const char* kUpdatesObtained = "Project updates have been obtained.\r\n\r\n";
inline constexpr const char* kNoUpdatesRequired = "No project updates were required.";
inline constexpr const char* kDownloadMarks[] = {"[1]", "[2]"};
} // namespace UMultiDoc

// The search settings kept between searches (the search dialog reads and writes them).
struct TSearchOptions {
    int Scope = 1; // 0 current view, 1 current project, 3 all open projects
    bool PatternSearch = false;
    std::string TextToFind;
    bool WholeWord = false;
    bool CaseSensitive = false;
    bool FindInCaptions = false;
    bool FileWholeWords = false;
    bool FileCaseSensitive = false;
    bool FileIncludeText = false;
    bool FileIncludeSubfolders = false;
    std::string FileMasks = "*.txt, *.doc";
    std::string FileExclusions;
    std::vector<std::string> SelectedFolders;
    std::vector<std::string> RecentTexts;
    bool FindInNotes = true;
    bool FindInNoteCaptions = true;
    bool FindInFilesPage = false;
    bool FindInFileNames = true;
    bool FindInFolderNames = true;
    bool FindInWebAddresses = true;
};

// The three counts of a merge; a merge adds to them.
struct TMergeCounts {
    int Additions = 0;
    int Edits = 0;
    int Deletions = 0;
    bool Any() const { return Additions > 0 || Edits > 0 || Deletions > 0; }
};

// The projects as the project box shows them: titles in list order, each with its project.
struct TProjectChoices {
    std::vector<std::pair<std::string, TComDoc*>> Entries;
    int Selected = -1; // the current project's entry
};

// The main window's command-state table is its own (the desktop's); the list of projects keeps
// the slot and sets its force flag.
class TMenuModesPort
{
public:
    virtual ~TMenuModesPort() = default;
    // The table is applied at the next Apply even when no condition changed.
    virtual void SetForce() = 0;
    // Evaluates the conditions and, when they changed or a refresh is forced, applies the table.
    virtual void Apply() = 0;
};

class TMultiDoc : public TBaseObj, public TUpdatePort
{
public:
    // Every service is borrowed and may be null. `progressBar`: the main window has a gauge for
    // the zip progress of every project.
    TMultiDoc(TSystemParameterSet* settings, bool progressBar, const TStartupRecord& record,
              TExceptionSet* log, const TTableSet* tableSet, const TStandardLocations* locations,
              TVersionInformation* version, TToolSet* toolSet);
    // The projects still in the list are freed without questions.
    ~TMultiDoc() override;
    TMultiDoc(const TMultiDoc&) = delete;
    TMultiDoc& operator=(const TMultiDoc&) = delete;

    // --- the list of projects ---------------------------------------------------------------
    // A new, empty project, current and last in the list.
    TComDoc* NewDocument();
    // Takes the project out of the list and frees it; the first project becomes current. True.
    bool CloseDocument(TComDoc* document);
    // Closes every project, last first, asking to save the modified ones; true when all closed.
    bool CloseAll();
    // The open flow: an empty path opens the file dialog; silent asks no merge question.
    void OpenProject(TMainWindowPort& mainWindow, const std::string& path, bool silent);
    // Frees every project without questions (the program's end).
    void FreeAll();

    // Deletes a view of an open project with its rows (TViewSet::DeleteView), letting go of it
    // first when it is the current view. False, nothing done, when it is no open project's view.
    bool DeleteView(TView* view);

    TComDoc* FindDocument(TComDoc* document) const;
    TComDoc* GetDocument(int index) const;
    int DocumentCount() const { return static_cast<int>(FDocuments.size()); }
    TComDoc* FirstDocument() const { return GetDocument(0); }
    TViewSet* CurrentViewSet() const;
    TComDoc* DocumentOfViewSet(const TViewSet* viewSet) const;
    // The earliest project whose file path equals the text exactly.
    TComDoc* FindDocumentByPath(const std::string& path) const;
    void SelectViewSet(const TViewSet* viewSet);
    TProjectChoices FillProjectCombo() const;
    // The organizer and then the manual to the end of the list.
    void MoveSpecialDocumentsLast();
    void DropDuplicateDocument();
    // Another project has the same file path (letter case ignored).
    bool IsAlreadyOpen(TComDoc* document);
    // Whether another project has the same InternalId while one of the two is a distributed copy;
    // then the user is asked whether to edit it anyway.
    struct TLocalCopyCheck {
        bool Found = false;
        bool EditAnyway = false; // the user answered Yes
    };
    TLocalCopyCheck CheckOpenedLocally(TComDoc* document);
    // The current project's title marks a copy saved by a web browser.
    bool IsDownloadCopy() const;

    // --- update bracket ------------------------------------------------------------------------
    void BeginUpdate() override { ++FUpdateCount; }
    void EndUpdate() override;
    void InvalidateViewsMenu() { FViewsMenuPending = true; }
    bool IsUpdating() const { return FUpdateCount > 0; }
    void ResetUpdate();
    void ForceMenuModes();

    // --- close-all bracket -----------------------------------------------------------------------
    void BeginCloseAll();
    void EndCloseAll() { FCloseAllCount = 0; }
    bool IsClosingAll() const { return FCloseAllCount > 0; }

    // --- enumerations (each clears its list first) ----------------------------------------------
    TView* CurrentViewIfShown() const;
    void CollectCurrentView(std::vector<TView*>& list) const;
    void CollectCurrentProjectViews(std::vector<TView*>& list) const;
    void CollectShownViews(std::vector<TView*>& list) const;
    void CollectAllViews(std::vector<TView*>& list) const;
    void RestrictSearchViews(std::vector<TView*>& list) const;
    void CollectViewSets(std::vector<TViewSet*>& list) const;
    void CollectAllItems(TItemList& list) const;
    bool IsViewOpen(const TView* view) const;
    bool IsViewSetOpen(const TViewSet* viewSet) const;
    TView* FindViewByKey(const std::string& key) const;
    TView* FindViewByCreationKey(const std::string& key) const;
    TView* FindViewByName(const std::string& name, const TViewSet* viewSet) const;

    // --- distributed merge (ProjectMerge.cpp) -----------------------------------------------------
    // Deletes from the client's table every row that a deletion record of the project names;
    // adds them to the count.
    static void ApplyDeletions(TComDoc& project, TMemClient& client, int& deletions);
    static void MergeClientTables(TMemClient& target, TMemClient& source, TMergeCounts& counts);
    // Merges the copy into every other open project with its project key at another path (asking
    // first with ask); true when at least one was merged. With report or ask, tells the counts.
    bool UpdateProjectCopy(TComDoc& copy, TMergeCounts& counts, bool report, bool ask);

    // --- fields ---------------------------------------------------------------------------------
    TComDoc* CurrentDocument = nullptr;
    TProjectDefn& ProjectDefn() { return *FProjectDefn; }
    TViewSet& SpareViewSet() { return *FSpareViewSet; }
    TComDoc* OrganizerDocument = nullptr;
    TComDoc* ManualDocument = nullptr;
    TView* CurrentView = nullptr;
    TStartupRecord StartupRecord;
    bool ProgressBar = false;
    TSearchOptions SearchOptions;
    std::string PendingOpenFolder;
    TMenuModesPort* MenuModes = nullptr; // the main window's, not owned
    // The cell inspector window while it is shown (the desktop's); it clears itself when freed.
    QPointer<QObject> CellProperties;

    TSystemParameterSet* SystemParameterSet;
    TExceptionSet* ExceptionSet;
    const TTableSet* TableSet;
    const TStandardLocations* StandardLocations;
    TVersionInformation* VersionInformation;
    TToolSet* ToolSet;
    // The program's one item clipboard, which the clipboard commands of every window share.
    TItemClipboard ItemClipboard;

private:
    // Opens the local copy of a distributed copy that was just opened (step 8 of the open flow).
    void OpenDistributedCopy(TMainWindowPort& mainWindow, TComDoc* copy);
    // Closes a project that an open did not keep and gives the current project back to the one
    // that was current before (the project of the window the user is looking at).
    void DropOpened(TComDoc* opened, TComDoc* previous);
    void Tell(const std::string& text);
    // Deletes the member files extracted into the work folder.
    void DeleteWorkFiles();

    std::vector<std::unique_ptr<TComDoc>> FDocuments;
    std::unique_ptr<TProjectDefn> FProjectDefn;
    std::unique_ptr<TViewSet> FSpareViewSet;
    int32_t FUpdateCount = 0;
    bool FViewsMenuPending = false;
    int32_t FCloseAllCount = 0;
};

// The program's list of open projects: the first one made that still lives (nil before).
TMultiDoc* TheMultiDoc();

// Tree nodes to the items attached to them.
class TConvert
{
public:
    static void NodesToItems(const TOutline& outline, const std::vector<TNodeHandle>& nodes,
                             std::vector<TSubdoc*>& items);
};
