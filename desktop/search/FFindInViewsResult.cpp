/*
 * Shows search results in an MDI window and lets the user open what each result points to.
 * TSearchGridModel holds rows of text cells, each with an unowned pointer to its hit, keeps at
 * least one row, and merges cell changes into one queued dataChanged covering the changed rows.
 * TfmBSearch::Create builds the window in the main window's client area, sizes it along the
 * bottom, and attaches the searcher to the window and model; the window owns the searcher and
 * waits for its thread to end when closed or destroyed. Open and Explore act on the selected row's
 * hit according to its dynamic type: note hits open the view window and select the note, file hits
 * and stored data are handed to the shell.
 */
#include "search/FFindInViewsResult.h"

#include "viewwindow/FMDIChild.h"
#include "noteeditor/NoteEditor.h"

#include "Gateway.h"
#include "OutlinePort.h"
#include "Ports.h"
#include "URWUtils.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "references/ReferenceTargets.h"
#include "search/Searcher.h"

#include <QAction>
#include <QCloseEvent>
#include <QFont>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMetaObject>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// --- the grid ----------------------------------------------------------------------------------------

TSearchGridModel::TSearchGridModel(QObject* parent) : QAbstractTableModel(parent), FRows(1) {}

// Keeps at least one row: from 5 rows, SetRowCount(0) leaves 1, removing rows 1 to 4. Resizing
// keeps the contents of surviving rows; new rows start empty.
void TSearchGridModel::SetRowCount(int rows)
{
    const int count = std::max(rows, 1);
    const int old = RowCount();
    if (count > old) {
        beginInsertRows({}, old, count - 1);
        FRows.resize(static_cast<size_t>(count));
        endInsertRows();
    } else if (count < old) {
        beginRemoveRows({}, count, old - 1);
        FRows.resize(static_cast<size_t>(count));
        endRemoveRows();
        // Keeps a pending refresh from reaching removed rows.
        FChangedLast = std::min(FChangedLast, count - 1);
    }
}

// Out-of-range cells read as an empty string.
std::string TSearchGridModel::Cell(int column, int row) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount)
        return {};
    return FRows[static_cast<size_t>(row)].Cells[static_cast<size_t>(column)];
}

// Writes outside the grid are ignored; each write schedules a refresh of its row.
void TSearchGridModel::SetCell(int column, int row, const std::string& text)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= kColumnCount)
        return;
    FRows[static_cast<size_t>(row)].Cells[static_cast<size_t>(column)] = text;
    ScheduleRefresh(row);
}

// The pointer is stored without ownership and without a refresh; the model never deletes it.
void TSearchGridModel::SetObject(int row, const TSearchHit* hit)
{
    if (row >= 0 && row < RowCount())
        FRows[static_cast<size_t>(row)].Hit = hit;
}

const TSearchHit* TSearchGridModel::Object(int row) const
{
    return row >= 0 && row < RowCount() ? FRows[static_cast<size_t>(row)].Hit : nullptr;
}

// A flat table: a valid parent has no children.
int TSearchGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : RowCount();
}

int TSearchGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

// Only display text is provided; every other role is empty.
QVariant TSearchGridModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return QString::fromStdString(Cell(index.column(), index.row()));
}

// No titles; the header only carries the column borders.
QVariant TSearchGridModel::headerData(int, Qt::Orientation, int) const
{
    return {};
}

// Collects changed rows into one range and posts at most one refresh. With range 2..2 pending, a
// change to row 7 widens it to 2..7 with no second post. If shrinking emptied a pending range
// (first 5, last cut to 2), the new row replaces it and the already-queued refresh covers it.
void TSearchGridModel::ScheduleRefresh(int row)
{
    if (FRefreshPending && FChangedFirst <= FChangedLast) {
        FChangedFirst = std::min(FChangedFirst, row);
        FChangedLast = std::max(FChangedLast, row);
        return;
    }
    FChangedFirst = FChangedLast = row;
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // Runs later from the event loop, after the current chain of calls returns.
    QMetaObject::invokeMethod(
        this,
        [this] {
            FRefreshPending = false;
            // Rows removed meanwhile are not told.
            const int last = std::min(FChangedLast, RowCount() - 1);
            if (FChangedFirst <= last)
                emit dataChanged(index(FChangedFirst, 0), index(last, 3));
            // 0 and -1 mark an empty range, which the first check above treats as nothing
            // collected.
            FChangedFirst = 0;
            FChangedLast = -1;
        },
        Qt::QueuedConnection);
}

// --- the window --------------------------------------------------------------------------------------

TfmBSearch::TfmBSearch(TfmMain& mainWindow, const TMainWindowLayout& layout)
    : FMain(mainWindow), FLayout(layout), FModel(new TSearchGridModel(this))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    // The window itself is not deleted on close; Create sets that on the subwindow, whose deletion
    // takes this child with it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The model is parented to the window and goes with it.
    FGrid = NewGridView(FModel, this);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);

    FPopup = new QMenu(this);
    FPopup->setObjectName("PopupMenu1");
    // A disabled entry serves as the menu's heading.
    QAction* title = FPopup->addAction(kMenuTitle);
    title->setEnabled(false);
    FPopup->addSeparator();
    FOpen = FPopup->addAction("&Open");
    FOpen->setObjectName("popOpen");
    FExplore = FPopup->addAction("&Explore");
    FExplore->setObjectName("popExplore");
    connect(FOpen, &QAction::triggered, this, [this] { popOpenClick(); });
    connect(FExplore, &QAction::triggered, this, [this] { popExploreClick(); });
    // The request gives viewport coordinates; the menu needs global ones.
    connect(FGrid, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { FPopup->popup(FGrid->viewport()->mapToGlobal(at)); });
    // A double click acts like Open.
    connect(FGrid, &QTableView::doubleClicked, this, [this] { popOpenClick(); });

    auto* layoutBox = new QVBoxLayout(this);
    layoutBox->setContentsMargins(0, 0, 0, 0);
    layoutBox->addWidget(FGrid);
}

// Read-only, one whole row selected at a time, fixed rows of kRowHeight, monospaced font.
QTableView* TfmBSearch::NewGridView(TSearchGridModel* model, QWidget* parent)
{
    auto* grid = new QTableView(parent);
    grid->setObjectName("sgFound");
    grid->setModel(model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setShowGrid(false);
    grid->setWordWrap(false);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A larger minimum section size would keep rows above kRowHeight.
    grid->verticalHeader()->setMinimumSectionSize(1);
    grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // A thin header without titles carries the column borders that resize the columns.
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setFixedHeight(6);
    grid->setFont(QFont("Courier New", 9));
    return grid;
}

// Order matters: the window is added to the area before geometry and captions so SubWindow() finds
// its frame, shown before the columns are sized so the grid has a width, and attached to the
// searcher last. The caller still has to resume the searcher.
TfmBSearch* TfmBSearch::Create(TfmMain& mainWindow, const TMainWindowLayout& layout,
                               std::unique_ptr<TSearcher> searcher)
{
    auto* window = new TfmBSearch(mainWindow, layout);
    QMdiArea* area = mainWindow.ClientArea();
    QMdiSubWindow* sub = area->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWindowIcon(window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    sub->setWindowTitle(kCaption);
    // Placed along the bottom of the client area, the width of the main window's client.
    const int width = std::max(layout.ClientWidth - 8, 200);
    const int height = kDesignedHeight - 5;
    // With StatusTop 700, ToolBarTop 0, ToolBarHeight 40 and a height of 200, top is 460; when the
    // space is too small it is 0.
    const int top = std::max(layout.StatusTop - layout.ToolBarTop - layout.ToolBarHeight - height, 0);
    sub->setGeometry(0, top, width, height);
    sub->showNormal();
    // Uses the grid's real width once its viewport has one, else the planned width, minus 8 in
    // both cases.
    const int w = window->FGrid->viewport()->width() > 0 ? window->FGrid->width() - 8 : width - 8;
    // Every column but the last takes a sixth of the width, the last the remaining half.
    const int last = TSearchGrid::kColumnCount - 1;
    for (int column = 0; column < last; ++column)
        window->FGrid->setColumnWidth(column, w / 6);
    // With w 960, each leading column is 160 and the last 480.
    window->FGrid->setColumnWidth(last, w / 2);
    // Only the activation of this window's own frame runs FormActivate.
    QObject::connect(area, &QMdiArea::subWindowActivated, window, [window, sub](QMdiSubWindow* activated) {
        if (activated == sub)
            window->FormActivate();
    });
    window->FSearcher = std::move(searcher);
    window->FSearcher->AttachGrid(window, window->FModel);
    // After attaching, the grid starts as its single empty row.
    window->FModel->SetRowCount(0);
    window->SetCaption(kCaption);
    return window;
}

// The grid is detached before the searcher is abandoned, so nothing reaches the model being
// destroyed.
TfmBSearch::~TfmBSearch()
{
    // Whatever the thread still hands over goes nowhere now; the searcher waits for its end.
    if (FSearcher) {
        FSearcher->AttachGrid(nullptr, nullptr);
        FSearcher->Abandon();
        FSearcher.reset();
    }
}

// Null until Create adds the window to the client area.
QMdiSubWindow* TfmBSearch::SubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

void TfmBSearch::SetCaption(const std::string& caption)
{
    setWindowTitle(QString::fromStdString(caption));
    if (QMdiSubWindow* sub = SubWindow())
        sub->setWindowTitle(QString::fromStdString(caption));
}

// Does nothing outside a subwindow.
void TfmBSearch::ShowNormalInFront()
{
    QMdiSubWindow* sub = SubWindow();
    if (!sub)
        return;
    sub->showNormal();
    if (sub->mdiArea())
        sub->mdiArea()->setActiveSubWindow(sub);
    sub->raise();
}

void TfmBSearch::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FGrid->setFocus();
}

void TfmBSearch::closeEvent(QCloseEvent* event)
{
    // A second close while the first waits is let through to the first.
    if (FClosing) {
        event->ignore();
        return;
    }
    FClosing = true;
    if (FSearcher) {
        // Cancels a running search, then blocks this thread until the search thread has ended.
        if (!FSearcher->Finished())
            FSearcher->Cancel();
        FSearcher->WaitForEnd();
    }
    // Cleared so a later close is handled again.
    FClosing = false;
    event->accept();
}

// No view is current while results are active, and the menu modes, when present, are applied to
// match.
void TfmBSearch::FormActivate()
{
    TMultiDoc* docs = FMain.MultiDoc();
    if (!docs)
        return;
    docs->CurrentView = nullptr;
    docs->SelectViewSet(nullptr);
    if (docs->MenuModes)
        docs->MenuModes->Apply();
}

void TfmBSearch::popOpenClick()
{
    ActOnHit(false);
}

void TfmBSearch::popExploreClick()
{
    ActOnHit(true);
}

// Works on the current row's hit; no row, no hit or no open documents means no action.
void TfmBSearch::ActOnHit(bool explore)
{
    const QModelIndex current = FGrid->currentIndex();
    const TSearchHit* hit = current.isValid() ? FModel->Object(current.row()) : nullptr;
    TMultiDoc* docs = FMain.MultiDoc();
    if (!hit || !docs)
        return;
    TUpdateBracket bracket;
    if (const auto* note = dynamic_cast<const TNoteSearcherHit*>(hit)) {
        // Both handles must resolve and the view must still be open, otherwise nothing happens.
        auto* view = dynamic_cast<TView*>(TBaseObj::FromHandle(note->View));
        TSubdoc* item = TSubdoc::FromHandle(note->Item);
        if (!view || !item || !docs->IsViewOpen(view))
            return;
        // The view's window goes above the results window, the width of the client area.
        const QRect place(0, 0, std::max(FLayout.ClientWidth - 8, 1),
                          SubWindow() ? SubWindow()->geometry().top() : 0);
        // The view window fills the client width above the results window: results at top 460 and
        // ClientWidth 1000 give (0, 0, 992, 460). Without a frame the height is 0 and the
        // placement below is skipped.
        view->Parameters.Top = place.top();
        view->Parameters.Left = place.left();
        view->Parameters.Width = place.width();
        view->Parameters.Height = place.height();
        TViewWindowPort* window = nullptr;
        // Explore always opens through the view; Open reuses a shown window, else makes one that
        // does not start maximized.
        if (explore) {
            window = view->OpenViewWindow(FMain);
        } else {
            if (view->ViewSet)
                view->ViewSet->MaximizeOnOpening = false;
            window = view->ShowViewWindow();
            if (!window)
                window = TClassView::NewViewWindow(FMain, *view);
        }
        if (!window)
            return;
        // A window made anew takes fresh parameters from its view: it is placed here.
        if (QMdiSubWindow* sub = FMain.SubWindowOf(window); sub && !sub->isMaximized() && place.height() > 0)
            sub->setGeometry(place);
        ShowNoteHit(*window, *item, note->Position);
    } else if (const auto* file = dynamic_cast<const TFileSearcherHit*>(hit)) {
        // Explore opens the folder; Open opens the file, or the folder with a trailing "/" when
        // the hit has no name.
        if (explore)
            TRWUtils::ShellExec32("EXPLORE", file->Folder);
        else
            TRWUtils::ShellExec32("OPEN", file->Name.empty() ? file->Folder + "/"
                                                             : JoinPath(file->Folder, file->Name));
    } else if (const auto* stored = dynamic_cast<const TDataSearcherHit*>(hit)) {
        // Kind 1 resolves a folder, 2 opens a stored document, 3 resolves a web address; a refused
        // folder or address shows a warning with the value, and other kinds do nothing.
        switch (stored->Kind) {
        case 1: {
            std::string path;
            if (!UDataStore::FolderTarget(stored->Value, path)) {
                MessageDlg(std::string(UDataStore::kFolderRefused) + "\r\n" + stored->Value, mtWarning, mbOK);
                return;
            }
            TRWUtils::ShellExec32(explore ? "EXPLORE" : "OPEN", path);
            break;
        }
        case 2: {
            auto* project = dynamic_cast<TComDoc*>(TBaseObj::FromHandle(stored->Project));
            // The project is passed only while it is still among the open documents, else null.
            OpenStoredDocument(project && docs->FindDocument(project) ? project : nullptr, stored->Value);
            break;
        }
        case 3: {
            std::string url;
            if (!UDataStore::WebAddressUrl(stored->Value, url)) {
                MessageDlg(std::string(UDataStore::kWebAddressRefused) + "\r\n" + stored->Value, mtWarning,
                           mbOK);
                return;
            }
            TRWUtils::ShellExec32("OPEN", url);
            break;
        }
        default:
            break;
        }
    }
}

// An isolated first view is released and its tree rebuilt so the item can be found in it. A
// missing node leaves the selection as it was, and the editor step still runs.
void TfmBSearch::ShowNoteHit(TViewWindowPort& window, TSubdoc& item, int position)
{
    TOutline& outline = window.Outline();
    if (TView* first = window.GetFirstView(); first && first->IsIsolated()) {
        first->Isolated = false;
        TClassView::ClearTree(outline);
        first->FillTreeView(outline, window.CardView());
    }
    if (const TNodeHandle node = UtlTV::FindNodeByData(outline, item.Handle()))
        outline.Select(node);
    // The caret at the find, its paragraph selected and scrolled into view.
    auto* child = dynamic_cast<TfmMDIChild*>(&window);
    // Only MDI child windows have the note editor; nothing is selected while a note is loading.
    if (!child || child->reNotes().LoadingNote())
        return;
    TWPRichText& editor = window.Editor();
    // Keeps the position within the text: -5 becomes 0, and 10000 with an end of 300 becomes 300.
    const int at = std::clamp(position, 0, std::max(editor.EndPosition(), 0));
    const int paragraph = editor.ParagraphAt(at);
    const int start = editor.ParagraphStart(paragraph);
    // Selects the whole paragraph holding the find, from its start for the length of its text.
    editor.SetSelection(start, static_cast<int>(editor.ParagraphText(paragraph).size()));
    // The caret is synchronised before scrolling so the view follows the new selection.
    child->reNotes().SyncCaret();
    child->reNotes().ensureCursorVisible();
}
