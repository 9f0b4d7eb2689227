/*
 * Runs the Turbo Search dialog: it builds the controls, fills the scope list, and hands the chosen
 * scope's items and the typed key to the runner, which reports back through ResultsIn each time
 * new results are in. ResultsIn resets the list model, selects a line, loads the preview, and once
 * the runner is no longer busy it runs a "&GO" or "Create View" that was pressed while it worked.
 * Changing the scope or the notes switch clears the runner's levels and the preview before
 * searching again, while typing only hands the runner the new key. The list reads its lines
 * straight from the filter and runner, so no widget is made per line. RunTurboSearch runs the
 * dialog modally and returns the selected item only when it is accepted.
 */
#include "search/FTurboSearch.h"

#include "widgets/DialogRunner.h"
#include "viewwindow/ListingView.h"
#include "noteeditor/NoteEditor.h"

#include "AsciiText.h"
#include "OutlinePort.h"
#include "Ports.h"
#include "QZip.h"
#include "Streams.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/CreationParameters.h"
#include "outline/Subdoc.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

namespace
{

// Lines of the list laid out at a time.
constexpr int kLayoutBatch = 20000;

// The scope entry's project (a TComDoc handle, 0 for none) and what the entry stands for.
constexpr int kProjectRole = Qt::UserRole;
constexpr int kScopeRole = Qt::UserRole + 1;

// The filter's results as lines of a list view; it is reset whenever the results change, so a
// scope of a hundred thousand items is listed without a widget per line, and a line is drawn from
// its item when shown.
class TResultsModel : public QAbstractListModel
{
public:
    // Holds references only, so the filter and runner must outlive the model; the model is a child
    // of the list view, which the dialog owns.
    TResultsModel(const TTurboSearch& filter, const TTurboRunner& runner, QObject* parent)
        : QAbstractListModel(parent), FFilter(filter), FRunner(runner)
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: only the invisible root has rows.
        return parent.isValid() ? 0 : FFilter.ResultCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= FFilter.ResultCount())
            return {};
        return QString::fromStdString(FRunner.ResultLine(index.row()));
    }
    void Refresh()
    {
        // Nothing changes between the two calls because the lines live in the filter and runner;
        // the reset only makes the view drop everything and ask again, which also clears its
        // selection.
        beginResetModel();
        endResetModel();
    }

private:
    const TTurboSearch& FFilter;
    const TTurboRunner& FRunner;
};

std::string ProjectTitle(TComDoc& project)
{
    return project.ProjectManager().GetTitle();
}

// Every item of every view of the project, view by view, each view's items in item-set order.
void AddProjectItems(std::vector<TSubdoc*>& items, TComDoc& project)
{
    std::vector<TSubdoc*> viewItems;
    for (const auto& view : project.ViewSet().Views) {
        view->Items.CopyToList(viewItems);
        items.insert(items.end(), viewItems.begin(), viewItems.end());
    }
}

} // namespace

TfmTurboSearch::TfmTurboSearch(TMultiDoc& docs, const std::vector<TSubdoc*>& currentView,
                               TMainWindowPort& mainWindow, QWidget* parent)
    : QDialog(parent), FDocs(docs), FMainWindow(mainWindow)
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    // Made before BuildLayout because the results model built there binds to *FRunner.
    FRunner = std::make_unique<TTurboRunner>(FFilter);
    BuildLayout();
    // Null items are skipped, and the rest are kept as handles so that an item deleted later
    // resolves to null in FillSource instead of being used.
    for (TSubdoc* item : currentView)
        if (item)
            FCurrentView.push_back(item->Handle());
    FillScopes(currentView);
    FProjects->setCurrentIndex(0);
    // Set before FillSource so that the results of the first fill reach ResultsIn.
    FRunner->OnResults = [this] { ResultsIn(); };
    FRunner->SetIncludeNotes(FIncludeText->isChecked());
    FillSource();

    // Connected only after the first entry is chosen and the source filled, so building the list
    // does not also run cbProjectsChange.
    connect(FProjects, &QComboBox::currentIndexChanged, this, [this] { cbProjectsChange(); });
    connect(FSearch, &QLineEdit::textChanged, this, [this] { edSearchChange(); });
    connect(FDescriptors->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { RefreshPreview(); });
    // The clicked line is selected first because RunTurboSearch reads the result from the
    // selection after accept.
    connect(FDescriptors, &QListView::doubleClicked, this, [this](const QModelIndex& index) {
        SelectRow(index.row());
        accept();
    });
    connect(FIncludeText, &QCheckBox::clicked, this, [this] { cbIncludeTextClick(); });
    connect(FShowItemNote, &QCheckBox::clicked, this, [this] { cbShowItemNoteClick(); });
    connect(FGo, &QPushButton::clicked, this, [this] { bbGoClick(); });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FCreateView, &QPushButton::clicked, this, [this] { bbCreateViewClick(); });
    FSearch->setFocus();
}

TfmTurboSearch::~TfmTurboSearch() = default;

void TfmTurboSearch::BuildLayout()
{
    const TSearchRow keyRow = BuildSearchRow(this, "through ");
    FSearch = keyRow.Search;
    FProjects = keyRow.Scope;

    auto* descriptors = new QGroupBox("Item Descriptors", this);
    descriptors->setObjectName("gbDescriptors");
    FDescriptors = new TListingView(descriptors);
    FDescriptors->setObjectName("lbDescriptors");
    // A list of a few hundred thousand lines is laid out a batch at a time between events, not at
    // once when its first line is selected.
    FDescriptors->setLayoutMode(QListView::Batched);
    FDescriptors->setBatchSize(kLayoutBatch);
    FResultsModel = new TResultsModel(FFilter, *FRunner, FDescriptors);
    FDescriptors->setModel(FResultsModel);
    (new QVBoxLayout(descriptors))->addWidget(FDescriptors);

    FNotesPanel = new QGroupBox("Item Notes", this);
    FNotesPanel->setObjectName("Panel3");
    FItemNote = new TNoteEditor(FNotesPanel);
    FItemNote->setObjectName("wpItemNote");
    FItemNote->SetReadOnly(true);
    (new QVBoxLayout(FNotesPanel))->addWidget(FItemNote);

    FSplitter = new QSplitter(Qt::Vertical, this);
    FSplitter->setObjectName("Splitter1");
    FSplitter->setChildrenCollapsible(false);
    FSplitter->addWidget(descriptors);
    FSplitter->addWidget(FNotesPanel);
    // Spare height is shared 3:2 between the list and the note preview.
    FSplitter->setStretchFactor(0, 3);
    FSplitter->setStretchFactor(1, 2);

    FIncludeText = new QCheckBox("&Include Item Notes in Search", this);
    FIncludeText->setObjectName("cbIncludeText");
    FIncludeText->setChecked(true);
    FShowItemNote = new QCheckBox("Show Item &Notes", this);
    FShowItemNote->setObjectName("cbShowItemNote");
    FShowItemNote->setChecked(true);
    auto* switches = new QHBoxLayout;
    switches->addWidget(FIncludeText);
    switches->addWidget(FShowItemNote);
    switches->addStretch(1);

    // In the order of the tab chain: the view of the list, then the dialog's own two.
    FCreateView = new QPushButton("Create View", this);
    FCreateView->setObjectName("bbCreateView");
    FCreateView->setEnabled(false);
    FGo = new QPushButton("&GO", this);
    FGo->setObjectName("bbGo");
    // "&GO" stays the default while every button has auto-default off, so Enter presses "&GO"
    // whichever button has focus.
    FGo->setDefault(true);
    FCancel = new QPushButton("&Cancel", this);
    FCancel->setObjectName("BitBtn1");
    for (QPushButton* button : {FCreateView, FGo, FCancel}) {
        button->setAutoDefault(false);
        switches->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keyRow.Layout);
    layout->addWidget(FSplitter, 1);
    layout->addLayout(switches);

    setTabOrder(FSearch, FProjects);
    setTabOrder(FProjects, FDescriptors);
    setTabOrder(FDescriptors, FItemNote);
    setTabOrder(FItemNote, FIncludeText);
    setTabOrder(FIncludeText, FShowItemNote);
    setTabOrder(FShowItemNote, FCreateView);
    setTabOrder(FCreateView, FGo);
    setTabOrder(FGo, FCancel);

    const QFontMetrics metrics = fontMetrics();
    // Sized in font units: 96 average character widths by 34 line heights.
    resize(metrics.averageCharWidth() * 96, metrics.height() * 34);
}

void TfmTurboSearch::FillScopes(const std::vector<TSubdoc*>& currentView)
{
    // Each entry carries its project as a handle (0 for none) rather than a pointer, so a project
    // closed meanwhile no longer resolves in FillSource.
    auto add = [this](const std::string& text, TComDoc* project, TScope scope) {
        FProjects->addItem(QString::fromStdString(text));
        const int row = FProjects->count() - 1;
        FProjects->setItemData(row, QVariant::fromValue<qulonglong>(project ? project->Handle() : 0),
                               kProjectRole);
        FProjects->setItemData(row, static_cast<int>(scope), kScopeRole);
    };
    TComDoc* current = FDocs.CurrentDocument;
    // A read-only current project offers only its own entry: no current view, no other projects.
    if (current && current->ViewSet().ReadOnly) {
        add(ProjectTitle(*current), current, scProject);
        return;
    }
    if (!currentView.empty())
        add(kCurrentView, current, scCurrentView);
    add(kCurrentProject, current, scProject);
    // Per-project entries leave out read-only projects. Example: with a writable current project,
    // a second read-only one and a non-empty view, the entries are the current view, the current
    // project, all open projects and the current project's title.
    if (FDocs.DocumentCount() > 1) {
        add(kAllProjects, nullptr, scAllProjects);
        for (int i = 0; i < FDocs.DocumentCount(); ++i)
            if (TComDoc* project = FDocs.GetDocument(i); project && !project->ViewSet().ReadOnly)
                add(ProjectTitle(*project), project, scProject);
    }
}

void TfmTurboSearch::FillSource()
{
    std::vector<TSubdoc*> items;
    const int row = FProjects->currentIndex();
    // With no entry chosen, the runner is filled with an empty list.
    if (row >= 0) {
        const auto scope = static_cast<TScope>(FProjects->itemData(row, kScopeRole).toInt());
        auto* project = dynamic_cast<TComDoc*>(
            TBaseObj::FromHandle(FProjects->itemData(row, kProjectRole).toULongLong()));
        switch (scope) {
        case scCurrentView:
            for (const TObjHandle handle : FCurrentView)
                if (TSubdoc* item = TSubdoc::FromHandle(handle))
                    items.push_back(item);
            break;
        case scProject:
            // The project must still be among the open documents; otherwise the scope yields no
            // items.
            if (project && FDocs.FindDocument(project))
                AddProjectItems(items, *project);
            break;
        case scAllProjects:
            // Unlike the per-project entries, this scope takes every open document, read-only ones
            // included.
            for (int i = 0; i < FDocs.DocumentCount(); ++i)
                if (TComDoc* open = FDocs.GetDocument(i))
                    AddProjectItems(items, *open);
            break;
        }
    }
    FRunner->SetKey(FSearch->text().toStdString());
    FRunner->Fill(items);
}

void TfmTurboSearch::ResultsIn()
{
    ListResults();
    RefreshPreview();
    // Lines and preview follow each batch of results, but a waiting command runs only on the last
    // one; "&GO" is checked first.
    if (FRunner->Busy())
        return;
    if (FGoWanted) {
        FGoWanted = false;
        accept();
    } else if (FCreateViewWanted) {
        FCreateViewWanted = false;
        CreateView();
    }
}

void TfmTurboSearch::ListResults()
{
    // FResultsModel is only ever set to a TResultsModel, in BuildLayout.
    static_cast<TResultsModel*>(FResultsModel)->Refresh();
    // The reset has cleared the selection, so after each batch of results the first line is
    // selected when there is one.
    if (SelectedRow() < 0 && FFilter.ResultCount() > 0)
        SelectRow(0);
}

int TfmTurboSearch::SelectedRow() const
{
    const QModelIndex current = FDescriptors->currentIndex();
    // A current index that is not also selected counts as no selection.
    return current.isValid() && FDescriptors->selectionModel()->isSelected(current) ? current.row() : -1;
}

void TfmTurboSearch::SelectRow(int row)
{
    const QModelIndex index = FResultsModel->index(row, 0);
    FDescriptors->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    FDescriptors->scrollTo(index);
}

TSubdoc* TfmTurboSearch::SelectedItem() const
{
    const int row = SelectedRow();
    // The row is checked against the current results because they may have shrunk since it was
    // selected.
    return row >= 0 && row < FFilter.ResultCount() ? TSubdoc::FromHandle(FFilter.Result(row).Object)
                                                   : nullptr;
}

void TfmTurboSearch::RefreshPreview()
{
    // A hidden preview is treated as no item, so it is cleared and FPreviewed reset to 0; showing
    // it again loads the note afresh.
    TSubdoc* item = FShowItemNote->isChecked() ? SelectedItem() : nullptr;
    const TObjHandle shown = item ? item->Handle() : 0;
    // A note cannot change while the dialog is open: the one shown is not read again.
    if (shown == FPreviewed)
        return;
    ClearPreview();
    if (!item)
        return;
    // The editor is not repainted while the note loads.
    FItemNote->setUpdatesEnabled(false);
    std::unique_ptr<TMemoryStream> stream = item->CreateWpStream();
    UtlWP::LoadFromBytes(stream->Bytes(), FItemNote->RichText());
    item->ReleaseWpStream(std::move(stream), false);
    FItemNote->setUpdatesEnabled(true);
    FPreviewed = shown;
}

void TfmTurboSearch::ClearPreview()
{
    FItemNote->RichText().Clear();
    FPreviewed = 0;
}

bool TfmTurboSearch::eventFilter(QObject* watched, QEvent* event)
{
    // Up and Down in the key move the selected line instead of the caret.
    if (watched == FSearch && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const int row = SelectedRow();
            if (key == Qt::Key_Down && row + 1 < FFilter.ResultCount())
                SelectRow(row + 1);
            else if (key == Qt::Key_Up && row > 0)
                SelectRow(row - 1);
            RefreshPreview();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmTurboSearch::cbProjectsChange()
{
    // A new scope clears the runner's levels and the preview before the source is filled again.
    FRunner->ClearLevels();
    ClearPreview();
    FillSource();
    FSearch->setFocus();
}

void TfmTurboSearch::edSearchChange()
{
    FRunner->SetIncludeNotes(FIncludeText->isChecked());
    FRunner->SetKey(FSearch->text().toStdString());
    // Create View needs more than two characters: "ab" leaves it disabled, "abc" enables it.
    FCreateView->setEnabled(FSearch->text().size() > 2);
}

void TfmTurboSearch::cbIncludeTextClick()
{
    // The notes switch clears the runner's levels and hands over the same key again under the new
    // setting.
    FRunner->ClearLevels();
    ClearPreview();
    FRunner->SetIncludeNotes(FIncludeText->isChecked());
    FRunner->SetKey(FSearch->text().toStdString());
    FSearch->setFocus();
}

void TfmTurboSearch::cbShowItemNoteClick()
{
    FNotesPanel->setVisible(FShowItemNote->isChecked());
    RefreshPreview();
    FSearch->setFocus();
}

void TfmTurboSearch::bbGoClick()
{
    // While the runner is busy the press is only noted; ResultsIn accepts once the last results
    // are in.
    if (FRunner->Busy())
        FGoWanted = true;
    else
        accept();
}

void TfmTurboSearch::bbCreateViewClick()
{
    if (FRunner->Busy())
        FCreateViewWanted = true;
    else
        CreateView();
}

void TfmTurboSearch::CreateView()
{
    std::vector<TObjHandle> handles;
    // The results come back as handles; items deleted meanwhile are skipped.
    FFilter.GetResults(handles);
    std::vector<TSubdoc*> items;
    for (const TObjHandle handle : handles)
        if (TSubdoc* item = TSubdoc::FromHandle(handle))
            items.push_back(item);
    const std::string key = FSearch->text().toStdString();
    // A blank or whitespace-only key creates no view. Example: the key "mars" gives the caption
    // "Search Key: MARS".
    if (!AsciiTrimView(key).empty()) {
        TCreationParameters parameters;
        parameters.Caption = kViewCaptionPrefix + AsciiUpperCase(key);
        // When the items share a common view, its header keys are copied; a view without a view
        // set gives an empty ProjHdrSK1.
        if (TView* view = TClassView::CommonView(items)) {
            parameters.ViewHdrSK3 = view->ViewHdrSK3;
            parameters.ProjHdrSK1 = view->ViewSet ? view->ViewSet->ProjHdrSK1 : std::string();
        }
        FMainWindow.CreateViewWindow(items, parameters);
    }
    // Rejected even after creating a view, so RunTurboSearch returns null.
    reject();
}

TSubdoc* RunTurboSearch(TMultiDoc& docs, const std::vector<TSubdoc*>& currentView,
                        TMainWindowPort& mainWindow, QWidget* parent)
{
    TfmTurboSearch dialog(docs, currentView, mainWindow, parent);
    if (RunDialog(dialog) != QDialog::Accepted)
        return nullptr;
    // The dialog object is still alive here, so its selection can be read after it has closed.
    return dialog.SelectedItem();
}
