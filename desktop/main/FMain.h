#pragma once
// The main window: the multiple-document frame of the program. It carries the menus, the tool bar
// and the status line with its progress panel, the Views menu of the open projects, and the
// operations that concern all view windows at once: the command-state refresh, the commit of the
// open view windows into their projects, the start views of an opened project, the closing of a
// project's windows and the arrangement of the windows. It is the model's main-window port, and
// the project file definition holds six of its operations as hooks.
//
// Every command of the menus and the tool bar is its own QAction with an object name: tool
// buttons by their own names ("sbSave"), menu items and menus by "mi" and their caption's words
// (ActionNames.h). User-interface thread only.

#include "noteeditor/FindReplace.h"
#include "Ports.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;
class QWidget;
class TComDoc;
class TfmMDIChild;
class TMenuModes;
class TMultiDoc;
class TProjectDefn;
class TToolsMenu;
class TToolsMenuPort;
class TWPRichText;

namespace FMain
{
inline constexpr const char* kUnit = "FMain";
inline constexpr const char* kRegenerateStartupView = "Regenerate Startup View";
inline constexpr const char* kCloseProject = "Close Project";
inline constexpr const char* kCustomizeProject = "Customize Project";
inline constexpr const char* kViewsMenuPrefix = "Views1Menu";
inline constexpr const char* kIllegalViewSet = "Illegal MyViewSet encountered!";
inline constexpr const char* kProxyFile = "VM_PROXY.MSG";
inline constexpr const char* kDownloadMark = "[1].QPK";
inline constexpr const char* kDownloadedAsUntitled = " has been downloaded as UNTITLED.";
} // namespace FMain

// The places of the first three child windows that Arrange Views gives, for a client area of the
// width and height (less tool bar and status line) and the number of children; index 0 is the
// active child. Children beyond the third keep their places.
std::vector<QRect> ArrangeViews(int width, int height, int children);

// --- window arrangement, edit, print and option commands (FMainEditCommands.cpp) ---------------
// The places of `count` windows side by side across the area (Tile Horizontally) or one above
// the other (Tile Vertically): the full height or width, equal shares of the other, the first
// windows a pixel larger where the area does not divide evenly.
std::vector<QRect> TileSideBySide(const QRect& area, int count);
std::vector<QRect> TileStacked(const QRect& area, int count);
// The places of minimised windows of these sizes: in a row along the bottom of the area, left to
// right, a new row above the last where one is full.
std::vector<QPoint> LineUpIcons(const QRect& area, const std::vector<QSize>& sizes);
// The six editor-bar switches of each mode.
enum class TEditorBarMode { None, Basic, DataEntry, CellNaming };
std::array<bool, 6> EditorBarSwitches(TEditorBarMode mode);

struct TMainWindowLayout;

// The work of commands that other parts of the program do. Each command calls one entry point,
// which the part that does the work installs; an entry point left empty makes its command do
// nothing. The view window, node and item handed over are valid for the call only.
struct TMainCommandHooks {
    // The audits of the window's first view: the node's item, the node's sub-tree, the whole view.
    std::function<void(TViewWindowPort& window, TNodeHandle node)> AuditItem;
    std::function<void(TViewWindowPort& window, TNodeHandle node)> AuditSubTree;
    std::function<void(TViewWindowPort& window)> AuditCurrentView;
    // The header and footer editor; it may change the texts, the page mode and the program-wide
    // date and time formats (which are the project's while it runs).
    std::function<void(TWPRichText& header, TWPRichText& footer, const std::string& title, int& pageMode)>
        EditHeadersFooters;
    // The dialog of the project's default fonts (the active child window may be nil).
    std::function<void(TViewSet& viewSet, QWidget* activeChild)> EditFonts;
    // The application options dialog.
    std::function<void()> EditStartupOptions;
    // The cell-values window: the items in outline order, the item shown (which it may change),
    // the caption, the project's title and the column headings.
    std::function<void(const std::vector<TSubdoc*>& items, TSubdoc*& item, const std::string& caption,
                       const std::string& title, const std::vector<std::string>& headings)>
        ShowCellValues;
    // The turbo-search dialog over the open projects, offered the items of the current view (may
    // be empty); the item found, nil when none.
    std::function<TSubdoc*(const std::vector<TSubdoc*>& currentView)> RunTurboSearch;
    // The search of views, placed by the main window's layout.
    std::function<void(const TMainWindowLayout& layout)> StartSearch;
    // References of items kept in an older form converted, for the project.
    std::function<void(TViewSet& viewSet)> MigrateReferences;
    // The references database: kind 0 all, 1 network, 2 internet, 3 stored documents, 4 email
    // addresses; the item whose references it starts on (may be nil).
    std::function<void(int kind, TSubdoc* item)> ShowReferencesDatabase;
    // The kind of the reference page the window shows.
    std::function<int(TViewWindowPort& window)> ReferenceKindOfTab;
    std::function<void()> ShowReportDefinitions;
    std::function<void()> EditMappings;
    std::function<void()> ShowAbout;
    std::function<void()> ShowExceptionLog;
    // The window's rename command.
    std::function<void(TViewWindowPort& window)> RenameItem;
};

// The nested window-update lock: only the outermost pair suspends and resumes drawing of the main
// window. An unlock without a lock resumes drawing and leaves the depth at 0.
class TWin
{
public:
    static void LockWindowUpdates();
    static void UnlockWindowUpdates();
    static int Depth();
    // The widget whose drawing the lock suspends (the main window registers its client area).
    static void SetWindow(QWidget* window);
};

// The sizes the search results window places itself by.
struct TMainWindowLayout {
    int32_t ClientWidth = 0;
    int32_t ClientHeight = 0;
    int32_t StatusTop = 0;
    int32_t StatusHeight = 0;
    int32_t ToolBarTop = 0;
    int32_t ToolBarHeight = 0;
};

class TfmMain : public QMainWindow, public TMainWindowPort
{
    Q_OBJECT
public:
    static constexpr const char* kIniExtension = ".INI";
    static constexpr const char* kApplicationSection = "Application";
    static constexpr const char* kMaximizeOnStartup = "MaximizeOnStartup";
    static constexpr const char* kMaximizeDefault = "NO";
    static constexpr const char* kMaximizeValue = "YES";

    // Runs FormCreate: reads the maximise setting straight from the program's settings file.
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    QMdiArea* ClientArea() const { return FClientArea; }
    // The action of the object name (menu item, menu or tool button); nil when there is none.
    QAction* Action(const std::string& name) const;
    QMenu* ViewsMenu() const { return FViewsMenu; }
    QMenu* WindowMenu() const { return FWindowMenu; }
    QMenu* ItemsMenu() const { return FItemsMenu; }
    QToolBar* SpeedPanel() const { return FSpeedPanel; }
    QProgressBar* Gauge() const { return FGauge; }

    // The open projects; set by start-up before the window is shown. Also installs the hooks of
    // the project file definition and the command-state table.
    void Attach(TMultiDoc* multiDoc);
    TMultiDoc* MultiDoc() const { return FMultiDoc; }
    // The Tools menu as the tool set fills it (lives as long as the window).
    TToolsMenuPort* ToolsMenu() const;
    // Makes the widget of a new view window for the items and parameters (the view window's own
    // factory; a window widget must implement TViewWindowPort).
    using TViewWindowFactory =
        std::function<QWidget*(const std::vector<TSubdoc*>& items, const TCreationParameters& parameters)>;
    void SetViewWindowFactory(TViewWindowFactory factory) { FViewWindowFactory = std::move(factory); }
    // Builds the widgets of the next view window ahead, for the view window's own factory to take
    // (start-up calls it while the start project is still being read). A window made by another
    // factory leaves it unused.
    void PrepareViewWindow();
    // The project options dialog for a view set (installed by that dialog), on its tools page or
    // on its first page.
    using TProjectOptions = std::function<void(TViewSet& viewSet, bool toolsPage)>;
    void SetProjectOptions(TProjectOptions dialog) { FProjectOptions = std::move(dialog); }

    // Set by start-up when it loaded a project without opening its windows: the first show opens
    // that project's start views (RefreshMainMenus).
    bool ProjectLoadedAtStart = false;
    // For a window shown before start-up loaded its project (its first show found none loaded):
    // opens the start views of the project loaded now, once. Does nothing before the first show.
    void OpenStartViewsWhenShown();
    // The project whose windows CloseViewsOfSet is to close.
    TViewSet* ClosingViewSet = nullptr;

    // The program's settings file: its path with the extension changed to ".INI".
    static std::string ProgramIniPath();

    // --- TMainWindowPort ----------------------------------------------------------------------
    bool BuildViewsMenu() override;
    bool UpdateMenuItems() override;
    bool ShowEditorBars() override;
    bool CleanUpOpenViews() override;
    bool CloseViewsOfSet(TViewSet* viewSet) override;
    void SetClosingViewSet(TViewSet* viewSet) override { ClosingViewSet = viewSet; }
    bool AfterProjectSaved() override;
    void AuditOpenViews(TViewSet* viewSet) override;
    void ResyncViewWindows() override;
    std::vector<TViewWindowPort*> ViewWindows() override;
    TViewWindowPort* ActiveViewWindow() override;
    void Cascade() override;
    TViewWindowPort* CreateViewWindow(const std::vector<TSubdoc*>& items,
                                      const TCreationParameters& parameters) override;

    // --- the main window's own operations -----------------------------------------------------
    void RefreshMainMenus();
    // The view windows in child order, without the active child unless includeActive.
    std::vector<TViewWindowPort*> CollectViewWindows(bool includeActive);
    void ResyncViewWindows(const std::vector<TViewWindowPort*>& windows);
    bool CloseAllViews();
    void RepopulateTreeView();
    void ReorientTreeView();
    void OpenAffiliatedProject(const std::string& path);
    void GetMainLayout(TMainWindowLayout& layout) const;
    void OpenProxyProject();
    // Arrange Views.
    void sbOrganizeViewsClick();
    // Run Table Computations (FMainCalculate.cpp).
    void sbCalculateClick();
    // The handlers of the Views menu's entries.
    void NoteMenuClick(QAction* item);
    void NoteMenuCloseProject(QAction* item);
    void CustomizeViews1Click(QAction* item);
    // The window of the view window's port.
    QMdiSubWindow* SubWindowOf(TViewWindowPort* window) const;

    // --- the project, organizer, manual and video commands (FMainFileCommands.cpp) -------------
    static constexpr const char* kNoTemplate = "No template project specified.";
    static constexpr const char* kMissingTemplate = "Missing template project identified as:\r\n\r\n<";
    static constexpr const char* kMissingTemplateEnd = ">";
    static constexpr const char* kOrganizerFile = "Organizer.QPK";
    static constexpr const char* kOrganizerView = "Reminders";
    static constexpr const char* kVideoCaption = "Video Clips";
    static constexpr const char* kVideoFolder = "Videos";
    static constexpr const char* kVideoMask = "*.avi";
    static constexpr const char* kDistributedSection = "DistributedProcessing";
    static constexpr const char* kDownloadDirectory = "DP_DownloadDirectory";

    void LoadTemplate1Click();     // New Application
    void FileNewItemClick();       // New Project
    void FileOpenItemClick();      // Open Project
    void FileSaveItemClick();      // Save Project
    void FileSaveAsItemClick();    // Save Project As
    void FileCloseAllClick();      // Close All Projects
    void sbCloseProjectClick();    // Close Current Project
    void Clipboard1Click();        // Clipboard Organizer
    void OperationsManual1Click(); // Contents
    void Search1Click();           // Search Contents
    void sbDownloadClick();        // Process Updates
    void VideoClips1Click();       // Video Clips
    // Turbo Search as Search Contents runs it after the manual (installed by the turbo search).
    using TTurboSearch = std::function<void()>;
    void SetTurboSearch(TTurboSearch search) { FTurboSearch = std::move(search); }
    // Where Process Updates looks for the downloaded copy of a project: the download folder, the
    // project's InternalId and ".QPK". "" with the reason when the InternalId may not name a file
    // or the path would not lead to a file of the download folder itself (a link, say).
    static std::string UpdateCopyPath(const std::string& downloadFolder, const std::string& internalId,
                                      std::string& reason);

    // --- field-mapped views and report definitions (FMainReports.cpp) -------------------------
    QMenu* ReportsMenu() const { return FReportsMenu; }
    // The composer over the open projects (UFieldMappedViews); nothing happens without a current
    // project.
    void CollectScopeItems(const std::vector<std::string>& mappings, std::vector<TSubdoc*>& items);
    void FilterAndSortItems(const std::vector<std::string>& mappings, const std::vector<TSubdoc*>& input,
                            std::vector<TSubdoc*>& output);
    // A view window of the items the mappings keep, in card mode, made from a copy of the
    // parameters (defaults when nil) with the caption; nil without a current project.
    TViewWindowPort* CreateComposedView(const std::vector<std::string>& mappings,
                                        const std::vector<TSubdoc*>& items,
                                        const TCreationParameters* parameters, const std::string& caption);
    // The current project's "Startup View": its first view's items composed by the project's
    // Mappings, maximised, in card mode, outline collapsed and first node selected; nil without a
    // current project or a view.
    TViewWindowPort* CreateStartupView();
    void CreateStartupViewClick();
    // A Reports menu item: the composed window of the report definition it names.
    void FieldMappedView1Click(QAction* item);
    // The Reports menu := one item per row of the current project's Reports table.
    void RebuildReportsMenu();

private:
    void ConnectFileCommands();
    // Save Project and Save Project As; a new project first gets its project key.
    void SaveCurrentProject(bool saveAs);
    // Opens the project file into the new project and builds its model; false (the user told)
    // when the file cannot be opened or the model cannot read it completely. The member files
    // are deleted in every case.
    bool LoadProjectInto(TComDoc* document, const std::string& path);
    // Contents: the manual's first view in a window made with the manual's parameters.
    void OpenManualView(TComDoc* manual);
    // The download folder of the settings, the fixed temporary folder mapped to the private one.
    std::string DownloadFolder() const;
    TTurboSearch FTurboSearch;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate();
    void FormShow();
    void FormActivate();
    void BuildMenus();
    void BuildSpeedPanel();
    void BuildStatusLine();
    void RebuildWindowList();
    void ShowItemsMenuOf(QMdiSubWindow* window);
    void AddProjectSubmenu(TComDoc* document, int index);
    // A start view's window: the one that shows the view already (brought to the front), else a
    // new one.
    TViewWindowPort* StartWindow(TView& view);
    // Refills the active view window's outline under the hourglass and selects the item that was
    // selected (or the first node).
    void RefillTreeView(const std::function<void(TViewWindowPort&, TOutline&)>& refill);
    TViewWindowPort* PortOf(QMdiSubWindow* window) const;
    void Report(const std::string& routine, const std::string& message);
    bool PrivateBuild() const;

    QMdiArea* FClientArea;
    QToolBar* FSpeedPanel = nullptr;
    QWidget* FPanel1 = nullptr;
    QProgressBar* FGauge = nullptr;
    QMenu* FViewsMenu = nullptr;
    QMenu* FItemsMenu = nullptr;
    QMenu* FReportsMenu = nullptr;
    QMenu* FToolsMenu = nullptr;
    std::unique_ptr<TToolsMenu> FToolsMenuPort;
    QMenu* FWindowMenu = nullptr;
    QAction* FWindowListSeparator = nullptr;
    TMultiDoc* FMultiDoc = nullptr;
    std::unique_ptr<TMenuModes> FMenuModes;
    TViewWindowFactory FViewWindowFactory;
    std::unique_ptr<TfmMDIChild> FPreparedViewWindow;
    // The icon of every view window's frame, made once.
    QIcon FViewWindowIcon;
    // What opened the references database before this window installed its own; put back with it.
    std::function<void(int kind, TSubdoc* item)> FPreviousReferencesDatabase;
    TProjectOptions FProjectOptions;
    bool FShown = false;

    // --- window arrangement, edit, print and option commands (FMainEditCommands.cpp) -----------
public:
    TMainCommandHooks Hooks;
    // The last search of Find, Replace and Repeat Last Find.
    TFindOptions LastFind;

    void CutItemClick();
    void CopyItemClick();
    void PasteItemClick();
    void sbCloneItemClick();
    void UndoItemClick();
    void FindItemClick();
    void ReplaceItemClick();
    void RepeatFindItemClick();
    void EditorBarsClick(TEditorBarMode mode);
    void sbCardViewClick();
    // Isolation follows the "Isolate Item Tree" button's down state.
    void sbIsolateClick();
    void sbRefreshViewClick();
    void miTileWindowsClick();
    void miStackWindowsClick();
    void WindowArrangeItemClick();
    void sbCloseViewClick();
    void WindowCloseAllClick();
    void EditItemClick();
    void AuditSubtree1Click();
    void AuditCurrentView1Click();
    // The print button on mouse-up: exactly Shift prints the view, exactly Ctrl the item, anything
    // else the item tree.
    void sbAuditMouseUp(Qt::KeyboardModifiers modifiers);
    void HeadersFooters1Click();
    void FontCorrection1Click();
    void StartupOptions1Click();
    // Project Options from the menu, and Customize Tools (toolsPage).
    void ProjectViews1Click(bool toolsPage);
    void ApplicationOptions1Click();
    void ScrubFormatting1Click();
    void sbCellViewClick();
    void sbTurboSearchClick();
    void SearchViews1Click();
    void ReferencesDatabaseClick(int kind);
    void bbLibraryClick();
    void ReportDefinitions1Click();
    void FieldMappings1Click();
    void HelpAboutItemClick();
    void ExceptionLog1Click();
    void sbItemPropertiesClick();

private:
    void ConnectEditCommands();
    // The print commands' common steps around the audit.
    enum class TAudit { Item, SubTree, CurrentView };
    void RunAudit(TAudit audit);
    // The active child as a view window widget (nil for another kind of child or none).
    TfmMDIChild* ActiveMDIChild() const;
};
