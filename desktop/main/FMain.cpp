#include "main/FMain.h"

#include "main/ActionNames.h"
#include "widgets/DialogHooks.h"
#include "cells/FCellView.h"
#include "references/FDataStore.h"
#include "viewwindow/FMDIChild.h"
#include "search/FFindInViews.h"
#include "dialogs/FMappings.h"
#include "dialogs/FReports.h"
#include "search/FTurboSearch.h"
#include "widgets/GlyphIcon.h"
#include "main/MenuModes.h"
#include "viewwindow/ReferencesPage.h"
#include "main/ToolsMenu.h"

#include "FileSystem.h"
#include "Gateway.h"
#include "IniFile.h"
#include "ProgramFile.h"
#include "QZip.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "USystemParameters.h"
#include "UVersion.h"
#include "UtlStr.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "references/ItemLocations.h"
#include "tools/UTools.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <map>

namespace
{

using namespace FMain;

// --- the menus ----------------------------------------------------------------------------------

// One entry of a menu: "-" is a separator; a caption whose entries follow with the menu's own
// name as their parent is a submenu.
struct TMenuEntry {
    const char* Parent; // object name of the menu the entry belongs to ("" for the menu bar)
    const char* Caption;
    const char* Hint = "";
    const char* Shortcut = "";
    bool Submenu = false;
};

// The menus in their order. Object names follow MenuItemName of the captions, except for the
// two separators that are shown and hidden with their commands.
const TMenuEntry kMenus[] = {
    {"", "&File", "", "", true},
    {"miFile", "&New", "Create a new project", "", true},
    {"miNew", "&Application"},
    {"miNew", "&Project"},
    {"miFile", "&Open Project", "Open an existing project"},
    {"miFile", "&Save Project", "Save current project"},
    {"miFile", "Save Project &As...", "Save current project as..."},
    {"miFile", "Cl&ose All Projects", "Close all open projects"},
    {"miFile", "-organizer"},
    {"miFile", "Clipboard Or&ganizer", "Open the Organizer"},
    {"miFile", "-"},
    {"miFile", "&Print...", "Audit views...", "", true},
    {"miPrint", "Print &Item", "Audit the current item"},
    {"miPrint", "Print Item &Tree", "Audit the current sub-tree"},
    {"miPrint", "-"},
    {"miPrint", "Print All Items in &View", "Audit the current view"},
    {"miFile", "&Show...", "Show special options...", "", true},
    {"miShow", "Startup View Definition"},
    {"miShow", "&Report Definitions"},
    {"miShow", "-"},
    {"miShow", "&Headers && Footers"},
    {"miShow", "&Printer Setup"},
    {"miShow", "Default &Font Selection"},
    {"miShow", "-references"},
    {"miShow", "References &Database...", "", "", true},
    {"miReferencesDatabase", "&Network"},
    {"miReferencesDatabase", "&Internet"},
    {"miReferencesDatabase", "&Stored Documents"},
    {"miReferencesDatabase", "&Email Addresses"},
    {"miReferencesDatabase", "-"},
    {"miReferencesDatabase", "&All References"},
    {"miFile", "-"},
    {"miFile", "E&xit", "Exit this application"},
    {"", "&Edit", "", "", true},
    {"miEdit", "Cu&t", "Cut to clipboard", "Ctrl+X"},
    {"miEdit", "&Copy", "Copy to clipboard", "Ctrl+C"},
    {"miEdit", "&Paste", "Paste from clipboard", "Ctrl+V"},
    {"miEdit", "Cl&one", "Clone Item or Text", "Ctrl+K"},
    {"miEdit", "&Un-do Typing", "Undo last text change", "Ctrl+Z"},
    {"miEdit", "-"},
    {"miEdit", "&Find", "", "Ctrl+F"},
    {"miEdit", "&Replace", "", "Ctrl+R"},
    {"miEdit", "Repeat &Last Find", "", "F3"},
    {"miEdit", "-"},
    {"miEdit", "Editor &Bars", "Set editor bars", "", true},
    {"miEditorBars", "&Basic", "Show caption bar only"},
    {"miEditorBars", "&Data Entry", "Show bars for data entry"},
    {"miEditorBars", "&Cell Naming", "Show bars for cell naming"},
    {"miEditorBars", "-"},
    {"miEditorBars", "&None", "Show no bars"},
    {"miEdit", "-"},
    {"miEdit", "&Search Views", "Search one or all views", "Ctrl+S"},
    {"miEdit", "-"},
    {"miEdit", "&Turbo Search", "", "Ctrl+T"},
    {"", "&Views", "", "", true},
    {"", "&Items", "", "", true},
    {"", "&Reports", "", "", true},
    {"", "&Tools", "", "", true},
    {"miTools", "-"},
    {"miTools", "Customize Tools"},
    {"", "&Debug", "", "", true},
    {"miDebug", "E&xception Log"},
    {"miDebug", "&Table Editors"},
    {"miDebug", "Scru&b Formatting"},
    {"miDebug", "&Remove Page Breaks"},
    {"miDebug", "System &Parameters"},
    {"", "&Options", "", "", true},
    {"miOptions", "&Project Options"},
    {"miOptions", "-"},
    {"miOptions", "&Application Options"},
    {"", "&Window", "", "", true},
    {"miWindow", "&Cascade", "Arrange windows to overlap"},
    {"miWindow", "Tile &Horizontally", "Arrange windows side-by-side"},
    {"miWindow", "Tile &Vertically", "Arrange windows vertically"},
    {"miWindow", "-"},
    {"miWindow", "&Line Up Icons", "Line up window icons at bottom of main window"},
    {"miWindow", "-"},
    {"miWindow", "A&rrange Views"},
    {"miWindow", "-"},
    {"miWindow", "Cl&ose All Windows", "Close all open windows"},
    {"", "&Help", "", "", true},
    {"miHelp", "&Contents"},
    {"miHelp", "&Search Contents..."},
    {"miHelp", "-"},
    {"miHelp", "&Video Clips"},
    {"miHelp", "-"},
    {"miHelp", "&About...", "About this application..."},
};

// --- the tool bar ---------------------------------------------------------------------------------

// A picture for a tool button: a standard icon of the style, or a symbol drawn in a font that
// every machine has.
struct TButtonPicture {
    QStyle::StandardPixmap Standard = QStyle::SP_CustomBase; // SP_CustomBase: draw the symbol
    const char* Symbol = "";
    QColor Colour = QColor(40, 70, 120);
};

struct TToolButton {
    const char* Name;
    const char* Hint; // short hint "|" long hint
    TButtonPicture Picture;
    bool Checkable = false;
    int Group = 0; // radio group (3) or toggle group that may be all up (2, 4)
};

const TToolButton kToolButtons[] = {
    {"sbNewDefaultProject", "New Application|", {QStyle::SP_CustomBase, "\u2726", QColor(170, 110, 20)}},
    {"bbNew", "New Project|", {QStyle::SP_FileIcon}},
    {"bbOpen", "Open Project|", {QStyle::SP_DialogOpenButton}},
    {"sbCloseView", "Close View|", {QStyle::SP_TitleBarCloseButton}},
    {"sbCloseProject", "Close Current Project|", {QStyle::SP_DialogCloseButton}},
    {"sbCloseAllProjects", "Close All Projects|", {QStyle::SP_DialogDiscardButton}},
    {"sbSave", "Save Project|", {QStyle::SP_DialogSaveButton}},
    {"sbCutItem", "Cut|", {QStyle::SP_CustomBase, "\u2702"}},
    {"sbCopyItem", "Copy|", {QStyle::SP_CustomBase, "\u2750"}},
    {"sbPasteItem", "Paste|", {QStyle::SP_CustomBase, "\u2B07"}},
    {"sbCloneItem", "Clone|", {QStyle::SP_CustomBase, "\u274F"}},
    {"sbBasicEntry", "Edit Text|", {QStyle::SP_CustomBase, "\u270E"}, true, 3},
    {"sbCellNaming", "Edit Text & Prepare Table Computations|", {QStyle::SP_CustomBase, "\u2211"}, true, 3},
    {"sbDataEntry", "Edit Text & Writing Styles|", {QStyle::SP_CustomBase, "\u00B6"}, true, 3},
    {"sbIsolate", "Isolate Item Tree|", {QStyle::SP_CustomBase, "\u22A1"}, true, 2},
    {"sbCardView", "Change Orientation|", {QStyle::SP_CustomBase, "\u21C4"}},
    {"bbRearrange", "Allow Drag & Drop|", {QStyle::SP_CustomBase, "\u2725"}, true, 4},
    {"sbOrganizeViews", "Arrange Views|", {QStyle::SP_CustomBase, "\u25A6"}},
    {"sbCalculate", "Run Table Computations|", {QStyle::SP_CustomBase, "\u2261", QColor(20, 120, 60)}},
    {"sbRefreshView", "Commit Changes to All Views|", {QStyle::SP_BrowserReload}},
    {"sbCellView", "Export to Spreadsheet|", {QStyle::SP_CustomBase, "\u25A4", QColor(20, 120, 60)}},
    {"sbTurboSearch", "Turbo Search|", {QStyle::SP_CustomBase, "\u26A1", QColor(170, 110, 20)}},
    {"sbSearchViews", "Search Views|", {QStyle::SP_FileDialogContentsView}},
    {"bbPrint", "Print Item|", {QStyle::SP_CustomBase, "\u25A5"}},
    {"sbAudit", "Print Item Tree|", {QStyle::SP_FileDialogDetailedView}},
    {"sbItemProperties", "Rename Item|", {QStyle::SP_FileDialogInfoView}},
    {"bbLibrary", "Open References Database|", {QStyle::SP_DriveNetIcon}},
    {"sbOptions", "Project Options|", {QStyle::SP_FileDialogListView}},
    {"ExitBtn", "Exit Application|", {QStyle::SP_DialogCancelButton}},
    {"sbDownload", "Process Updates|", {QStyle::SP_ArrowDown}},
};

// Separators of the tool bar stand after these buttons.
const char* const kToolGroupEnds[] = {"bbOpen",        "sbSave",           "sbCloneItem",
                                      "sbDataEntry",   "sbOrganizeViews",  "sbCellView",
                                      "sbSearchViews", "sbItemProperties", "sbOptions"};

// Commands disabled until the first command-state refresh.
const char* const kDisabledAtStart[] = {
    "miSaveProject", "miSaveProjectAs", "sbSave",       "sbCloseView", "sbCloseProject", "sbCloseAllProjects",
    "miCut",         "miCopy",          "miPaste",      "miClone",     "sbCutItem",      "sbCopyItem",
    "sbPasteItem",   "sbCloneItem",     "miUndoTyping", "miFind",      "miReplace",      "miRepeatLastFind"};

QIcon PictureIcon(QStyle* style, const TButtonPicture& picture)
{
    if (picture.Standard != QStyle::SP_CustomBase)
        return StandardIcon(style, picture.Standard);
    return GlyphIcon(QString::fromUtf8(picture.Symbol), QFont(), picture.Colour);
}

// "Short|Long": the short hint (tool tip) and the long one (status tip). Without "|" both are the
// text.
void SetHints(QAction* action, const std::string& hint)
{
    const size_t bar = hint.find('|');
    const std::string shortHint = bar == std::string::npos ? hint : hint.substr(0, bar);
    const std::string longHint = bar == std::string::npos ? hint : hint.substr(bar + 1);
    action->setToolTip(QString::fromStdString(shortHint));
    action->setStatusTip(QString::fromStdString(longHint));
}

QWidget* FWinWindow = nullptr;
int FWinDepth = -1;

} // namespace

std::vector<QRect> ArrangeViews(int width, int height, int children)
{
    std::vector<QRect> places;
    const int twoThirds = (width - 8) / 3 * 2;
    const int third = (width - 24) / 3;
    if (children == 1) {
        places.emplace_back(0, 0, twoThirds, height / 3);
    } else if (children == 2) {
        places.emplace_back(twoThirds, 0, third, height - 8);
        places.emplace_back(0, 0, twoThirds, height - 8);
    } else if (children >= 3) {
        const QRect top(0, 0, twoThirds, height / 3);
        places.emplace_back(twoThirds, 0, third, height - 8);
        places.emplace_back(0, top.top() + top.height(), twoThirds, height - top.height() - 8);
        places.push_back(top);
    }
    return places;
}

// --- TWin ------------------------------------------------------------------------------------------

void TWin::SetWindow(QWidget* window)
{
    FWinWindow = window;
}

int TWin::Depth()
{
    return FWinDepth;
}

// The lock suspends drawing only. It does not run the event loop as it goes: events delivered
// from inside a command (a window closing, say) could free what the command is still using.
void TWin::LockWindowUpdates()
{
    if (FWinDepth <= 0) {
        if (FWinWindow)
            FWinWindow->setUpdatesEnabled(false);
        FWinDepth = 0;
    }
    ++FWinDepth;
}

void TWin::UnlockWindowUpdates()
{
    --FWinDepth;
    if (FWinDepth <= 0) {
        if (FWinWindow)
            FWinWindow->setUpdatesEnabled(true);
        FWinDepth = 0;
    }
}

// --- creation ----------------------------------------------------------------------------------------

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent), FClientArea(new QMdiArea(this))
{
    setObjectName("fmMain");
    FClientArea->setObjectName("ClientArea");
    FClientArea->setBackground(palette().brush(QPalette::Dark));
    setCentralWidget(FClientArea);
    BuildMenus();
    BuildSpeedPanel();
    BuildStatusLine();
    ConnectFileCommands();
    ConnectEditCommands();
    // The item-properties button renames the item of a view window.
    Hooks.RenameItem = [](TViewWindowPort& window) {
        if (auto* child = dynamic_cast<TfmMDIChild*>(&window))
            child->Rename1Click();
    };
    // Export to Spreadsheet shows the cell-values window.
    Hooks.ShowCellValues = [this](const std::vector<TSubdoc*>& items, TSubdoc*& item,
                                  const std::string& caption, const std::string& title,
                                  const std::vector<std::string>& headings) {
        ShowCellValues(items, item, caption, title, headings, this);
    };
    // Turbo Search runs its dialog over the open projects.
    Hooks.RunTurboSearch = [this](const std::vector<TSubdoc*>& currentView) {
        return FMultiDoc ? RunTurboSearch(*FMultiDoc, currentView, *this, this) : nullptr;
    };
    // The references database, over the open projects; the view windows' "&Select" opens it too.
    Hooks.ShowReferencesDatabase = [this](int kind, TSubdoc* item) {
        if (FMultiDoc)
            ShowReferencesDatabase(*FMultiDoc, kind, item, this);
    };
    Hooks.MigrateReferences = [](TViewSet& viewSet) {
        MigrateItemLocations(viewSet);
        MigrateItemWebAddresses(viewSet);
    };
    Hooks.ReferenceKindOfTab = [](TViewWindowPort& window) {
        const auto* child = dynamic_cast<const TfmMDIChild*>(&window);
        return child ? child->ReferenceKindOfTab() : 0;
    };
    FPreviousReferencesDatabase = InstallReferencesDatabase([this](int kind, TSubdoc* item) {
        if (Hooks.ShowReferencesDatabase)
            Hooks.ShowReferencesDatabase(kind, item);
    });
    // Search Views runs the search dialog and opens a results window.
    Hooks.StartSearch = [this](const TMainWindowLayout& layout) { StartSearch(*this, layout); };
    // The fonts, the application options, the exception report and the about box.
    InstallDialogHooks(
        Hooks, [this] { return FMultiDoc; }, this);
    // The report definitions and the startup view definition edit the current project.
    Hooks.ShowReportDefinitions = [this] { TReports::ShowReportDefinitions(FMultiDoc, this); };
    Hooks.EditMappings = [this] { EditMappings(FMultiDoc, this); };
    connect(FClientArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        ShowItemsMenuOf(window);
        UpdateMenuItems();
    });
    // The lock holds back the view windows' drawing; the frame's bars draw their own changes,
    // so that unlocking repaints only the client area.
    TWin::SetWindow(FClientArea);
    FViewWindowFactory = [this](const std::vector<TSubdoc*>& items, const TCreationParameters& parameters) {
        return static_cast<QWidget*>(
            TfmMDIChild::CreateMDIChild(items, parameters, FPreparedViewWindow.release()));
    };
    FormCreate();
}

TfmMain::~TfmMain()
{
    InstallReferencesDatabase(std::move(FPreviousReferencesDatabase));
    if (FMultiDoc && FMultiDoc->MenuModes == FMenuModes.get())
        FMultiDoc->MenuModes = nullptr;
    TWin::SetWindow(nullptr);
}

TToolsMenuPort* TfmMain::ToolsMenu() const
{
    return FToolsMenuPort.get();
}

std::string TfmMain::ProgramIniPath()
{
    return TPathFileExt::ChangeFileExt(ProgramFilePath(), kIniExtension);
}

void TfmMain::FormCreate()
{
    // The shared settings do not exist yet: read the file itself, and only the exact text "YES"
    // as the line holds it, neither trimmed nor unquoted.
    setWindowTitle(QApplication::applicationName());
    const TIniFile ini(ProgramIniPath());
    const std::string maximize =
        ini.ReadStringAsWritten(kApplicationSection, kMaximizeOnStartup, kMaximizeDefault);
    setWindowState(maximize == kMaximizeValue ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TfmMain::BuildMenus()
{
    std::vector<std::pair<std::string, QMenu*>> menus;
    auto menuNamed = [&menus](const std::string& name) -> QMenu* {
        for (const auto& [menuName, menu] : menus)
            if (menuName == name)
                return menu;
        return nullptr;
    };
    for (const TMenuEntry& entry : kMenus) {
        const std::string caption = entry.Caption;
        QMenu* parentMenu = menuNamed(entry.Parent);
        if (caption.rfind('-', 0) == 0) {
            QAction* separator = parentMenu->addSeparator();
            // Two separators come and go with their commands: they carry names.
            if (caption.size() > 1)
                separator->setObjectName(QString::fromStdString("miSeparator" + caption.substr(1)));
            continue;
        }
        const std::string name = ActionNames::MenuItemName(caption);
        QAction* action = nullptr;
        if (entry.Submenu) {
            QMenu* menu = *entry.Parent ? parentMenu->addMenu(QString::fromStdString(caption))
                                        : menuBar()->addMenu(QString::fromStdString(caption));
            menu->setObjectName(QString::fromStdString(name + "Menu"));
            // Views, Items and Reports are filled and emptied in place. Qt gives a menu that pops up
            // without entries no size at all and then never maps it on the screen again, however
            // full it gets: a menu is never sized to nothing.
            menu->setMinimumSize(1, 1);
            action = menu->menuAction();
            menus.emplace_back(name, menu);
        } else {
            action = parentMenu->addAction(QString::fromStdString(caption));
            if (*entry.Shortcut)
                action->setShortcut(QKeySequence(QString::fromLatin1(entry.Shortcut)));
        }
        action->setObjectName(QString::fromStdString(name));
        action->setStatusTip(QString::fromUtf8(entry.Hint));
    }
    FViewsMenu = menuNamed("miViews");
    FItemsMenu = menuNamed("miItems");
    FReportsMenu = menuNamed("miReports");
    FToolsMenu = menuNamed("miTools");
    FToolsMenuPort = std::make_unique<TToolsMenu>(FToolsMenu, Action("miCustomizeTools"));
    FWindowMenu = menuNamed("miWindow");
    // The print command's default item is "Print Item".
    menuNamed("miPrint")->setDefaultAction(Action("miPrintItem"));
    menuNamed("miReferencesDatabase")->setDefaultAction(Action("miAllReferences"));
    // The debug menu is part of the menu bar but never shown.
    Action("miDebug")->setVisible(false);
    FWindowListSeparator = FWindowMenu->addSeparator();
    FWindowListSeparator->setObjectName("miWindowListSeparator");
    connect(FWindowMenu, &QMenu::aboutToShow, this, &TfmMain::RebuildWindowList);

    // The commands the main window owns itself; the others are connected by their commands.
    connect(Action("miExit"), &QAction::triggered, this, &QWidget::close);
    connect(Action("miArrangeViews"), &QAction::triggered, this, &TfmMain::sbOrganizeViewsClick);
}

void TfmMain::BuildSpeedPanel()
{
    FSpeedPanel = addToolBar("SpeedPanel");
    FSpeedPanel->setObjectName("SpeedPanel");
    FSpeedPanel->setMovable(false);
    FSpeedPanel->setIconSize(QSize(22, 22));
    std::map<int, QActionGroup*> groups;
    for (const TToolButton& button : kToolButtons) {
        QAction* action = FSpeedPanel->addAction(PictureIcon(style(), button.Picture), QString());
        action->setObjectName(button.Name);
        SetHints(action, button.Hint);
        action->setText(action->toolTip());
        if (button.Checkable) {
            action->setCheckable(true);
            if (button.Group == 3) {
                QActionGroup*& group = groups[button.Group];
                if (!group) {
                    group = new QActionGroup(this);
                    group->setExclusive(true);
                }
                group->addAction(action);
            }
        }
        for (const char* end : kToolGroupEnds)
            if (std::string(end) == button.Name)
                FSpeedPanel->addSeparator();
    }
    Action("sbBasicEntry")->setChecked(true);
    for (const char* name : kDisabledAtStart)
        if (QAction* action = Action(name))
            action->setEnabled(false);
    connect(Action("sbOrganizeViews"), &QAction::triggered, this, &TfmMain::sbOrganizeViewsClick);
    connect(Action("sbCalculate"), &QAction::triggered, this, &TfmMain::sbCalculateClick);
    connect(Action("ExitBtn"), &QAction::triggered, this, &QWidget::close);
}

void TfmMain::BuildStatusLine()
{
    QStatusBar* status = statusBar();
    status->setObjectName("StatusPanel");
    FPanel1 = new QWidget(status);
    FPanel1->setObjectName("Panel1");
    auto* layout = new QHBoxLayout(FPanel1);
    layout->setContentsMargins(2, 0, 2, 0);
    FGauge = new QProgressBar(FPanel1);
    FGauge->setObjectName("pbGauge");
    FGauge->setRange(0, 100);
    FGauge->setFixedWidth(160);
    layout->addWidget(FGauge);
    status->addWidget(FPanel1);
    FPanel1->hide();
}

QAction* TfmMain::Action(const std::string& name) const
{
    return findChild<QAction*>(QString::fromStdString(name));
}

bool TfmMain::PrivateBuild() const
{
    return FMultiDoc && FMultiDoc->VersionInformation && FMultiDoc->VersionInformation->IsPrivateBuild;
}

void TfmMain::Report(const std::string& routine, const std::string& message)
{
    if (FMultiDoc && FMultiDoc->ExceptionSet)
        FMultiDoc->ExceptionSet->Add(kUnit, routine, message, ecSystem);
}

void TfmMain::Attach(TMultiDoc* multiDoc)
{
    if (FMultiDoc && FMultiDoc->MenuModes == FMenuModes.get())
        FMultiDoc->MenuModes = nullptr;
    FMenuModes.reset();
    FMultiDoc = multiDoc;
    if (!multiDoc)
        return;
    FMenuModes = std::make_unique<TMenuModes>(
        *multiDoc,
        [this] {
            return TActiveChild{FClientArea->currentSubWindow() != nullptr, ActiveViewWindow()};
        },
        TMenuModes::ActionsUnder(this),
        TMenuModes::TUpdateLock{&TWin::LockWindowUpdates, &TWin::UnlockWindowUpdates});
    multiDoc->MenuModes = FMenuModes.get();
    TProjectDefn& definition = multiDoc->ProjectDefn();
    definition.BuildViewsMenu = [this](TProjectManager&) { BuildViewsMenu(); };
    definition.ReviseMainMenu = [this](TProjectManager&) { UpdateMenuItems(); };
    definition.ShowEditorBars = [this](TProjectManager&) { ShowEditorBars(); };
    definition.CleanUpOpenViews = [this](TProjectManager&) { CleanUpOpenViews(); };
    definition.CloseViewsOfSet = [this](TProjectManager&) { CloseViewsOfSet(ClosingViewSet); };
    definition.AfterProjectSaved = [this](TProjectManager&) { AfterProjectSaved(); };
}

// --- events --------------------------------------------------------------------------------------------

void TfmMain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    // Windows made while the main window was hidden show their selected item's note now; until
    // then their editors are empty, and typing there would replace the item's note.
    for (QMdiSubWindow* sub : FClientArea->subWindowList())
        if (auto* child = qobject_cast<TfmMDIChild*>(sub->widget()))
            child->ShowPendingSelection();
}

void TfmMain::FormShow()
{
    RefreshMainMenus();
    if (!PrivateBuild()) {
        Action("bbLibrary")->setVisible(false);
        Action("miReferencesDatabase")->setVisible(false);
        Action("miSeparatorreferences")->setVisible(false);
    }
}

void TfmMain::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TfmMain::FormActivate()
{
    try {
        if (FMultiDoc && FMultiDoc->StartupRecord.SingleProject)
            Action("miCloseAllProjects")->setText(kCloseProject);
    } catch (const std::exception& e) {
        Report("FormActivate", e.what());
    }
}

void TfmMain::closeEvent(QCloseEvent* event)
{
    if (!FMultiDoc || FMultiDoc->CloseAll())
        event->accept();
    else
        event->ignore();
}

// --- menus ---------------------------------------------------------------------------------------------

void TfmMain::OpenStartViewsWhenShown()
{
    if (FShown && ProjectLoadedAtStart)
        RefreshMainMenus();
}

void TfmMain::RefreshMainMenus()
{
    TSystemParameterSet* settings = FMultiDoc ? FMultiDoc->SystemParameterSet : nullptr;
    auto setting = [settings](const char* key) {
        const TSystemParameter* parameter = settings ? settings->Find(kApplicationSection, key) : nullptr;
        return parameter && parameter->AsBoolean();
    };
    const bool organizer = setting("AddPersonalOrganizer");
    Action("miClipboardOrganizer")->setVisible(organizer);
    Action("miSeparatororganizer")->setVisible(organizer);
    Action("miTools")->setVisible(setting("AddToolsMenu"));
    if (!PrivateBuild())
        Action("sbDownload")->setVisible(false);
    BuildViewsMenu();
    if (ProjectLoadedAtStart)
        AuditOpenViews(nullptr);
    UpdateMenuItems();
    ProjectLoadedAtStart = false;
}

bool TfmMain::BuildViewsMenu()
{
    if (!FMultiDoc || FMultiDoc->IsUpdating())
        return false;
    if (!FMultiDoc->StartupRecord.ToolsMenu)
        Action("miTools")->setVisible(false);
    QMdiSubWindow* active = FClientArea->currentSubWindow();
    const bool maximised = active && active->isMaximized();
    if (maximised) {
        TWin::LockWindowUpdates();
        active->showNormal();
    }
    // Every entry goes with its name, so that the names can be used again at once.
    const auto entries = FViewsMenu->actions();
    for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
        if (QMenu* submenu = (*entry)->menu()) {
            const auto items = submenu->actions();
            for (auto item = items.rbegin(); item != items.rend(); ++item) {
                (*item)->setObjectName(QString());
                submenu->removeAction(*item);
                delete *item;
            }
            submenu->menuAction()->setObjectName(QString());
            submenu->setObjectName(QString());
            FViewsMenu->removeAction(*entry);
            delete submenu;
        } else {
            (*entry)->setObjectName(QString());
            FViewsMenu->removeAction(*entry);
            delete *entry;
        }
    }
    if (FMultiDoc->DocumentCount() > 0) {
        FMultiDoc->DropDuplicateDocument();
        FMultiDoc->MoveSpecialDocumentsLast();
    }
    for (int i = 0; i < FMultiDoc->DocumentCount(); ++i) {
        TComDoc* document = FMultiDoc->GetDocument(i);
        if (!document->ViewSet().ReadOnly)
            AddProjectSubmenu(document, i);
    }
    if (maximised) {
        if (QMdiSubWindow* window = FClientArea->currentSubWindow())
            window->showMaximized();
        TWin::UnlockWindowUpdates();
    }
    return true;
}

void TfmMain::AddProjectSubmenu(TComDoc* document, int index)
{
    QMenu* submenu = FViewsMenu->addMenu(QString::fromStdString(document->ProjectManager().GetTitle()));
    const QString name = QString::fromStdString(kViewsMenuPrefix + std::to_string(index));
    submenu->setObjectName(name);
    submenu->menuAction()->setObjectName(name);
    // The item carries no project: it regenerates the current project's startup view.
    connect(submenu->addAction(kRegenerateStartupView), &QAction::triggered, this,
            &TfmMain::CreateStartupViewClick);
    submenu->addSeparator();
    TViewSet& viewSet = document->ViewSet();
    for (const auto& view : viewSet.Views) {
        if (!view->Parameters.InViewsMenu)
            continue;
        QAction* item = submenu->addAction(QString::fromStdString(view->LongId));
        item->setObjectName(QString::fromStdString(view->MenuItemName()));
        item->setData(QVariant::fromValue(static_cast<void*>(view.get())));
        connect(item, &QAction::triggered, this, [this, item] { NoteMenuClick(item); });
    }
    if (viewSet.ViewCount() > 0)
        submenu->addSeparator();
    QAction* close = submenu->addAction(kCloseProject);
    close->setData(QVariant::fromValue(static_cast<void*>(document)));
    connect(close, &QAction::triggered, this, [this, close] { NoteMenuCloseProject(close); });
    if (!FMultiDoc->StartupRecord.SingleProject) {
        submenu->addSeparator();
        QAction* customize = submenu->addAction(kCustomizeProject);
        customize->setData(QVariant::fromValue(static_cast<void*>(document)));
        connect(customize, &QAction::triggered, this, [this, customize] { CustomizeViews1Click(customize); });
    }
}

void TfmMain::RebuildWindowList()
{
    // Everything after the list's separator is the list of child windows.
    const auto actions = FWindowMenu->actions();
    const auto start = std::find(actions.begin(), actions.end(), FWindowListSeparator);
    for (auto action = start == actions.end() ? actions.end() : start + 1; action != actions.end();
         ++action) {
        FWindowMenu->removeAction(*action);
        delete *action;
    }
    const auto windows = FClientArea->subWindowList();
    FWindowListSeparator->setVisible(!windows.isEmpty());
    int number = 1;
    for (QMdiSubWindow* window : windows) {
        QAction* entry = FWindowMenu->addAction(QString("&%1 %2").arg(number++).arg(window->windowTitle()));
        entry->setCheckable(true);
        entry->setChecked(window == FClientArea->currentSubWindow());
        connect(entry, &QAction::triggered, this,
                [this, window] { FClientArea->setActiveSubWindow(window); });
    }
}

void TfmMain::ShowItemsMenuOf(QMdiSubWindow* window)
{
    // The active view window's own Items menu takes the place of the empty one.
    FItemsMenu->clear();
    if (!window || !window->widget())
        return;
    if (auto* menu = window->widget()->findChild<QMenu*>("ItemsMenu"))
        FItemsMenu->addActions(menu->actions());
}

bool TfmMain::UpdateMenuItems()
{
    if (!FMultiDoc || FMultiDoc->IsUpdating())
        return false;
    QMdiSubWindow* active = FClientArea->currentSubWindow();
    TViewWindowPort* window = PortOf(active);
    if (active && !window)
        return false;
    if (window && FMultiDoc->CurrentDocument) {
        TView* view = window->GetFirstView();
        if (view && FMultiDoc->IsViewOpen(view)) {
            Action("sbCardView")->setChecked(window->CardView());
            Action("sbIsolate")->setChecked(view->IsIsolated());
            // A composed window keeps its own caption ("Startup View", a report's title).
            if (window->IsBaseView() && !window->ShowsComposedList() && view->ViewSet &&
                view->ViewSet->ProjectManager)
                window->SetWindowCaption(view->ViewSet->ProjectManager->GetTitle() + " - " + view->LongId);
            const auto& bars = view->ViewSet->EditorBars;
            const char* down = bars[5] && !bars[2]  ? "sbDataEntry"
                               : bars[5] && bars[2] ? "sbCellNaming"
                                                    : "sbBasicEntry";
            Action(down)->setChecked(true);
        }
    }
    if (FMultiDoc->MenuModes)
        FMultiDoc->MenuModes->Apply();
    return true;
}

bool TfmMain::ShowEditorBars()
{
    TWin::LockWindowUpdates();
    for (TViewWindowPort* window : ViewWindows()) {
        TViewSet* viewSet = window->FirstViewSet();
        TView* view = window->GetFirstView();
        if (viewSet && !viewSet->ReadOnly && view && !view->IsIsolated())
            window->ArrangeEditorBars(viewSet->EditorBars, false);
        else if (view && view->IsIsolated())
            window->ArrangeEditorBars(viewSet ? viewSet->EditorBars : std::array<bool, 6>{}, true);
    }
    TWin::UnlockWindowUpdates();
    return true;
}

// --- the model's hooks ------------------------------------------------------------------------------------

bool TfmMain::CleanUpOpenViews()
{
    if (FMultiDoc && FMultiDoc->IsClosingAll())
        return false;
    std::string marker = "A";
    try {
        const std::vector<TViewWindowPort*> others = CollectViewWindows(false);
        marker = "C";
        TViewWindowPort* active = ActiveViewWindow();
        if (active) {
            marker = "C1";
            TViewSet* viewSet = active->FirstViewSet();
            // The text external tools receive: the note's selection, else the whole note.
            if (viewSet && FMultiDoc && FMultiDoc->ToolSet)
                FMultiDoc->ToolSet->PText = NoteTextLines(active->Editor());
            marker = "C2";
            active->RefreshSubdocs();
            for (TViewWindowPort* window : others)
                window->ShowSelectedItem();
            marker = "C3";
            if (viewSet)
                viewSet->SaveToClientIfPossible();
        }
        marker = "D";
        for (TViewWindowPort* window : ViewWindows()) {
            TViewSet* viewSet = window->FirstViewSet();
            if (!viewSet)
                continue;
            if (!TBaseObj::IsValid(viewSet)) {
                Report("CleanUpOpenViews", kIllegalViewSet);
                continue;
            }
            marker = "D1.1";
            TView* view = window->GetFirstView();
            if (window != active && view && view->Modified)
                window->RefreshSubdocs();
            marker = "D1.2";
            viewSet->SaveToClientIfPossible();
        }
    } catch (const std::exception& e) {
        Report("CleanUpOpenViews", marker + ":" + e.what());
    }
    return true;
}

bool TfmMain::CloseViewsOfSet(TViewSet* viewSet)
{
    TViewSet* closing = viewSet ? viewSet : ClosingViewSet;
    ClosingViewSet = nullptr;
    const auto windows = FClientArea->subWindowList();
    if (windows.isEmpty() || !closing)
        return true;
    closing->ClearAutoOpen();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        TViewWindowPort* port = PortOf(*window);
        if (!port || port->FirstViewSet() != closing)
            continue;
        if (TView* view = port->GetFirstView())
            view->AutoOpen = true;
        (*window)->close();
        QApplication::processEvents();
    }
    // Windows of other projects may list items of this one: those items are freed with it.
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (auto* child = qobject_cast<TfmMDIChild*>(window->widget()))
            child->RemoveNodesOfProject(closing);
    return true;
}

bool TfmMain::AfterProjectSaved()
{
    // Looks the current project up and changes nothing.
    return true;
}

bool TfmMain::CloseAllViews()
{
    const auto windows = FClientArea->subWindowList();
    if (windows.isEmpty())
        return true;
    if (TViewSet* current = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr)
        current->ClearAutoOpen();
    TWin::LockWindowUpdates();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
        if (TViewWindowPort* port = PortOf(*window))
            if (TView* view = port->GetFirstView())
                view->AutoOpen = true;
        (*window)->close();
    }
    TWin::UnlockWindowUpdates();
    return true;
}

// --- view windows
// -------------------------------------------------------------------------------------------

TViewWindowPort* TfmMain::PortOf(QMdiSubWindow* window) const
{
    return window ? dynamic_cast<TViewWindowPort*>(window->widget()) : nullptr;
}

QMdiSubWindow* TfmMain::SubWindowOf(TViewWindowPort* port) const
{
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (PortOf(window) == port)
            return window;
    return nullptr;
}

std::vector<TViewWindowPort*> TfmMain::ViewWindows()
{
    std::vector<TViewWindowPort*> windows;
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (TViewWindowPort* port = PortOf(window))
            windows.push_back(port);
    return windows;
}

TViewWindowPort* TfmMain::ActiveViewWindow()
{
    return PortOf(FClientArea->currentSubWindow());
}

std::vector<TViewWindowPort*> TfmMain::CollectViewWindows(bool includeActive)
{
    std::vector<TViewWindowPort*> windows = ViewWindows();
    if (!includeActive)
        windows.erase(std::remove(windows.begin(), windows.end(), ActiveViewWindow()), windows.end());
    return windows;
}

void TfmMain::ResyncViewWindows()
{
    ResyncViewWindows(CollectViewWindows(true));
}

void TfmMain::ResyncViewWindows(const std::vector<TViewWindowPort*>& windows)
{
    for (TViewWindowPort* window : windows) {
        bool changed = false;
        TView* base = window->GetBaseView();
        if (base && !window->ShowsComposedList()) {
            std::vector<TSubdoc*> items;
            base->CollectItems(items);
            const TCreationParameters& parameters = window->Parameters();
            if (!(parameters.ProjHdrSK1 + parameters.ViewHdrSK3).empty()) {
                std::vector<TObjHandle> handles;
                for (TSubdoc* item : items)
                    handles.push_back(item->Handle());
                changed = !UtlTV::SameData(window->Outline(), handles);
            }
        }
        if (!changed && window->AllViewsOpen())
            window->ShowSelectedItem();
        else
            window->RebuildViewWindow();
    }
}

void TfmMain::Cascade()
{
    FClientArea->cascadeSubWindows();
}

TViewWindowPort* TfmMain::CreateViewWindow(const std::vector<TSubdoc*>& items,
                                           const TCreationParameters& parameters)
{
    if (!FViewWindowFactory)
        return nullptr;
    try {
        QWidget* widget = FViewWindowFactory(items, parameters);
        auto* port = dynamic_cast<TViewWindowPort*>(widget);
        if (!port) {
            delete widget;
            return nullptr;
        }
        QMdiSubWindow* window = FClientArea->addSubWindow(widget);
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (FViewWindowIcon.isNull())
            FViewWindowIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
        window->setWindowIcon(FViewWindowIcon);
        window->setWindowTitle(QString::fromStdString(parameters.Caption));
        switch (parameters.WindowState) {
        case 1:
            window->showMinimized();
            break;
        case 2:
            window->showMaximized();
            break;
        default:
            window->show();
        }
        if (parameters.Top >= 0 && parameters.Left >= 0)
            window->move(parameters.Left, parameters.Top);
        if (parameters.Height > 0 && parameters.Width > 0)
            window->resize(parameters.Width, parameters.Height);
        FClientArea->setActiveSubWindow(window);
        return port;
    } catch (const std::exception& e) {
        if (FMultiDoc && FMultiDoc->ExceptionSet)
            FMultiDoc->ExceptionSet->Add(UProblemDomain::kUnit, "CreateMDIChild", e.what(), ecSystem);
        return nullptr;
    }
}

void TfmMain::PrepareViewWindow()
{
    if (FViewWindowIcon.isNull())
        FViewWindowIcon = style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    if (!FPreparedViewWindow)
        FPreparedViewWindow.reset(TfmMDIChild::Prepare(
            TViewSet::DefaultNoteFont(FMultiDoc ? FMultiDoc->SystemParameterSet : nullptr)));
}

void TfmMain::AuditOpenViews(TViewSet*)
{
    if (!FMultiDoc)
        return;
    Gateway().SetBusyCursor(true);
    TWin::LockWindowUpdates();
    TViewWindowPort* focus = nullptr;
    try {
        FMultiDoc->DropDuplicateDocument();
        if (FMultiDoc->DocumentCount() == 1) {
            TComDoc* first = FMultiDoc->FirstDocument();
            TViewSet& viewSet = first->ViewSet();
            const TStringLines affiliated = viewSet.AffiliatedProjects;
            for (const std::string& path : affiliated)
                OpenAffiliatedProject(path);
            FMultiDoc->SelectViewSet(&viewSet);
            std::vector<TView*> views;
            FMultiDoc->CollectAllViews(views);
            const TStringLines order = viewSet.ViewOpeningOrder;
            for (auto line = order.rbegin(); line != order.rend(); ++line)
                for (TView* view : views)
                    if (view->ViewHdrSK3 == *line)
                        if (TViewWindowPort* window = StartWindow(*view))
                            focus = window;
            if (viewSet.MaximizeOnOpening)
                if (TViewWindowPort* startup = CreateStartupView())
                    focus = startup;
            if (focus && viewSet.OrganizeOnOpening)
                sbOrganizeViewsClick();
        }
        if (!focus)
            if (TViewSet* current = FMultiDoc->CurrentViewSet(); current && current->ViewCount() > 0)
                focus = StartWindow(*current->GetView(0));
        if (focus)
            if (QMdiSubWindow* window = SubWindowOf(focus))
                FClientArea->setActiveSubWindow(window);
    } catch (const std::exception& e) {
        Report("AuditOpenViews", e.what());
    }
    TWin::UnlockWindowUpdates();
    Gateway().SetBusyCursor(false);
}

TViewWindowPort* TfmMain::StartWindow(TView& view)
{
    // A project that is open already (the organizer made current again, say) keeps the window of
    // its view: a second window on the same items would lose what the first one holds uncommitted.
    TViewWindowPort* shown = nullptr;
    for (TViewWindowPort* window : ViewWindows())
        if (window->GetBaseView() == &view)
            shown = window;
    if (!shown)
        return TClassView::NewViewWindow(*this, view);
    shown->ShowInFront();
    return shown;
}

void TfmMain::OpenAffiliatedProject(const std::string& path)
{
    if (!FMultiDoc || !FileSystem().IsFile(path))
        return;
    Gateway().SetBusyCursor(true);
    FMultiDoc->BeginUpdate();
    TComDoc* previous = FMultiDoc->CurrentDocument;
    TComDoc* document = FMultiDoc->NewDocument();
    // A project that cannot be opened leaves no empty project behind, and one that is open
    // already is not loaded a second time.
    if (!document->ProjectManager().OpenProjectFile(path) || FMultiDoc->IsAlreadyOpen(document)) {
        FMultiDoc->CloseDocument(document);
        FMultiDoc->CurrentDocument =
            FMultiDoc->FindDocument(previous) ? previous : FMultiDoc->FirstDocument();
    } else {
        document->ViewSet().LoadFromClient();
        FMultiDoc->InvalidateViewsMenu();
        document->ProjectManager().DeleteWorkFiles();
    }
    FMultiDoc->EndUpdate();
    Gateway().SetBusyCursor(false);
}

void TfmMain::NoteMenuClick(QAction* item)
{
    if (!FMultiDoc || !item)
        return;
    std::string marker = "0";
    try {
        marker = "1";
        FMultiDoc->BeginUpdate();
        marker = "2";
        TWin::LockWindowUpdates();
        marker = "3";
        const std::string name = item->objectName().toStdString();
        marker = "4";
        const std::string key = name.size() > 2 ? name.substr(2, 40) : std::string();
        marker = "5";
        TView* view = FMultiDoc->FindViewByKey(key);
        marker = "5.1";
        if (!view)
            view = static_cast<TView*>(item->data().value<void*>());
        marker = "6";
        if (view && FMultiDoc->IsViewOpen(view)) {
            if (view->HasWindow())
                view->ShowViewWindow();
            else
                TClassView::NewViewWindow(*this, *view);
        }
        marker = "20";
    } catch (const std::exception& e) {
        Report("NoteMenuClick", std::string(e.what()) + "(" + marker + ")");
    }
    FMultiDoc->EndUpdate();
    TWin::UnlockWindowUpdates();
}

void TfmMain::NoteMenuCloseProject(QAction* item)
{
    if (!FMultiDoc || !item)
        return;
    FMultiDoc->BeginUpdate();
    auto* document = static_cast<TComDoc*>(item->data().value<void*>());
    if (document && FMultiDoc->FindDocument(document)) {
        ClosingViewSet = &document->ViewSet();
        if (document->ProjectManager().CloseProject()) {
            FMultiDoc->CloseDocument(document);
            FMultiDoc->InvalidateViewsMenu();
        }
    }
    FMultiDoc->EndUpdate();
}

void TfmMain::CustomizeViews1Click(QAction* item)
{
    // Without the dialog there is nothing to close the views for.
    if (!FProjectOptions)
        return;
    CloseAllViews();
    auto* document = item ? static_cast<TComDoc*>(item->data().value<void*>()) : nullptr;
    if (document && FMultiDoc && FMultiDoc->FindDocument(document))
        FProjectOptions(document->ViewSet(), false);
}

void TfmMain::sbOrganizeViewsClick()
{
    showMaximized();
    // The places follow the maximised client area: let the window take its new size first.
    QApplication::sendPostedEvents(this);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const auto windows = FClientArea->subWindowList(QMdiArea::StackingOrder);
    // Index 0 is the active, topmost child.
    std::vector<QMdiSubWindow*> children(windows.rbegin(), windows.rend());
    TWin::LockWindowUpdates();
    if (!children.empty())
        children[0]->showNormal();
    const QRect area = FClientArea->viewport()->rect();
    const std::vector<QRect> places =
        ArrangeViews(area.width(), area.height(), static_cast<int>(children.size()));
    for (size_t i = 0; i < places.size(); ++i) {
        children[i]->showNormal();
        children[i]->setGeometry(places[i]);
    }
    if (!children.empty()) {
        QMdiSubWindow* shown = children.size() >= 3 ? children[1] : children[0];
        shown->show();
        shown->raise();
    }
    TWin::UnlockWindowUpdates();
}

void TfmMain::RefillTreeView(const std::function<void(TViewWindowPort&, TOutline&)>& refill)
{
    TViewWindowPort* window = ActiveViewWindow();
    if (!window || !FMultiDoc)
        return;
    FMultiDoc->BeginUpdate();
    TOutline& outline = window->Outline();
    outline.BeginUpdate();
    Gateway().SetBusyCursor(true);
    const TNodeHandle selected = outline.Selected();
    const TObjHandle item = selected ? outline.Data(selected) : 0;
    refill(*window, outline);
    Gateway().SetBusyCursor(false);
    outline.EndUpdate();
    FMultiDoc->EndUpdate();
    const TNodeHandle again = item ? UtlTV::FindNodeByData(outline, item) : 0;
    outline.Select(again ? again : outline.Child(0, 0));
}

void TfmMain::RepopulateTreeView()
{
    RefillTreeView([](TViewWindowPort& window, TOutline& outline) {
        UtlTV::ClearTree(outline);
        if (TView* view = window.GetFirstView())
            view->FillTreeView(outline, window.CardView());
    });
}

void TfmMain::ReorientTreeView()
{
    RefillTreeView([](TViewWindowPort& window, TOutline& outline) {
        std::vector<TObjHandle> roots;
        UtlTV::CollectRootData(outline, roots);
        UtlTV::ClearTree(outline);
        std::vector<TSubdoc*> items;
        for (TObjHandle handle : roots)
            if (TSubdoc* root = TSubdoc::FromHandle(handle))
                items.push_back(root);
        TClassView::FillTree(window.Parameters(), items, outline, window.Parameters().WithChildren,
                             window.CardView());
    });
}

void TfmMain::GetMainLayout(TMainWindowLayout& layout) const
{
    layout.ClientWidth = FClientArea->width();
    layout.ClientHeight = FClientArea->height();
    layout.StatusTop = statusBar()->geometry().top();
    layout.StatusHeight = statusBar()->height();
    layout.ToolBarTop = FSpeedPanel->geometry().top();
    layout.ToolBarHeight = FSpeedPanel->height();
}

void TfmMain::OpenProxyProject()
{
    if (!FMultiDoc || !FMultiDoc->StartupRecord.ProxyHandOver)
        return;
    Gateway().SetBusyCursor(true);
    bool downloaded = false;
    std::string title;
    try {
        const std::string file = TPathFileExt::AddSlash(TPathFileExt::ExeDir()) + kProxyFile;
        // The hand-over file names the project on its first line.
        std::string text;
        if (FileSystem().IsFile(file) && !FileSystem().ReadFile(file, text))
            text.clear();
        if (!text.empty()) {
            // The path is opened as it was written: file names here tell letter case apart. Only
            // the mark of a browser's download copy is looked for in any case.
            const std::string path = UtlStr::Trim(text.substr(0, text.find('\n')));
            FMultiDoc->OpenProject(*this, path, false);
            if (UtlStr::UpperCase(path).find(kDownloadMark) != std::string::npos &&
                FMultiDoc->CurrentDocument) {
                downloaded = true;
                title = FMultiDoc->CurrentDocument->ProjectManager().GetTitle();
                FMultiDoc->CurrentDocument->ProjectManager().SetFileName("");
            }
            FileSystem().Delete(file);
            RefreshMainMenus();
            activateWindow();
            raise();
        }
        if (downloaded) {
            Gateway().SetBusyCursor(false);
            TMessageRequest request;
            request.Text = title + kDownloadedAsUntitled;
            request.Type = mtInformation;
            request.Buttons = mbOK;
            Gateway().Message(request);
            return;
        }
    } catch (const std::exception& e) {
        Report("OpenProxyProject", e.what());
    }
    Gateway().SetBusyCursor(false);
}
