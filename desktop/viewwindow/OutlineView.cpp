/*
 * Puts the outline port on a QTreeView over a TOutlineModel and keeps FSelected, the selected
 * node, in step with the view's current index. Changes the outline makes itself run under
 * TOwnChange, so that currentChanged and the selection model's hook ignore them. Only the person's
 * moves are announced through those paths; Select, Delete and Clear announce for themselves.
 * Inside an update bracket, PrepareChange counts tree changes and, past a limit or on Clear, opens
 * a model reset. The outermost EndUpdate closes it and restores the expanded nodes, the current
 * index and scrolling.
 */
#include "viewwindow/OutlineView.h"

#include <QItemSelectionModel>
#include <QStyle>

#include <algorithm>

namespace
{

// Row signals an update bracket sends before it turns into one reset of the model: a few keep the
// view's state cheaply, many (a fill, a large paste) are cheaper as one reset and one layout.
constexpr int kRowSignalsPerBracket = 256;

// Marks a change made by the outline itself for the length of a block.
class TOwnChange
{
public:
    // A counter rather than a flag, so nested own changes stay marked until the outermost one
    // ends.
    explicit TOwnChange(int& depth) : FDepth(depth) { ++FDepth; }
    ~TOwnChange() { --FDepth; }
    TOwnChange(const TOwnChange&) = delete;
    TOwnChange& operator=(const TOwnChange&) = delete;

private:
    int& FDepth;
};

} // namespace

// Announces the person's moves of the current index before they happen: the tree view moves it
// through setCurrentIndex on clicks and keys.
class TOutlineView::TSelectionModel : public QItemSelectionModel
{
public:
    TSelectionModel(TOutlineView& view, QAbstractItemModel* model)
        : QItemSelectionModel(model, &view), FView(view)
    {
    }

    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override
    {
        // The view announces the coming change first. The index it returns, which is invalid if
        // the handlers removed the target, is what becomes current.
        QItemSelectionModel::setCurrentIndex(FView.CurrentAboutToChange(index), command);
    }

private:
    TOutlineView& FView;
};

TOutlineView::TOutlineView(QWidget* parent) : QTreeView(parent), FModel(new TOutlineModel(this))
{
    setObjectName("tvOutline");
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setIndentation(19);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setModel(FModel);
    // setSelectionModel does not delete the selection model it replaces, so the initial one is
    // deleted here.
    QItemSelectionModel* initial = selectionModel();
    setSelectionModel(new TSelectionModel(*this, FModel));
    delete initial;
}

TOutlineView::~TOutlineView() = default;

std::string TOutlineView::Name() const
{
    return objectName().toStdString();
}

void TOutlineView::SetText(TNodeHandle node, const std::string& text)
{
    FModel->SetText(node, text);
}

TNodeHandle TOutlineView::Insert(TNodeHandle parent, int index, const std::string& text,
                                 TObjHandle dataHandle)
{
    // An unknown parent throws before PrepareChange can open a reset.
    if (parent != 0)
        FModel->RequireNode(parent);
    PrepareChange(false);
    TOwnChange own(FOwnChange);
    return FModel->Insert(parent, index, text, dataHandle);
}

void TOutlineView::Move(TNodeHandle node, TNodeHandle newParent, int index)
{
    PrepareChange(false);
    {
        TOwnChange own(FOwnChange);
        FModel->Move(node, newParent, index);
    }
    // Re-applies FSelected as the current index, in case a reset or a row move left the view's
    // current index elsewhere.
    SyncCurrent();
}

void TOutlineView::Delete(TNodeHandle node)
{
    FModel->RequireNode(node);
    // The announcement before is sent only when the selected node lies in the doomed sub-tree.
    const bool takesSelection = FSelected != 0 && FModel->InSubtree(FSelected, node);
    if (takesSelection)
        Announce(true, FSelected, 0);
    // The handlers of the announcement may have changed the tree.
    if (FModel->Contains(node)) {
        PrepareChange(false);
        TOwnChange own(FOwnChange);
        FModel->Delete(node);
    }
    // After the deletion, or after handlers removed it themselves, a vanished selected node
    // becomes no selection and is announced with its old handle.
    if (FSelected != 0 && !FModel->Contains(FSelected)) {
        const TNodeHandle previous = FSelected;
        FSelected = 0;
        SyncCurrent();
        Announce(false, previous, 0);
    } else {
        SyncCurrent();
    }
}

void TOutlineView::Clear()
{
    const TNodeHandle previous = FSelected;
    if (previous != 0)
        Announce(true, previous, 0);
    // true opens a reset inside a bracket at once, and keeps no expanded nodes, since none will
    // survive.
    PrepareChange(true);
    {
        TOwnChange own(FOwnChange);
        FModel->Clear();
    }
    FSelected = 0;
    SyncCurrent();
    if (previous != 0)
        Announce(false, previous, 0);
}

void TOutlineView::Select(TNodeHandle node)
{
    if (node != 0)
        FModel->RequireNode(node);
    if (node == FSelected) {
        SyncCurrent();
        return;
    }
    const TNodeHandle previous = FSelected;
    Announce(true, previous, node);
    // The handlers of the announcement before may have removed the target, in which case nothing
    // is selected.
    if (node != 0 && !FModel->Contains(node))
        node = 0;
    FSelected = node;
    SyncCurrent();
    // Scrolling waits for EndUpdate inside a bracket.
    if (node != 0 && FUpdateDepth == 0)
        scrollTo(currentIndex());
    Announce(false, previous, node);
}

void TOutlineView::BeginUpdate()
{
    // Only the outermost BeginUpdate resets the change count and stops drawing.
    if (FUpdateDepth++ == 0) {
        FBracketChanges = 0;
        setUpdatesEnabled(false);
    }
}

void TOutlineView::EndUpdate()
{
    // Unpaired calls at depth 0 are ignored, and inner calls only lower the depth.
    if (FUpdateDepth == 0 || --FUpdateDepth > 0)
        return;
    FBracketChanges = 0;
    const bool reset = FModel->Resetting();
    if (reset) {
        TOwnChange own(FOwnChange);
        FModel->EndReset();
        // Expanded nodes deleted during the bracket are skipped.
        for (const TNodeHandle node : FExpandedKept)
            if (FModel->Contains(node))
                setExpanded(FModel->IndexOfNode(node), true);
        FExpandedKept.clear();
    }
    SyncCurrent();
    setUpdatesEnabled(true);
    // A reset lost the scroll position: the selected node comes into sight again.
    if (reset && FSelected != 0)
        scrollTo(currentIndex());
}

void TOutlineView::SuspendSelectionEvents()
{
    ++FSuspendDepth;
}

void TOutlineView::ResumeSelectionEvents()
{
    // Clamped at zero, so an unpaired resume cannot leave a debt.
    FSuspendDepth = std::max(0, FSuspendDepth - 1);
}

bool TOutlineView::NodesOfData(TObjHandle dataHandle, std::vector<TNodeHandle>& nodes) const
{
    FModel->NodesOfData(dataHandle, nodes);
    return true;
}

TNodeHandle TOutlineView::NodeAt(const QPoint& point) const
{
    return FModel->NodeOfIndex(indexAt(point));
}

QRect TOutlineView::LabelRect(TNodeHandle node) const
{
    const QModelIndex index = FModel->IndexOfNode(node);
    QRect rect = visualRect(index);
    if (!index.isValid() || rect.isEmpty())
        return QRect();
    // Example: a margin metric of 2 gives margin 3. Text 40 pixels wide then gives width 46,
    // capped at the row's width.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int width =
        fontMetrics().horizontalAdvance(QString::fromStdString(FModel->Text(node))) + 2 * margin;
    rect.setWidth(std::min(rect.width(), width));
    return rect;
}

void TOutlineView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Changes made by the outline itself are announced by their callers or not at all.
    if (FOwnChange)
        return;
    const TNodeHandle node = FModel->NodeOfIndex(current);
    if (node == FSelected)
        return;
    const TNodeHandle before = FSelected;
    FSelected = node;
    Announce(false, before, node);
}

QModelIndex TOutlineView::CurrentAboutToChange(const QModelIndex& index)
{
    if (FOwnChange)
        return index;
    const TNodeHandle next = FModel->NodeOfIndex(index);
    if (next == FSelected)
        return index;
    Announce(true, FSelected, next);
    // The handlers may have changed the tree meanwhile.
    return FModel->IndexOfNode(next);
}

void TOutlineView::PrepareChange(bool clearing)
{
    if (FUpdateDepth == 0 || FModel->Resetting())
        return;
    // Outside a bracket, or once a reset is open, nothing happens. Inside a bracket, the first 256
    // changes keep row signals, and the 257th opens the reset.
    if (!clearing && ++FBracketChanges <= kRowSignalsPerBracket)
        return;
    FExpandedKept.clear();
    // Expanded parents are read before BeginReset, because during a reset IndexOfNode returns
    // invalid indexes.
    if (!clearing)
        FModel->ForEachParentNode([this](TNodeHandle node) {
            if (isExpanded(FModel->IndexOfNode(node)))
                FExpandedKept.push_back(node);
        });
    TOwnChange own(FOwnChange);
    FModel->BeginReset();
}

void TOutlineView::SyncCurrent()
{
    // During a reset the model shows no rows, so EndUpdate syncs afterwards.
    if (FModel->Resetting())
        return;
    QItemSelectionModel* selection = selectionModel();
    const QModelIndex index = FModel->IndexOfNode(FSelected);
    // Nothing is done when the current index already matches and is selected, or when both are
    // empty.
    if (selection->currentIndex() == index && (!index.isValid() || selection->isSelected(index)))
        return;
    TOwnChange own(FOwnChange);
    if (index.isValid()) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selection->clearSelection();
        selection->clearCurrentIndex();
    }
}

void TOutlineView::Announce(bool before, TNodeHandle from, TNodeHandle to)
{
    // Announcements are dropped, not queued, while suspended.
    if (FSuspendDepth > 0)
        return;
    if (before)
        emit SelectionChanging(from, to);
    else
        emit SelectionChanged(from, to);
}
