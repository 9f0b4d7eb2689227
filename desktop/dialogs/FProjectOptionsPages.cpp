// The project options dialog's page logic: what the pages show of the project and its tools
// (LoadDisplay, ObjToView), what goes back into the objects (ViewToObj), the modes and the buttons
// they enable (UpdateControls), and the page handlers that are not list buttons.

#include "dialogs/FProjectOptions.h"

#include "widgets/UtlListBox.h"

#include "FileSystem.h"
#include "Gateway.h"
#include "QZip.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "tools/UTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

using namespace FProjectOptions;

namespace
{

// A line's text of the opening lists: the project's title, ".", the view's LongId.
QString OpeningLine(const TView& view)
{
    // With no view set or no project manager the title is empty. For example, LongId "V1" then
    // gives ".V1", and with title "P" it gives "P.V1".
    const std::string title = view.ViewSet && view.ViewSet->ProjectManager
                                  ? view.ViewSet->ProjectManager->GetTitle()
                                  : std::string();
    return QString::fromStdString(title + "." + view.LongId);
}

// Returns an empty name when the view set has no project manager.
std::string FileNameOf(const TViewSet& viewSet)
{
    return viewSet.ProjectManager ? viewSet.ProjectManager->GetFileName() : std::string();
}

// Collects the handles of the selected lines in list order, so a refill can select them again.
std::vector<TObjHandle> SelectedHandles(const QListWidget* list)
{
    std::vector<TObjHandle> handles;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            handles.push_back(UtlListBox::ObjectAt(list, i));
    return handles;
}

} // namespace

int TfmManager::ActivePage() const
{
    return FPages->currentIndex();
}

// Also called after every mode change to put the tabs and the tree back in line with FPage.
void TfmManager::SelectPage(int page)
{
    try {
        // The page changes only to a valid, different page while in mode 0. For example, in mode 1
        // on page 0, a click on page 3 leaves FPage at 0.
        const bool turn = page >= 0 && page < FPages->count() && page != FPage && Mode == 0;
        if (turn)
            FPage = page;
        // A refused change puts the tree and the tabs back on the page shown.
        FTurning = true;
        FPages->setCurrentIndex(FPage);
        FTree->setCurrentItem(FTree->topLevelItem(FPage));
        FTurning = false;
        if (turn)
            UpdateControls(0);
    } catch (const std::exception& e) {
        // FTurning is reset on the error path as well, so it is never left set.
        FTurning = false;
        Report("PageControlChange", e.what());
    }
}

// Fills every page's combo with the same project choices, storing each document's handle as item
// data; MainProject1Change reads it back. The entry whose document owns the current ViewSet
// becomes the current item.
void TfmManager::FillMainProjects()
{
    const TProjectChoices choices = MultiDoc->FillProjectCombo();
    for (QComboBox* box : FMainProject) {
        // Signals are blocked while the combo is cleared and refilled.
        const QSignalBlocker blocker(box);
        box->clear();
        for (const auto& [title, document] : choices.Entries) {
            box->addItem(QString::fromStdString(title), QVariant::fromValue<quint64>(document->Handle()));
            if (&document->ViewSet() == ViewSet)
                box->setCurrentIndex(box->count() - 1);
        }
    }
}

// Refills every page from ViewSet and from toolSet. A null toolSet leaves the tool list empty.
// ToolSet is assigned last.
void TfmManager::LoadDisplay(TToolSet* toolSet)
{
    try {
        FillMainProjects();
        FViewList->clear();
        for (const auto& view : ViewSet->Views)
            UtlListBox::AddLine(FViewList, QString::fromStdString(view->LongId), view->Handle());
        {
            // Signals are blocked so that filling and checking the lines does not fire itemChanged
            // and enter mode 1.
            const QSignalBlocker blocker(FAffiliations);
            FAffiliations->clear();
            for (int i = 0; i < MultiDoc->DocumentCount(); ++i) {
                TComDoc* document = MultiDoc->GetDocument(i);
                const std::string file = document->ProjectManager().GetFileName();
                // The current project, and any document whose file name is empty, are not offered
                // for affiliation.
                if (&document->ViewSet() == ViewSet || file.empty())
                    continue;
                auto* line = new QListWidgetItem(QString::fromStdString(file), FAffiliations);
                line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
                const auto& affiliated = ViewSet->AffiliatedProjects;
                // A line is ticked when its file name is listed in ViewSet->AffiliatedProjects.
                const bool ticked = std::find(affiliated.begin(), affiliated.end(), file) != affiliated.end();
                line->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
            }
        }
        FMappings->setChecked(ViewSet->MaximizeOnOpening);
        FillOpeningLists();
        SetButtons();
        FToolList->clear();
        if (toolSet)
            for (int i = 0; i < toolSet->Count(); ++i)
                UtlListBox::AddLine(FToolList, QString::fromStdString(toolSet->GetTool(i)->Title),
                                    toolSet->GetTool(i)->Handle());
        ToolSet = toolSet;
    } catch (const std::exception& e) {
        Report("LoadDisplay", e.what());
    }
}

// Gathers every view of every open document, drops the views deleted in this dialog, and keeps the
// current project's own views plus the views of projects whose file name is in the affiliation
// list.
std::vector<TView*> TfmManager::OfferedViews() const
{
    std::vector<TView*> all, offered;
    MultiDoc->CollectAllViews(all);
    const auto& affiliated = ViewSet->AffiliatedProjects;
    for (TView* view : all) {
        if (std::find(DeletedViews.begin(), DeletedViews.end(), view->Handle()) != DeletedViews.end())
            continue;
        const bool own = view->ViewSet == ViewSet;
        const std::string file = view->ViewSet ? FileNameOf(*view->ViewSet) : std::string();
        if (own ||
            (!file.empty() && std::find(affiliated.begin(), affiliated.end(), file) != affiliated.end()))
            offered.push_back(view);
    }
    return offered;
}

// The opened list follows ViewSet->ViewOpeningOrder. Each key there is matched against ViewHdrSK3,
// and keys with no offered view are dropped. The remaining offered views go to the closed list in
// their offered order.
void TfmManager::FillOpeningLists()
{
    const std::vector<TView*> offered = OfferedViews();
    std::vector<TView*> opened, closed;
    for (const std::string& key : ViewSet->ViewOpeningOrder) {
        TView* match = nullptr;
        // The loop does not stop at a match, so when two offered views share a key, the later one
        // wins.
        for (TView* view : offered)
            if (view->ViewHdrSK3 == key)
                match = view;
        if (match)
            opened.push_back(match);
    }
    for (TView* view : offered)
        if (std::find(opened.begin(), opened.end(), view) == opened.end())
            closed.push_back(view);
    FillOpeningLists(opened, closed);
}

// Rebuilds both lists from the given views, keeping each list's selection by handle and its
// current row by index.
void TfmManager::FillOpeningLists(const std::vector<TView*>& opened, const std::vector<TView*>& closed)
{
    for (auto [list, views] : {std::pair{FOpened, &opened}, std::pair{FClosed, &closed}}) {
        const std::vector<TObjHandle> selected = SelectedHandles(list);
        const int current = list->currentRow();
        const QSignalBlocker blocker(list);
        list->clear();
        for (TView* view : *views) {
            // Views whose LongId is "-" appear only in the opened list, never in the closed one.
            if (list == FClosed && view->LongId == "-")
                continue;
            QListWidgetItem* line = UtlListBox::AddLine(list, OpeningLine(*view), view->Handle());
            line->setSelected(std::find(selected.begin(), selected.end(), view->Handle()) != selected.end());
        }
        // NoUpdate changes only the current row, so the selection restored above stays as it is.
        // The row is restored only if it still exists.
        if (current >= 0 && current < list->count())
            list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    }
}

// Returns null when the line's handle does not resolve to a TView.
TView* TfmManager::ViewOfLine(const QListWidget* list, int line) const
{
    return dynamic_cast<TView*>(TBaseObj::FromHandle(UtlListBox::ObjectAt(list, line)));
}

TView* TfmManager::SelectedView() const
{
    return UtlListBox::HasValidSelection(FViewList) ? ViewOfLine(FViewList, FViewList->currentRow())
                                                    : nullptr;
}

// Each move button needs lines in its source list. The order arrows need at least two opened lines
// and the focus in that list.
void TfmManager::SetButtons()
{
    try {
        Button("bbToClosed")->setEnabled(FOpened->count() > 0);
        Button("bbAllToClosed")->setEnabled(FOpened->count() > 0);
        Button("bbToOpened")->setEnabled(FClosed->count() > 0);
        Button("bbAllToOpened")->setEnabled(FClosed->count() > 0);
        const bool order = FOpened->count() >= 2 && FOpened->hasFocus();
        ArrowButton("sbOpenedUp")->setEnabled(order);
        ArrowButton("sbOpenedDown")->setEnabled(order);
    } catch (const std::exception& e) {
        Report("SetButtons", e.what());
    }
}

// Mode 0 is browsing, mode 1 is editing an entry, and mode 2 is a change waiting for Apply. Modes
// 1 and 2 set Changed, and nothing here clears it. In any mode other than 0, every other page's
// tab and tree entry is locked.
void TfmManager::UpdateControls(int mode)
{
    try {
        if (mode == 1 || mode == 2)
            Changed = true;
        // Once anything changed the project can no longer be switched: OK writes the one shown.
        FMainProject[pgComposition]->setEnabled(!Changed);
        Mode = mode;
        for (int i = 0; i < FPages->count(); ++i) {
            FPages->setTabEnabled(i, Mode == 0 || i == FPage);
            QTreeWidgetItem* entry = FTree->topLevelItem(i);
            entry->setDisabled(Mode != 0 && i != FPage);
        }
        // SelectPage is called after the locking so that the tabs and tree show FPage. ObjToView
        // then reloads every control from the objects.
        SelectPage(FPage);
        ObjToView();

        const bool oneOrNone = FViewList->count() <= 1;
        switch (FPage) {
        case pgComposition: {
            const bool browsing = Mode == 0, editing = Mode == 1;
            FViewName->setEnabled(editing);
            FViewList->setEnabled(!editing);
            Button("bbViewUp")->setEnabled(!editing && !oneOrNone);
            Button("bbViewDown")->setEnabled(!editing && !oneOrNone);
            const bool empty = FViewList->count() == 0;
            Button("bbViewAdd")->setEnabled(browsing);
            Button("bbViewEdit")->setEnabled(browsing && !empty);
            Button("bbViewDelete")->setEnabled(browsing && !empty);
            Button("bbViewApply")->setEnabled(!browsing);
            // Add, Edit and Delete are shown only when the view set allows view editing.
            for (const char* name : {"bbViewAdd", "bbViewEdit", "bbViewDelete"})
                Button(name)->setVisible(ViewSet && ViewSet->ViewEditing);
            break;
        }
        case pgAffiliations:
            // Affiliations uses only mode 1, from its check toggles. Opening accepts modes 1 and
            // 2, because its moves set mode 2.
            Button("bbAffiliationsApply")->setEnabled(Mode == 1);
            break;
        case pgOpening:
            Button("bbOpeningApply")->setEnabled(Mode == 1 || Mode == 2);
            break;
        case pgTools: {
            const bool browsing = Mode == 0, editing = Mode == 1;
            const int tools = FToolList->count();
            for (QLineEdit* edit : {FTitle, FProgram, FWorkingDir, FParameters})
                edit->setEnabled(editing);
            // The file and folder buttons need edit mode and at least one tool.
            Button("bbProgram")->setEnabled(editing && tools > 0);
            Button("bbWorkingDir")->setEnabled(editing && tools > 0);
            FToolList->setEnabled(!editing);
            Button("bbToolUp")->setEnabled(!editing && tools > 1);
            Button("bbToolDown")->setEnabled(!editing && tools > 1);
            Button("bbToolAdd")->setEnabled(browsing);
            Button("bbToolEdit")->setEnabled(browsing && tools > 0);
            Button("bbToolDelete")->setEnabled(browsing && tools > 0);
            Button("bbToolApply")->setEnabled(!browsing);
            break;
        }
        default:
            break;
        }

        // Every page's Apply button counts, including those on pages not shown.
        bool pending = false;
        for (const char* apply : {"bbViewApply", "bbAffiliationsApply", "bbOpeningApply", "bbToolApply"})
            pending = pending || Button(apply)->isEnabled();
        // OK needs a change and no pending Apply. For example, after ViewUp, bbViewApply is
        // enabled, so OK stays off until Apply returns the dialog to mode 0.
        OkEnabled = Changed && !pending;
        FOk->setEnabled(OkEnabled);
        SetDefaultButton();
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

// FPage indexes kApply, so it must lie between 0 and 3.
void TfmManager::SetDefaultButton()
{
    // Enter applies the page's pending change, else it is OK.
    static const char* const kApply[] = {"bbViewApply", "bbAffiliationsApply", "bbOpeningApply",
                                         "bbToolApply"};
    QPushButton* apply = Button(kApply[FPage]);
    QPushButton* chosen = apply->isEnabled() ? apply : FOk;
    // Exactly one of the five buttons is left as the default.
    for (QPushButton* button :
         {Button(kApply[0]), Button(kApply[1]), Button(kApply[2]), Button(kApply[3]), FOk})
        button->setDefault(button == chosen);
}

// Loads the controls from the objects: the distribution box, the name of the selected view, both
// opening lists with their buttons, and the current tool's four properties. The tool edits are
// cleared when there is no tool.
void TfmManager::ObjToView()
{
    try {
        {
            // Signals are blocked so that setting the box from the project is not taken as a user
            // change.
            const QSignalBlocker blocker(FDistributed);
            FDistributed->setChecked(ViewSet->IncludeInDistProc);
        }
        UtlListBox::EnsureSelection(FViewList);
        const TView* view = SelectedView();
        FViewName->setText(view ? QString::fromStdString(view->LongId) : QString());
        FillOpeningLists();
        SetButtons();
        UtlListBox::EnsureSelection(FToolList);
        const TTool* tool =
            ToolSet ? ToolSet->ToolOfHandle(UtlListBox::ObjectAt(FToolList, FToolList->currentRow()))
                    : nullptr;
        FTitle->setText(tool ? QString::fromStdString(tool->Title) : QString());
        FProgram->setText(tool ? QString::fromStdString(tool->Prog) : QString());
        FParameters->setText(tool ? QString::fromStdString(tool->Parameters) : QString());
        FWorkingDir->setText(tool ? QString::fromStdString(tool->WorkingDir) : QString());
    } catch (const std::exception& e) {
        Report("ObjToView", e.what());
    }
}

// Writes the controls back, whichever page is shown: the selected view's name with its line, the
// opening order taken from FOpened, the mappings box, and the current tool's properties with its
// line.
void TfmManager::ViewToObj()
{
    try {
        if (TView* view = SelectedView()) {
            view->LongId = FViewName->text().toStdString();
            FViewList->currentItem()->setText(FViewName->text());
        }
        // Opened lines that do not resolve to a view are left out of the order.
        TStringLines order;
        for (int i = 0; i < FOpened->count(); ++i)
            if (const TView* view = ViewOfLine(FOpened, i))
                order.push_back(view->ViewHdrSK3);
        ViewSet->ViewOpeningOrder = order;
        ViewSet->MaximizeOnOpening = FMappings->isChecked();
        if (UtlListBox::HasValidSelection(FToolList) && ToolSet) {
            if (TTool* tool =
                    ToolSet->ToolOfHandle(UtlListBox::ObjectAt(FToolList, FToolList->currentRow()))) {
                tool->Title = FTitle->text().toStdString();
                tool->Prog = FProgram->text().toStdString();
                tool->Parameters = FParameters->text().toStdString();
                tool->WorkingDir = FWorkingDir->text().toStdString();
                FToolList->currentItem()->setText(FTitle->text());
            }
        }
    } catch (const std::exception& e) {
        Report("ViewToObj", e.what());
    }
}

// Writes the edits back and returns to browsing, which re-enables OK if nothing else is pending.
void TfmManager::ViewApply()
{
    ViewToObj();
    UpdateControls(0);
}

void TfmManager::PageApply()
{
    ViewToObj();
    UpdateControls(0);
}

// The chosen item's handle must resolve to a document whose view set is not the current one;
// otherwise nothing happens.
void TfmManager::MainProject1Change(int index)
{
    try {
        TComDoc* document = dynamic_cast<TComDoc*>(
            TBaseObj::FromHandle(FMainProject[pgComposition]->itemData(index).value<quint64>()));
        if (!document || &document->ViewSet() == ViewSet)
            return;
        TViewSet& chosen = document->ViewSet();
        // What the reload after the dialog gives back must be what the project holds now.
        if (!chosen.SaveToClientIfPossible()) {
            MessageDlg(kNotCommitted, mtError, mbOK);
            // Refilling the combos puts the selection back on the current project.
            FillMainProjects();
            return;
        }
        ViewSet = &chosen;
        MultiDoc->SelectViewSet(ViewSet);
        if (ToolSet)
            ToolSet->LoadFromProject(chosen);
        // The deleted handles belong to the previous view set, so they are cleared before the new
        // set is loaded.
        DeletedViews.clear();
        LoadDisplay(ToolSet);
        ObjToView();
        FInternalId->setText(QString::fromStdString(ViewSet->InternalId));
    } catch (const std::exception& e) {
        Report("MainProject1Change", e.what());
    }
}

// The ticked file names replace the affiliation list. Then the opening lists are rebuilt over the
// newly offered views.
void TfmManager::ApplyAffiliations()
{
    try {
        TStringLines affiliated;
        for (int i = 0; i < FAffiliations->count(); ++i)
            if (FAffiliations->item(i)->checkState() == Qt::Checked)
                affiliated.push_back(FAffiliations->item(i)->text().toStdString());
        ViewSet->AffiliatedProjects = affiliated;
        // The opening order now follows the order of the offered views.
        const std::vector<TView*> offered = OfferedViews();
        const auto& order = ViewSet->ViewOpeningOrder;
        std::vector<TView*> opened, closed;
        for (TView* view : offered)
            (std::find(order.begin(), order.end(), view->ViewHdrSK3) != order.end() ? opened : closed)
                .push_back(view);
        FillOpeningLists(opened, closed);
        SetButtons();
        // ViewToObj rewrites ViewOpeningOrder from FOpened. For example, with the order [B, A] and
        // the views offered as A, B, the stored order becomes A then B, and views of unticked
        // projects drop out.
        ViewToObj();
        UpdateControls(0);
    } catch (const std::exception& e) {
        Report("ApplyAffiliations", e.what());
    }
}

// Lets the user pick one file, which must be an executable file. A cancel or an empty result
// changes nothing.
void TfmManager::ProgramClick()
{
    try {
        TFileDialogRequest request;
        request.Kind = fdOpen;
        request.Title = "Program";
        request.Filter = "All Files|*";
        request.FileMustExist = true;
        TFileDialogResult result;
        if (!Gateway().FileDialog(request, result) || result.Files.empty())
            return;
        const std::string& file = result.Files.front();
        const QFileInfo info(QString::fromStdString(file));
        if (!info.isFile() || !info.isExecutable()) {
            MessageDlg(kNotAProgram + file + kNotAProgramEnd, mtError, mbOK);
            return;
        }
        // The program line is split into arguments: a name with blanks is quoted.
        FProgram->setText(QString::fromStdString(CommandLineText({file})));
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}

// The folder dialog starts in the current folder and may create a folder. The edit changes only
// when the dialog reports success.
void TfmManager::WorkingDirClick()
{
    try {
        TFolderRequest request;
        request.StartFolder = FileSystem().CurrentFolder();
        request.AllowCreate = true;
        std::string folder;
        if (Gateway().SelectFolder(request, folder))
            FWorkingDir->setText(QString::fromStdString(folder));
    } catch (const std::exception& e) {
        Report("UpdateControls", e.what());
    }
}
