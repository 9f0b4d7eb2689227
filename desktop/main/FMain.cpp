#include "main/FMain.h"

#include "widgets/DialogHooks.h"
#include "cells/FCellView.h"
#include "references/FDataStore.h"
#include "viewwindow/FMDIChild.h"
#include "search/FFindInViews.h"
#include "dialogs/FMappings.h"
#include "dialogs/FReports.h"
#include "search/FTurboSearch.h"
#include "main/MenuModes.h"
#include "viewwindow/ReferencesPage.h"
#include "main/ToolsMenu.h"

#include "IniFile.h"
#include "ProgramFile.h"
#include "QZip.h"
#include "UExceptions.h"
#include "URWUtils.h"
#include "UVersion.h"
#include "projects/MultiDoc.h"
#include "references/ItemLocations.h"
#include "tools/UTools.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

#include <cctype>

namespace
{

using namespace FMain;

QWidget* FWinWindow = nullptr;
int FWinDepth = -1;

} // namespace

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
