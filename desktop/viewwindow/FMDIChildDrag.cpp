// Dragging in a view window: outline items within and between windows of whole views, and text
// between note editors. Where a drop of items goes and whether they move is decided by
// DecideItemDrop (ItemDrop.h); this file only carries the mouse and the drag to it and does what
// it decides.

#include "viewwindow/FMDIChild.h"

#include "main/FMain.h"
#include "Gateway.h"
#include "viewwindow/ItemDrop.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "QZip.h"
#include "UExceptions.h"
#include "outline/ItemClipboard.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"

#include <QAction>
#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

namespace
{

using namespace FMDIChild;

// The format of a dragged outline node; the data is the node's handle in decimal. Only this
// program's own drags carry the outline itself (TItemDragData).
constexpr const char* kNodeFormat = "application/x-tallowin-outline-node";

// The drag's payload: alongside the node handle in kNodeFormat, it keeps the source outline and
// node as objects, so a drop inside this program needs no parsing of the handle text.
class TItemDragData : public QMimeData
{
public:
    TItemDragData(TOutlineView& outline, TNodeHandle node) : Outline(&outline), Node(node)
    {
        // The handle is written as an unsigned decimal number, for example handle 42 becomes the
        // bytes "42".
        setData(kNodeFormat, QByteArray::number(static_cast<qulonglong>(node)));
    }
    // QPointer turns null if the source outline is destroyed during the drag; every user checks it
    // before use.
    QPointer<TOutlineView> Outline;
    TNodeHandle Node;
};

// Returns null for any drag whose data is not a TItemDragData, such as text or files from other
// programs, so such drags are refused here.
const TItemDragData* ItemDragData(const QMimeData* data)
{
    return dynamic_cast<const TItemDragData*>(data);
}

// The view window that holds the widget (nil when none does).
TfmMDIChild* WindowOf(const QObject* object)
{
    for (const QObject* o = object; o; o = o->parent())
        if (auto* window = qobject_cast<TfmMDIChild*>(const_cast<QObject*>(o)))
            return window;
    return nullptr;
}

// The note editor a drag comes from: the editor or its viewport.
const TNoteEditor* EditorOf(const QObject* source)
{
    for (const QObject* o = source; o; o = o->parent())
        if (auto* editor = qobject_cast<const TNoteEditor*>(o))
            return editor;
    return nullptr;
}

// Carries the events of the outline's and the editor's viewports to the window's handlers.
class TDragEvents : public QObject
{
public:
    // Parented to the window, so the filter is deleted together with it; the viewports are
    // captured once, at construction.
    TDragEvents(TfmMDIChild& window, TOutlineView& outline, TNoteEditor& editor)
        : QObject(&window), FWindow(window), FOutline(outline), FOutlineViewport(outline.viewport()),
          FEditorViewport(editor.viewport())
    {
    }

    // The viewports are compared as objects only: their widgets may be going already.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FOutlineViewport)
            return OutlineEvent(event);
        if (watched == FEditorViewport)
            return EditorEvent(event);
        return QObject::eventFilter(watched, event);
    }

private:
    // Mouse presses and moves go to the window's handlers; drag enter, move, leave and drop of
    // outline items are decided here and always consumed.
    bool OutlineEvent(QEvent* event)
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            FWindow.tvOutlineMouseDown(mouse->button(), mouse->modifiers(), mouse->position().toPoint());
            // False lets the outline handle the press too, so its own selection and expansion
            // still work.
            return false;
        }
        case QEvent::MouseMove: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The handler returns true while a drag is armed, which keeps the outline from acting
            // on those moves.
            return FWindow.tvOutlineMouseMove(mouse->buttons(), mouse->position().toPoint());
        }
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            const TItemDragData* data = ItemDragData(drag->mimeData());
            // Accepted only when the source outline still exists and the window allows the drag;
            // anything else is ignored.
            if (data && data->Outline && FWindow.tvOutlineDragOver(data->Outline))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::DragLeave:
            // Swallowed so that the viewport's own drag handling never runs.
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const TItemDragData* data = ItemDragData(drop->mimeData());
            // The source window is found from the outline's parent chain; a payload from a
            // vanished outline gives none.
            TfmMDIChild* source = data && data->Outline ? WindowOf(data->Outline) : nullptr;
            // The drop is checked again, since the source may have changed since the last drag
            // move.
            if (!source || !FWindow.tvOutlineDragOver(data->Outline)) {
                drop->ignore();
                return true;
            }
            const QPoint point = drop->position().toPoint();
            // NodeAt gives 0 over empty space; DecideItemDrop receives that 0 as a drop with no
            // target.
            const TNodeHandle target = FOutline.NodeAt(point);
            // Whether the point falls on the node's label rather than beside it is passed on to
            // DecideItemDrop.
            const bool onLabel = target && FOutline.LabelRect(target).contains(point);
            // Accepted before the items are copied, so the drag ends with the proposed action
            // whatever tvOutlineDragDrop then does.
            drop->acceptProposedAction();
            FWindow.tvOutlineDragDrop(*source, data->Node, target, onLabel);
            return true;
        }
        default:
            return false;
        }
    }

    // Only drag enter and drag move are filtered; every other event, the drop included, goes on to
    // the editor.
    bool EditorEvent(QEvent* event)
    {
        if (event->type() != QEvent::DragEnter && event->type() != QEvent::DragMove)
            return false;
        auto* drag = static_cast<QDropEvent*>(event);
        if (FWindow.reNotesDragOver(drag->source()))
            return false; // the editor takes it as its own text drag
        // A drag that does not come from a note editor is refused and consumed, so the editor
        // never sees it.
        drag->ignore();
        return true;
    }

    TfmMDIChild& FWindow;
    TOutlineView& FOutline;
    const QObject* FOutlineViewport;
    const QObject* FEditorViewport;
};

} // namespace

// Must run once the outline and note editor exist: it installs one shared filter on both viewports
// and routes finished text drops to reNotesEndDrag.
void TfmMDIChild::ConnectDragging()
{
    auto* events = new TDragEvents(*this, *FOutline, *FNotes);
    // Both the outline and its viewport must accept drops, or the viewport never gets drag events.
    FOutline->setAcceptDrops(true);
    FOutline->viewport()->setAcceptDrops(true);
    FOutline->viewport()->installEventFilter(events);
    FNotes->viewport()->installEventFilter(events);
    connect(FNotes, &TNoteEditor::TextDropped, this, [this](QObject* source) { reNotesEndDrag(source); });
}

// True only when the window sits in the main window and that window's "bbRearrange" action exists
// and is checked.
bool TfmMDIChild::DraggingAllowed() const
{
    const auto* main = qobject_cast<const TfmMain*>(window());
    const QAction* rearrange = main ? main->Action("bbRearrange") : nullptr;
    return rearrange && rearrange->isChecked();
}

void TfmMDIChild::tvOutlineMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                                     const QPoint& point)
{
    // Each press disarms any earlier pending drag, whatever it hits.
    FDragNode = 0;
    try {
        const TNodeHandle node = FOutline->NodeAt(point);
        const bool withData = node && FOutline->Data(node);
        if (DraggingAllowed()) {
            TViewSet* viewSet = FirstViewSet();
            TMultiDoc* docs = TheMultiDoc();
            // Without an open view set the press is dropped before the node gets selected.
            if (!viewSet || !docs || !docs->IsViewSetOpen(viewSet))
                return;
            // Shift at the moment of the press, not at the drop, chooses copying over moving for
            // this drag.
            viewSet->DragCopies = modifiers.testFlag(Qt::ShiftModifier);
            // Only a left press on a node with data arms a drag; the press point is kept to
            // measure the distance moved.
            if (withData && button == Qt::LeftButton) {
                FDragNode = node;
                FDragStart = point;
            }
        }
        // Selection and focus follow any press on a node with data, even when rearranging is off.
        if (withData) {
            FOutline->Select(node);
            FOutline->setFocus(Qt::MouseFocusReason);
        }
    } catch (const std::exception& e) {
        Report("tvOutlineMouseDown", e.what());
    }
}

// Returns true while a drag is armed, consuming the move; releasing the left button first disarms
// it.
bool TfmMDIChild::tvOutlineMouseMove(Qt::MouseButtons buttons, const QPoint& point)
{
    if (!FDragNode)
        return false;
    if (!buttons.testFlag(Qt::LeftButton)) {
        FDragNode = 0;
        return false;
    }
    // Manhattan distance, e.g. a press at (5,5) and a move to (9,12) give 4+7=11, which starts the
    // drag when the start distance is 10.
    if ((point - FDragStart).manhattanLength() >= QApplication::startDragDistance())
        StartItemDrag();
    // Until the drag begins the outline's selection stays with the pressed node.
    return true;
}

void TfmMDIChild::StartItemDrag()
{
    // The armed node is taken and cleared first, so moves after the drag cannot start it again.
    const TNodeHandle node = FDragNode;
    FDragNode = 0;
    // The node may have left the outline between press and move.
    if (!node || !FOutline->Contains(node))
        return;
    // The drag belongs to the viewport; exec blocks until the drop or cancel, offering copy or
    // move with move as the default.
    auto* drag = new QDrag(FOutline->viewport());
    drag->setMimeData(new TItemDragData(*FOutline, node));
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
}

bool TfmMDIChild::tvOutlineDragOver(const QObject* source)
{
    // Only a source that is a window's outline or its viewport counts as an outline drag; any
    // other source gives false for the outline flags passed on.
    TfmMDIChild* from = WindowOf(source);
    const bool isOutline = from && (source == &from->tvOutline() || source == from->tvOutline().viewport());
    return AcceptsItemDrag(isOutline, isOutline && from->IsBaseView(), IsBaseView());
}

// Carries out a drop that DecideItemDrop allows: it copies the nodes into this outline, removes
// the originals on a move, places the items in the view and marks what changed.
void TfmMDIChild::tvOutlineDragDrop(TfmMDIChild& sourceWindow, TNodeHandle source, TNodeHandle target,
                                    bool onLabel)
{
    // The routine name changes with each stage, so a report names the stage that failed.
    std::string routine = "tvOutlineDragDrop";
    try {
        TOutlineView& sourceTree = sourceWindow.tvOutline();
        // Both nodes may have gone during the drag; a target of 0 is allowed and means no target
        // node.
        if (!sourceTree.Contains(source) || (target && !FOutline->Contains(target)))
            return;
        TViewSet* sourceProject = sourceWindow.FirstViewSet();
        const TDropDecision decision = DecideItemDrop(sourceTree, source, *FOutline, target, onLabel,
                                                      sourceProject && sourceProject->DragCopies);
        if (decision.Placement == TDropPlacement::Refused)
            return;

        // Copies read the items' stored notes: what was typed goes in first.
        if (TSubdoc* item = UtlTV::ItemOf(sourceTree, source); item && item->IsNewRow()) {
            Gateway().SetBusyCursor(true);
            RefreshSubdocs();
            Gateway().SetBusyCursor(false);
        }
        // When the items come from another window, its note is committed too.
        if (&sourceWindow != this)
            sourceWindow.RefreshSubdocs();
        LastParagraph = 0;

        routine = target ? "tvOutlineDragDrop1" : "tvOutlineDragDrop2";
        TNodeList newNodes, sourceNodes;
        TNodeHandle top = 0;
        // EndUpdate is paired with BeginUpdate on both paths, and a throw still reaches the outer
        // Report.
        FOutline->BeginUpdate();
        try {
            switch (decision.Placement) {
            case TDropPlacement::NextTo:
                top = UtlTV::CopyNode(sourceTree, source, *FOutline, target, newNodes, sourceNodes);
                break;
            case TDropPlacement::FirstChild:
                top =
                    UtlTV::CopyNodeAsFirstChild(sourceTree, source, *FOutline, target, newNodes, sourceNodes);
                break;
            case TDropPlacement::TopLevel:
                top = UtlTV::CopyNodeToTree(sourceTree, source, *FOutline, newNodes, sourceNodes);
                break;
            case TDropPlacement::Refused:
                break;
            }
        } catch (...) {
            FOutline->EndUpdate();
            throw;
        }
        FOutline->EndUpdate();
        // Nothing copied means nothing to move, place or mark.
        if (newNodes.empty())
            return;

        // A move takes the dragged nodes away before the items are placed, so that no item is
        // placed after its own old node.
        TView* base = GetBaseView();
        if (decision.Move)
            UtlTV::DeleteNodes(sourceTree, sourceNodes);
        PlaceNodeItems(*FOutline, base, newNodes, decision.Move);
        if (decision.Move) {
            // A drop on a node marks the source base view modified; a top-level drop marks the
            // source project instead.
            if (target) {
                if (TView* sourceBase = sourceWindow.GetBaseView())
                    sourceBase->SetModified(true);
            } else if (sourceProject && sourceProject->ProjectManager) {
                sourceProject->ProjectManager->SetModified(true);
            }
        }
        if (FOutline->Contains(top))
            FOutline->Select(top);

        routine = "DragDrop3";
        // Each new item is checked against this window's base view and its view set; a mismatch is
        // only reported, never undone.
        for (const TNodeHandle node : newNodes) {
            const TSubdoc* item = FOutline->Contains(node) ? UtlTV::ItemOf(*FOutline, node) : nullptr;
            if (!item || !base)
                continue;
            if (item->View != base)
                Report(routine, kBaseViewMismatch);
            else if (item->ViewSet() != base->ViewSet)
                Report(routine, kBaseViewSetMismatch);
        }

        routine = "tvOutlineDragDrop";
        // A source window whose outline was emptied by the move refreshes and shows its selection
        // again.
        if (&sourceWindow != this && sourceTree.ChildCount(0) == 0) {
            sourceWindow.RefreshSubdocs();
            sourceWindow.ShowSelectedItem();
        }
        if (base && base->ViewSet && base->ViewSet->ProjectManager)
            base->ViewSet->ProjectManager->SetModified(true);
        MarkViewModified(base);
    } catch (const std::exception& e) {
        Report(routine, e.what());
    }
}

// True for any source that is a note editor or sits inside one, its viewport included.
bool TfmMDIChild::reNotesDragOver(const QObject* source)
{
    return EditorOf(source) != nullptr;
}

// Called when the note editor reports a dropped text: the first view is marked modified, and a
// drop from another editor also refreshes this window's items.
void TfmMDIChild::reNotesEndDrag(const QObject* source)
{
    const TNoteEditor* from = EditorOf(source);
    if (!from)
        return;
    MarkViewModified(GetFirstView());
    if (from != FNotes) {
        LastParagraph = 0;
        RefreshSubdocs();
        ShowSelectedItem();
    }
}
