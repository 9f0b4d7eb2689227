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

#include "Ports.h"

#include <QMainWindow>
#include <QPointer>
#include <QRect>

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
class TMenuModes;
class TMultiDoc;
class TProjectDefn;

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

// The nested window-update lock: only the outermost pair suspends and resumes drawing of the main
// window. An unlock without a lock resumes drawing and leaves the depth at 0.
class TWin
{
public:
    static void LockWindowUpdates();
    static void UnlockWindowUpdates();
    static int Depth();
    // The window whose drawing the lock suspends (the main window registers itself).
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
    // Makes the widget of a new view window for the items and parameters (the view window's own
    // factory; a window widget must implement TViewWindowPort).
    using TViewWindowFactory =
        std::function<QWidget*(const std::vector<TSubdoc*>& items, const TCreationParameters& parameters)>;
    void SetViewWindowFactory(TViewWindowFactory factory) { FViewWindowFactory = std::move(factory); }
    // The project options dialog for a view set (installed by that dialog).
    using TProjectOptions = std::function<void(TViewSet& viewSet)>;
    void SetProjectOptions(TProjectOptions dialog) { FProjectOptions = std::move(dialog); }

    // Set by start-up when it loaded a project without opening its windows.
    bool ProjectLoadedAtStart = false;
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
    static constexpr const char* kManualExtension = ".DLL";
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
    QMenu* FToolsMenu = nullptr;
    QMenu* FWindowMenu = nullptr;
    QAction* FWindowListSeparator = nullptr;
    TMultiDoc* FMultiDoc = nullptr;
    std::unique_ptr<TMenuModes> FMenuModes;
    TViewWindowFactory FViewWindowFactory;
    TProjectOptions FProjectOptions;
    bool FShown = false;
};
