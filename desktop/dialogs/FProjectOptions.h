#pragma once
// The project options dialog: for one open project at a time, the list and names of its views
// (Composition), the other projects opened with it (Affiliations), the views opened when it is
// opened (Opening) and the tools of the Tools menu (Tools). A tree on the left and the tabs of the
// page control select the page.
//
// The dialog changes the project's objects while it is open (new views and tools exist at once,
// names and lists change on Apply). Each page has modes: 0 browsing, 1 editing, 2 changed by
// reordering or moving entries; while a mode is on, the page cannot be changed and OK stays
// disabled until the page's "&Apply". Only OK writes the objects into the project's tables;
// afterwards the project is rebuilt from its tables in every case, so that a cancelled dialog
// leaves the project as its tables hold it. Before the dialog runs the project's objects are
// written into its tables, so that the rebuild loses no edit made before.
//
// User-interface thread only.

#include "UBaseObj.h"

#include <QDialog>

#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TMultiDoc;
class TToolSet;
class TView;
class TViewSet;

namespace FProjectOptions
{
inline constexpr const char* kUnit = "FProjectOptions";
inline constexpr const char* kCaption = "Veldmark Project Options";
inline constexpr const char* kTreeEntries[] = {"Composition", "Affiliations", "Opening", "Tools"};
inline constexpr const char* kPageCaptions[] = {"Project Composition", "Project Affiliations",
                                                "Project Opening", "Project Tools"};
inline constexpr const char* kMainProject = "Main Project";
inline constexpr const char* kViewNames = "Project View Names";
inline constexpr const char* kSelectedViewName = "Selected View Name";
inline constexpr const char* kAffiliated = "Affiliated Projects to be Opened with Main Project";
inline constexpr const char* kAvailableViews = "Available Views";
inline constexpr const char* kOpenedOnStartup = "Opened on Startup";
inline constexpr const char* kClosedOnStartup = "Closed on Startup";
inline constexpr const char* kApplyMappings = "Apply Field Mappings on Startup";
inline constexpr const char* kExecutables = "Executables Available from Tool Menu";
inline constexpr const char* kToolProperties = "Tool Properties";
inline constexpr const char* kDistributed = "Include in Distributed Processing as ";
inline constexpr const char* kDeleteView = "Delete ";
inline constexpr const char* kDeleteTool = "Delete Tool ";
inline constexpr const char* kDeletionProhibited =
    "Deletion prohibited. All view items must be removed first.";
inline constexpr const char* kBadInternalId = "The internal id \"";
inline constexpr const char* kBadInternalIdEnd =
    "\" cannot be used: it names the project's file in the folders of distributed processing, so it "
    "may hold no \"/\", \"\\\" or control characters, may not be \".\" or \"..\" and has at most 128 "
    "characters. Correct it, or clear it.";
inline constexpr const char* kNotAProgram = "This file cannot be started as a program:\r\n\r\n";
inline constexpr const char* kNotAProgramEnd =
    "\r\n\r\nChoose a program file, or make the file executable first.";
inline constexpr const char* kNotCommitted =
    "The project's options cannot be edited now: the project could not be written into its tables. "
    "Save the project, then try again.";
} // namespace FProjectOptions

class TfmManager : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmManager";
    enum TPage { pgComposition, pgAffiliations, pgOpening, pgTools };

    // The distributed-processing box and the InternalId edit are shown in a private build only.
    TfmManager(TMultiDoc& multiDoc, bool privateBuild, QWidget* parent = nullptr);

    // --- the form's state ----------------------------------------------------------------------
    TMultiDoc* MultiDoc;
    TViewSet* ViewSet = nullptr;
    TToolSet* ToolSet = nullptr;
    std::vector<TObjHandle> DeletedViews; // views deleted here, removed from the project on OK
    bool Changed = false;
    bool OkEnabled = false;
    int Mode = 0;

    // --- the operations -------------------------------------------------------------------------
    void LoadDisplay(TToolSet* toolSet);
    void UpdateControls(int mode);
    void ObjToView();
    void ViewToObj();
    void SetButtons();
    // Shows the page (tree entry and tab) unless a mode is on.
    void SelectPage(int page);
    int ActivePage() const;
    // What OK writes into the project's objects, and then its tables.
    void WriteProject();

    // --- control handlers -----------------------------------------------------------------------
    void ViewAppend();
    void ViewEdit();
    void ViewUp();
    void ViewDown();
    void ViewDelete();
    void ViewApply();
    void MainProject1Change(int index);
    void ApplyAffiliations();
    // ">" (toClosed) and "<": the selected entries move to the other list; ">>" and "<<" all.
    void MoveSelected(bool toClosed);
    void MoveAll(bool toClosed);
    void OpenedUp();
    void OpenedDown();
    void ToolAppend();
    void ToolEdit();
    void ToolUp();
    void ToolDown();
    void ToolDelete();
    void ProgramClick();
    void WorkingDirClick();
    void PageApply();

    // --- controls (for tests and screenshots) ---------------------------------------------------
    QTreeWidget* Tree() const { return FTree; }
    QTabWidget* Pages() const { return FPages; }
    QComboBox* MainProjectBox(int page) const { return FMainProject[static_cast<size_t>(page)]; }
    QListWidget* ViewList() const { return FViewList; }
    QLineEdit* ViewName() const { return FViewName; }
    QListWidget* Affiliations() const { return FAffiliations; }
    QListWidget* OpenedList() const { return FOpened; }
    QListWidget* ClosedList() const { return FClosed; }
    QCheckBox* MappingsBox() const { return FMappings; }
    QListWidget* ToolList() const { return FToolList; }
    QLineEdit* ToolTitle() const { return FTitle; }
    QLineEdit* ToolProgram() const { return FProgram; }
    QLineEdit* ToolWorkingDir() const { return FWorkingDir; }
    QLineEdit* ToolParameters() const { return FParameters; }
    QCheckBox* DistributedBox() const { return FDistributed; }
    QLineEdit* InternalIdEdit() const { return FInternalId; }
    // The button of the object name (every button of the dialog has one).
    QPushButton* Button(const char* objectName) const;
    QToolButton* ArrowButton(const char* objectName) const;
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

public slots:
    // Refuses an InternalId that may not name a file, telling why; the dialog stays open.
    void accept() override;

private:
    QWidget* BuildCompositionPage();
    QWidget* BuildAffiliationsPage();
    QWidget* BuildOpeningPage();
    QWidget* BuildToolsPage();
    QWidget* MainProjectGroup(int page);
    QPushButton* AddButton(const char* name, const char* caption, const char* hint = nullptr);
    void Report(const char* routine, const std::string& message);
    // The views the opening lists offer: those of all open projects that belong to the project or
    // to one of its affiliated projects, without the views deleted here.
    std::vector<TView*> OfferedViews() const;
    // The opened list from the opening order, the closed list with every other offered view;
    // selections kept where their views still stand.
    void FillOpeningLists();
    void FillOpeningLists(const std::vector<TView*>& opened, const std::vector<TView*>& closed);
    TView* SelectedView() const;
    TView* ViewOfLine(const QListWidget* list, int line) const;
    // The project's views in the order of the view list.
    void ApplyViewOrder();
    void ApplyToolOrder();
    // The list of the Composition or the Tools page, the edit naming its selected entry, how its
    // order goes back into the objects and the mode a move leaves the page in.
    struct TEntryList {
        QListWidget* List;
        QLineEdit* Name;
        void (TfmManager::*ApplyOrder)();
        int ModeAfterMove;
    };
    TEntryList CompositionList();
    TEntryList ToolsList();
    // The "Add", "Edit", "Up" and "Down" buttons of both pages: a new entry is appended, selected and
    // opened for editing; a moved entry stays selected and the new order is applied at once.
    void AppendEntry(const TEntryList& page, const QString& text, TObjHandle handle);
    void EditEntry(const TEntryList& page, const char* routine);
    void MoveEntry(const TEntryList& page, bool up, const char* routine);
    void FillMainProjects();
    void SetDefaultButton();

    QTreeWidget* FTree;
    QTabWidget* FPages;
    std::array<QComboBox*, 4> FMainProject{};
    QListWidget* FViewList = nullptr;
    QLineEdit* FViewName = nullptr;
    QListWidget* FAffiliations = nullptr;
    QListWidget* FOpened = nullptr;
    QListWidget* FClosed = nullptr;
    QCheckBox* FMappings = nullptr;
    QListWidget* FToolList = nullptr;
    QLineEdit* FTitle = nullptr;
    QLineEdit* FProgram = nullptr;
    QLineEdit* FWorkingDir = nullptr;
    QLineEdit* FParameters = nullptr;
    QCheckBox* FDistributed = nullptr;
    QLineEdit* FInternalId = nullptr;
    QPushButton* FOk = nullptr;
    QPushButton* FCancel = nullptr;
    int FPage = 0;         // the page shown; a page change while a mode is on goes back to it
    bool FTurning = false; // the page is being set by the dialog itself
};

namespace FProjectOptions
{
// Shows the dialog for the project (nil: the current project) through the dialog runner, on the
// tools page or on the first page. OK writes the edited objects into the project's tables and
// marks the project modified; in every case the project is then rebuilt from its tables and the
// program's tool set is loaded from its ToolList again. Callers close the project's view windows
// first. Failures are logged (unit "FProjectOptions", routine "ShowModal").
void ShowModal(TMultiDoc& multiDoc, TViewSet* viewSet, bool toolsPage, QWidget* parent = nullptr);
} // namespace FProjectOptions
