// The main window's commands on the active view window and on the child windows: the clipboard,
// undo, find and replace, the editor-bar modes, orientation, isolation and commit, the window
// arrangements, printing, the page and font defaults, the options, and the commands whose work
// other parts do through their entry points (TMainCommandHooks).

#include "main/FMain.h"

#include "widgets/DialogRunner.h"
#include "viewwindow/FMDIChild.h"
#include "noteeditor/FindReplace.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"

#include "Gateway.h"
#include "QZip.h"
#include "UExceptions.h"
#include "USystemParameters.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/FontSelection.h"
#include "outline/ItemClipboard.h"
#include "outline/ProjectFormats.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <iterator>

namespace
{

// Shared by StartupOptions1Click and ProjectViews1Click, which ask it with Yes, No and Cancel; any
// answer but Yes leaves the views open and the options untouched.
inline constexpr const char* kOptionsQuestion =
    "All open views must be closed to modify any project options.\r\nDo you wish to continue?";
// Asked with Yes and No only; No leaves the editor's text as it is.
inline constexpr const char* kScrubQuestion = "Scrub the formatting from this item?";
// The routine name handed to Report when printing the selected item throws a std::exception.
inline constexpr const char* kPrintItemRoutine = "EditItemClick";

// The keys of the four clipboard and undo commands: they belong to the main window's commands
// even while a text control of a view window has the focus.
const struct {
    // Compared with QKeyEvent::matches, so whatever binding the platform gives the standard key
    // counts, not one fixed key combination.
    QKeySequence::StandardKey Key;
    // The action's enabled state decides whether the key is taken from the text control. The row's
    // position ties it to the router's FActions, which are built in the same order.
    const char* Action;
} kRoutedKeys[] = {
    {QKeySequence::Cut, "miCut"},
    {QKeySequence::Copy, "miCopy"},
    {QKeySequence::Paste, "miPaste"},
    {QKeySequence::Undo, "miUndoTyping"},
};

// Text controls take the standard editing keys for themselves (they accept the shortcut override
// that comes before a shortcut). Inside the view windows the main window's commands do that work
// (the item clipboard on the outline, the system clipboard on the text controls), so the override
// is refused there and the keys reach the commands. Elsewhere (dialogs, other windows) and while a
// command is disabled, the controls keep their keys.
//
// The router also reads the modifier keys of a mouse-up on the print button, which acts on them.
class TEditRouter : public QObject
{
public:
    // Parented to the main window, so it is deleted with it. The area and the print button are
    // held through QPointer, so the filter sees null once either is destroyed.
    explicit TEditRouter(TfmMain& main)
        : QObject(&main), FMain(main), FArea(main.ClientArea()),
          FAuditButton(main.SpeedPanel()->widgetForAction(main.Action("sbAudit")))
    {
        // FActions gets one entry per row of kRoutedKeys, in the same order; RefuseOverride reads
        // both through the same index.
        for (const auto& routed : kRoutedKeys)
            FActions.emplace_back(main.Action(routed.Action));
        // An application-wide filter sees the events of every object, including the text controls
        // deep inside the view windows and the print button.
        qApp->installEventFilter(this);
    }

    // The modifiers of the last mouse-up on the print button.
    Qt::KeyboardModifiers AuditModifiers = Qt::NoModifier;

protected:
    // Reaches the main window only through what it kept: it also sees the events sent while the
    // main window is being destroyed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Returning true swallows the override before the text control can accept it, so the main
        // window's shortcut fires instead.
        if (event->type() == QEvent::ShortcutOverride)
            return RefuseOverride(watched, static_cast<QKeyEvent*>(event));
        // FAuditButton is null when the speed panel has no widget for sbAudit, or once that widget
        // is gone.
        if (FAuditButton && watched == FAuditButton)
            return PrintButtonEvent(*FAuditButton, event);
        // Every other event goes on to its target unchanged.
        return false;
    }

private:
    // Returns true only when all of these hold: the target lies inside the MDI area, the current
    // child is a view window whose active control is known to the commands, and the key is one of
    // the routed four with its action enabled.
    bool RefuseOverride(QObject* watched, QKeyEvent* key)
    {
        // Objects that are not widgets never lose their keys.
        auto* widget = qobject_cast<QWidget*>(watched);
        // FArea becomes null while the main window is torn down, and from then on nothing is
        // refused.
        if (!widget || !FArea || !FArea->isAncestorOf(widget))
            return false;
        // Only the controls the commands know: an editor opened inside another control keeps
        // its keys.
        QMdiSubWindow* active = FArea->currentSubWindow();
        // dynamic_cast because a child window's widget need not be a view window; such children
        // keep their keys.
        auto* window = active ? dynamic_cast<TViewWindowPort*>(active->widget()) : nullptr;
        if (!window || window->ActiveControl() == TActiveControl::Other)
            return false;
        // The first row that matches decides. A key matching no row leaves the override to the
        // control.
        for (size_t i = 0; i < std::size(kRoutedKeys); ++i) {
            if (!key->matches(kRoutedKeys[i].Key))
                continue;
            // Left unaccepted, the override lets the shortcut run.
            return FActions[i] && FActions[i]->isEnabled();
        }
        return false;
    }

    // The left button follows the button's normal click path and only records its modifiers. Any
    // other button is handled entirely here, and the widget never sees it.
    bool PrintButtonEvent(QWidget& button, QEvent* event)
    {
        // Moves, double-clicks and all other events go on to the button unfiltered.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress) {
            // A new press forgets the modifiers of an earlier click, so a press that ends off the
            // button leaves none behind.
            AuditModifiers = Qt::NoModifier;
            // Other buttons than the left one are taken here, so that their release comes back.
            return mouse->button() != Qt::LeftButton;
        }
        // The left release reaches the button, which emits its click. The triggered handler set up
        // in ConnectEditCommands then reads AuditModifiers.
        if (mouse->button() == Qt::LeftButton) {
            // The button's click triggers the command, which reads these.
            AuditModifiers = mouse->modifiers();
            return false;
        }
        // A right or middle release runs the command directly, but only over the enabled button; a
        // release outside it does nothing.
        if (button.isEnabled() && button.rect().contains(mouse->position().toPoint()))
            FMain.sbAuditMouseUp(mouse->modifiers());
        // The release is consumed either way, as its press was.
        return true;
    }

    // A reference, not a pointer: the router is the main window's child and cannot outlive it.
    TfmMain& FMain;
    QPointer<QMdiArea> FArea;
    QPointer<QWidget> FAuditButton;
    // Parallel to kRoutedKeys. An entry becomes null if its action is destroyed, and that key is
    // then left to the control.
    std::vector<QPointer<QAction>> FActions;
};

// The update bracket of the main window's open projects for one block, closed in every case.
class TProjectsBracket
{
public:
    // A null project list makes the bracket do nothing at either end.
    explicit TProjectsBracket(TMultiDoc* docs) : FDocs(docs)
    {
        if (FDocs)
            FDocs->BeginUpdate();
    }
    // Runs on every exit from the block, whether by an early return, a thrown exception or the end
    // of scope, so each BeginUpdate is matched by one EndUpdate.
    ~TProjectsBracket()
    {
        if (FDocs)
            FDocs->EndUpdate();
    }
    // Copying is disabled, so EndUpdate can never run twice for one BeginUpdate.
    TProjectsBracket(const TProjectsBracket&) = delete;
    TProjectsBracket& operator=(const TProjectsBracket&) = delete;

private:
    TMultiDoc* FDocs;
};

// The windows to arrange: every child window that is not minimised, in child order, made normal.
std::vector<QMdiSubWindow*> WindowsToTile(QMdiArea& area)
{
    std::vector<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : area.subWindowList())
        if (!window->isMinimized())
            windows.push_back(window);
    // Maximised windows are restored only after minimised ones are filtered out, so a geometry set
    // afterwards is not overridden by the maximised state.
    for (QMdiSubWindow* window : windows)
        if (window->isMaximized())
            window->showNormal();
    return windows;
}

// Pairs windows and rectangles by index; surplus entries on either side are ignored. Locking
// window updates lets all the moves show as one repaint.
void Place(const std::vector<QMdiSubWindow*>& windows, const std::vector<QRect>& places)
{
    TWin::LockWindowUpdates();
    for (size_t i = 0; i < windows.size() && i < places.size(); ++i)
        windows[i]->setGeometry(places[i]);
    TWin::UnlockWindowUpdates();
}

// The item of the window's selected node; nil without one.
TSubdoc* SelectedItem(TViewWindowPort& window)
{
    const TNodeHandle node = window.Outline().Selected();
    // A node whose data does not resolve to an item also yields null.
    return node ? TSubdoc::FromHandle(window.Outline().Data(node)) : nullptr;
}

// Keeps the order in which CollectData yields the handles, and drops each handle that FromHandle
// does not turn into an item.
std::vector<TSubdoc*> ItemsInOutlineOrder(const TOutline& outline)
{
    std::vector<TObjHandle> handles;
    UtlTV::CollectData(outline, handles);
    std::vector<TSubdoc*> items;
    for (TObjHandle handle : handles)
        if (TSubdoc* item = TSubdoc::FromHandle(handle))
            items.push_back(item);
    return items;
}

} // namespace

// --- pure arrangements ------------------------------------------------------------------------------

std::vector<QRect> TileSideBySide(const QRect& area, int count)
{
    // Splits the width into count columns, giving the remainder one pixel at a time to the
    // leftmost columns. For example, a width of 1000 split 3 ways gives share 333 and extra 1, so
    // the widths are 334, 333 and 333 at lefts 0, 334 and 667. The columns always fill the width
    // exactly.
    std::vector<QRect> places;
    // Zero or a negative count yields no rectangles, which also keeps the division below from
    // dividing by zero.
    if (count <= 0)
        return places;
    const int share = area.width() / count;
    const int extra = area.width() % count;
    int left = area.left();
    for (int i = 0; i < count; ++i) {
        const int width = share + (i < extra ? 1 : 0);
        places.emplace_back(left, area.top(), width, area.height());
        left += width;
    }
    return places;
}

// The same split as TileSideBySide, made on the height. For example, a height of 10 split 4 ways
// gives share 2 and extra 2, so the heights are 3, 3, 2 and 2 at tops 0, 3, 6 and 8.
std::vector<QRect> TileStacked(const QRect& area, int count)
{
    std::vector<QRect> places;
    if (count <= 0)
        return places;
    const int share = area.height() / count;
    const int extra = area.height() % count;
    int top = area.top();
    for (int i = 0; i < count; ++i) {
        const int height = share + (i < extra ? 1 : 0);
        places.emplace_back(area.left(), top, area.width(), height);
        top += height;
    }
    return places;
}

// Lays the sizes out in rows from the bottom-left corner, each row left to right, and each new row
// sits on top of the one before. One point is returned per size, in the same order.
std::vector<QPoint> LineUpIcons(const QRect& area, const std::vector<QSize>& sizes)
{
    std::vector<QPoint> places;
    int left = area.left();
    // QRect::bottom is inclusive, so one is added to get the y just below the area; an icon's top
    // is then this value minus its height.
    int bottom = area.bottom() + 1;
    int rowHeight = 0;
    for (const QSize& size : sizes) {
        // Wraps when the icon would cross the right edge, but never for the first icon of a row,
        // so an icon wider than the area still gets a place. For example, with the area 300 wide
        // and icons 160 by 30, the first lands at (0, bottom-30). The second would end at 320, so
        // it wraps to (0, bottom-60).
        if (left > area.left() && left + size.width() > area.right() + 1) {
            bottom -= rowHeight;
            left = area.left();
            rowHeight = 0;
        }
        places.emplace_back(left, bottom - size.height());
        left += size.width();
        // The row's height is that of its tallest icon, so the next row clears all of them.
        rowHeight = std::max(rowHeight, size.height());
    }
    return places;
}

// Returns the six switches stored in the view set's EditorBars for each mode, in the fixed order
// ShowEditorBars reads them.
std::array<bool, 6> EditorBarSwitches(TEditorBarMode mode)
{
    switch (mode) {
    case TEditorBarMode::None:
        return {false, false, false, false, false, false};
    case TEditorBarMode::Basic:
        return {false, false, false, false, true, false};
    case TEditorBarMode::DataEntry:
        return {true, true, false, false, true, true};
    case TEditorBarMode::CellNaming:
        return {true, false, true, true, false, false};
    }
    // A value outside the four enumerators yields all six switches off.
    return {};
}

// --- wiring --------------------------------------------------------------------------------------------

void TfmMain::ConnectEditCommands()
{
    // Each menu item and its speed button get the same handler, so both run identical code.
    const struct {
        const char* Name;
        void (TfmMain::*Handler)();
    } commands[] = {
        {"miCut", &TfmMain::CutItemClick},
        {"sbCutItem", &TfmMain::CutItemClick},
        {"miCopy", &TfmMain::CopyItemClick},
        {"sbCopyItem", &TfmMain::CopyItemClick},
        {"miPaste", &TfmMain::PasteItemClick},
        {"sbPasteItem", &TfmMain::PasteItemClick},
        {"miClone", &TfmMain::sbCloneItemClick},
        {"sbCloneItem", &TfmMain::sbCloneItemClick},
        {"miUndoTyping", &TfmMain::UndoItemClick},
        {"miFind", &TfmMain::FindItemClick},
        {"miReplace", &TfmMain::ReplaceItemClick},
        {"miRepeatLastFind", &TfmMain::RepeatFindItemClick},
        {"sbCardView", &TfmMain::sbCardViewClick},
        {"sbIsolate", &TfmMain::sbIsolateClick},
        {"sbRefreshView", &TfmMain::sbRefreshViewClick},
        {"miTileHorizontally", &TfmMain::miTileWindowsClick},
        {"miTileVertically", &TfmMain::miStackWindowsClick},
        {"miLineUpIcons", &TfmMain::WindowArrangeItemClick},
        {"sbCloseView", &TfmMain::sbCloseViewClick},
        {"miCloseAllWindows", &TfmMain::WindowCloseAllClick},
        {"miPrintItem", &TfmMain::EditItemClick},
        {"bbPrint", &TfmMain::EditItemClick},
        {"miPrintItemTree", &TfmMain::AuditSubtree1Click},
        {"miPrintAllItemsInView", &TfmMain::AuditCurrentView1Click},
        {"miHeadersFooters", &TfmMain::HeadersFooters1Click},
        {"miDefaultFontSelection", &TfmMain::FontCorrection1Click},
        {"sbOptions", &TfmMain::StartupOptions1Click},
        {"miApplicationOptions", &TfmMain::ApplicationOptions1Click},
        {"miScrubFormatting", &TfmMain::ScrubFormatting1Click},
        {"sbCellView", &TfmMain::sbCellViewClick},
        {"sbTurboSearch", &TfmMain::sbTurboSearchClick},
        {"miTurboSearch", &TfmMain::sbTurboSearchClick},
        {"sbSearchViews", &TfmMain::SearchViews1Click},
        {"miSearchViews", &TfmMain::SearchViews1Click},
        {"bbLibrary", &TfmMain::bbLibraryClick},
        {"miReportDefinitions", &TfmMain::ReportDefinitions1Click},
        {"miStartupViewDefinition", &TfmMain::FieldMappings1Click},
        {"miAbout", &TfmMain::HelpAboutItemClick},
        {"miExceptionLog", &TfmMain::ExceptionLog1Click},
        {"sbItemProperties", &TfmMain::sbItemPropertiesClick},
    };
    for (const auto& command : commands)
        connect(Action(command.Name), &QAction::triggered, this, command.Handler);

    const struct {
        const char* Name;
        TEditorBarMode Mode;
    } modes[] = {
        {"miNone", TEditorBarMode::None},
        {"miBasic", TEditorBarMode::Basic},
        {"sbBasicEntry", TEditorBarMode::Basic},
        {"miDataEntry", TEditorBarMode::DataEntry},
        {"sbDataEntry", TEditorBarMode::DataEntry},
        {"miCellNaming", TEditorBarMode::CellNaming},
        {"sbCellNaming", TEditorBarMode::CellNaming},
    };
    // The mode is captured by value, so each lambda keeps its own row's mode after the table goes
    // out of scope.
    for (const auto& mode : modes)
        connect(Action(mode.Name), &QAction::triggered, this,
                [this, mode = mode.Mode] { EditorBarsClick(mode); });

    // The kind number is passed unchanged to ReferencesDatabaseClick and on to
    // ShowReferencesDatabase; miAllReferences sends 0.
    const struct {
        const char* Name;
        int Kind;
    } references[] = {{"miNetwork", 1},
                      {"miInternet", 2},
                      {"miStoredDocuments", 3},
                      {"miEmailAddresses", 4},
                      {"miAllReferences", 0}};
    for (const auto& reference : references)
        connect(Action(reference.Name), &QAction::triggered, this,
                [this, kind = reference.Kind] { ReferencesDatabaseClick(kind); });

    connect(Action("miCascade"), &QAction::triggered, this, &TfmMain::Cascade);
    // Both items open the project options; the flag only picks the tools page for Customize Tools.
    connect(Action("miProjectOptions"), &QAction::triggered, this, [this] { ProjectViews1Click(false); });
    connect(Action("miCustomizeTools"), &QAction::triggered, this, [this] { ProjectViews1Click(true); });

    // Search Contents runs this Turbo Search after the manual.
    SetTurboSearch([this] { sbTurboSearchClick(); });

    // The router is parented to the main window and filters events for its whole life. It needs
    // the speed panel's sbAudit widget to exist already, since its constructor looks it up.
    auto* router = new TEditRouter(*this);
    // Serves both the left click, whose modifiers the router stored on release, and keyboard or
    // menu triggers. Clearing the modifiers afterwards means a later trigger without a mouse
    // prints the subtree.
    connect(Action("sbAudit"), &QAction::triggered, this, [this, router] {
        sbAuditMouseUp(router->AuditModifiers);
        router->AuditModifiers = Qt::NoModifier;
    });
}

// Null when no child is current or when the current child's widget is not a TfmMDIChild.
TfmMDIChild* TfmMain::ActiveMDIChild() const
{
    QMdiSubWindow* window = FClientArea->currentSubWindow();
    return window ? qobject_cast<TfmMDIChild*>(window->widget()) : nullptr;
}

// --- clipboard and undo ----------------------------------------------------------------------------

void TfmMain::CutItemClick()
{
    // All three clipboard commands use the item clipboard of the open projects; with no projects
    // they do nothing.
    if (FMultiDoc)
        StandardCut(FMultiDoc->ItemClipboard, FMultiDoc->CurrentViewSet());
}

void TfmMain::CopyItemClick()
{
    if (FMultiDoc)
        StandardCopy(FMultiDoc->ItemClipboard);
}

void TfmMain::PasteItemClick()
{
    if (FMultiDoc)
        StandardPaste(FMultiDoc->ItemClipboard);
}

void TfmMain::sbCloneItemClick()
{
    if (!FMultiDoc)
        return;
    // The selection is always copied, even when no view window is active.
    StandardCopy(FMultiDoc->ItemClipboard);
    TViewWindowPort* window = ActiveViewWindow();
    if (!window)
        return;
    // In the text only an empty paragraph takes the copy; elsewhere the selection is just copied.
    bool paste = window->ActiveControl() == TActiveControl::Outline;
    // With the outline focused, the copy is always pasted back right away.
    if (!paste) {
        TWPRichText& text = window->Editor();
        // Only a caret paragraph with no text counts as empty; any text there turns the command
        // into a plain copy.
        paste = text.ParagraphText(text.CurrentParagraph()).isEmpty();
    }
    if (paste)
        StandardPaste(FMultiDoc->ItemClipboard);
}

// Undo always acts on the active child's note editor, whichever control had the focus, and then
// hands it the focus.
void TfmMain::UndoItemClick()
{
    if (TfmMDIChild* child = ActiveMDIChild()) {
        child->reNotes().undo();
        child->reNotes().setFocus();
    }
}

// --- find and replace ------------------------------------------------------------------------------

namespace
{

// The note editor of the window, focused; a caret that was elsewhere starts at the text's start.
TNoteEditor& FocusedNotes(TfmMDIChild& child)
{
    TNoteEditor& notes = child.reNotes();
    // A caret already in the editor stays where it is, so a search continues from it.
    if (!notes.hasFocus()) {
        notes.setFocus();
        QTextCursor start = notes.textCursor();
        start.movePosition(QTextCursor::Start);
        notes.setTextCursor(start);
    }
    return notes;
}

} // namespace

void TfmMain::FindItemClick()
{
    TfmMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    TNoteEditor& notes = FocusedNotes(*child);
    // The last search seeds the dialog's fields.
    TFindDialog dialog(TFindDialog::TKind::Find, notes, LastFind, this);
    RunDialog(dialog);
    // A dialog closed with empty text keeps the previous search, so Repeat Last Find still has one
    // to use.
    if (!dialog.Options().Text.isEmpty())
        LastFind = dialog.Options();
}

void TfmMain::ReplaceItemClick()
{
    TfmMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    TNoteEditor& notes = FocusedNotes(*child);
    TFindDialog dialog(TFindDialog::TKind::Replace, notes, LastFind, this);
    RunDialog(dialog);
    if (!dialog.Options().Text.isEmpty())
        LastFind = dialog.Options();
}

void TfmMain::RepeatFindItemClick()
{
    TfmMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    // With no earlier search, Repeat Last Find opens the Find dialog instead.
    if (LastFind.Text.isEmpty()) {
        FindItemClick();
        return;
    }
    TNoteEditor& notes = FocusedNotes(*child);
    // The message joins kNotFound, the searched text and kNotFoundEnd.
    if (!FindNext(notes, LastFind))
        MessageDlg(FindReplace::kNotFound + LastFind.Text.toStdString() + FindReplace::kNotFoundEnd,
                   mtInformation, mbOK);
}

// --- editor bars, orientation, isolation, commit ---------------------------------------------------------

void TfmMain::EditorBarsClick(TEditorBarMode mode)
{
    // Without a current view set only the bars are shown again, from whatever switches they
    // already hold.
    if (TViewSet* viewSet = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr)
        viewSet->EditorBars = EditorBarSwitches(mode);
    ShowEditorBars();
}

void TfmMain::sbCardViewClick()
{
    TfmMDIChild* child = ActiveMDIChild();
    if (!child)
        return;
    child->RefreshSubdocs();
    // Flips the child between card view and outline view; LayoutViewWindow(true) then rebuilds the
    // window for the new state.
    child->FCardView = !child->FCardView;
    child->LayoutViewWindow(true);
}

void TfmMain::sbIsolateClick()
{
    TViewWindowPort* window = ActiveViewWindow();
    if (!window)
        return;
    TView* view = window->GetFirstView();
    window->RefreshSubdocs();
    TSubdoc* item = SelectedItem(*window);
    if (!view || !item)
        return;
    // The button has already toggled when the click arrives, so its checked state is the new one.
    const bool on = Action("sbIsolate")->isChecked();
    view->Isolated = on;
    // Turning isolation on also turns the field mapping off; turning it off leaves that flag as it
    // was.
    if (on)
        view->FieldMapped = false;
    // The roots are replaced with the selected item's subtree in both states, so the list is never
    // left stale.
    view->IsolatedRoots.clear();
    item->CollectSubtree(view->IsolatedRoots);
    RepopulateTreeView();
    if (on)
        if (auto* outline = dynamic_cast<TOutlineView*>(&window->Outline())) {
            outline->expandAll();
            outline->scrollTo(outline->Model().IndexOfNode(outline->Selected()),
                              QAbstractItemView::PositionAtTop);
        }
    window->LayoutViewWindow(false);
}

void TfmMain::sbRefreshViewClick()
{
    // The busy cursor is reset on both paths: the catch resets it and rethrows, and normal exit
    // resets it below.
    Gateway().SetBusyCursor(true);
    try {
        if (TViewWindowPort* active = ActiveViewWindow()) {
            active->RefreshSubdocs();
            // Only the selected node's display is refreshed here; the other windows are brought in
            // line by ResyncViewWindows.
            if (const TNodeHandle node = active->Outline().Selected())
                TClassView::RefreshItemDisplay(*active, node);
        }
        const std::vector<TViewWindowPort*> windows = CollectViewWindows(true);
        // Changing the active child's state and back makes it lay itself out again.
        if (QMdiSubWindow* child = FClientArea->currentSubWindow()) {
            // Toggling between maximised and normal and then restoring the saved state forces a
            // new layout. The locked updates keep the intermediate state from being painted.
            const Qt::WindowStates state = child->windowState();
            TWin::LockWindowUpdates();
            if (child->isMaximized())
                child->showNormal();
            else
                child->showMaximized();
            child->setWindowState(state);
            TWin::UnlockWindowUpdates();
        }
        ResyncViewWindows(windows);
    } catch (...) {
        Gateway().SetBusyCursor(false);
        throw;
    }
    Gateway().SetBusyCursor(false);
    // Handles pending events so the repaints show before the command returns.
    QApplication::processEvents();
}

// --- window arrangement ------------------------------------------------------------------------------

void TfmMain::miTileWindowsClick()
{
    const std::vector<QMdiSubWindow*> windows = WindowsToTile(*FClientArea);
    // Tile Horizontally puts the windows side by side. For example, four windows in a viewport
    // 1200 wide are each 300 wide.
    Place(windows, TileSideBySide(FClientArea->viewport()->rect(), static_cast<int>(windows.size())));
}

void TfmMain::miStackWindowsClick()
{
    const std::vector<QMdiSubWindow*> windows = WindowsToTile(*FClientArea);
    // Tile Vertically stacks the windows, one above the other, across the full width.
    Place(windows, TileStacked(FClientArea->viewport()->rect(), static_cast<int>(windows.size())));
}

// Only minimised windows are lined up, in child order, from the bottom-left of the viewport.
void TfmMain::WindowArrangeItemClick()
{
    std::vector<QMdiSubWindow*> icons;
    std::vector<QSize> sizes;
    for (QMdiSubWindow* window : FClientArea->subWindowList())
        if (window->isMinimized()) {
            icons.push_back(window);
            sizes.push_back(window->size());
        }
    const std::vector<QPoint> places = LineUpIcons(FClientArea->viewport()->rect(), sizes);
    // LineUpIcons returns one point per size, so places and icons have the same length.
    for (size_t i = 0; i < icons.size(); ++i)
        icons[i]->move(places[i]);
}

void TfmMain::sbCloseViewClick()
{
    if (QMdiSubWindow* window = FClientArea->currentSubWindow())
        window->close();
}

void TfmMain::WindowCloseAllClick()
{
    // subWindowList returns a copy, so windows removed while closing do not disturb the loop. The
    // last window in the list closes first.
    const auto windows = FClientArea->subWindowList();
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        (*window)->close();
}

// --- printing ------------------------------------------------------------------------------------------

void TfmMain::RunAudit(TAudit audit)
{
    // Open views are cleaned up before the check for an active window, so this happens even when
    // nothing is printed.
    if (FMultiDoc && FMultiDoc->CurrentDocument)
        FMultiDoc->CurrentDocument->ProjectManager().CleanUpOpenViews();
    TViewWindowPort* window = ActiveViewWindow();
    if (!window)
        return;
    TfmMDIChild* child = ActiveMDIChild();
    // The print restarts from paragraph 0 of the child's notes.
    if (child)
        child->LastParagraph = 0;
    // The selected node is passed as it is and may be null. A hook that is not set prints nothing,
    // yet the selected item is still shown again.
    const TNodeHandle node = window->Outline().Selected();
    switch (audit) {
    case TAudit::Item:
        if (Hooks.AuditItem)
            Hooks.AuditItem(*window, node);
        break;
    case TAudit::SubTree:
        if (Hooks.AuditSubTree)
            Hooks.AuditSubTree(*window, node);
        break;
    case TAudit::CurrentView:
        if (Hooks.AuditCurrentView)
            Hooks.AuditCurrentView(*window);
        break;
    }
    window->ShowSelectedItem();
}

// A std::exception is reported, and the notes are shown again afterwards. Any other exception type
// passes through and skips the show.
void TfmMain::EditItemClick()
{
    try {
        RunAudit(TAudit::Item);
    } catch (const std::exception& e) {
        Report(kPrintItemRoutine, e.what());
    }
    if (TfmMDIChild* child = ActiveMDIChild())
        child->reNotes().show();
}

void TfmMain::AuditSubtree1Click()
{
    // The guard's destructor shows the notes even when RunAudit throws; the exception is not
    // caught here and goes on to the caller.
    struct TShowNotes {
        TfmMain& Main;
        ~TShowNotes()
        {
            if (TfmMDIChild* child = Main.ActiveMDIChild())
                child->reNotes().show();
        }
    } showNotes{*this};
    RunAudit(TAudit::SubTree);
}

void TfmMain::AuditCurrentView1Click()
{
    RunAudit(TAudit::CurrentView);
}

void TfmMain::sbAuditMouseUp(Qt::KeyboardModifiers modifiers)
{
    // Only the four main modifiers count, so keypad or group-switch flags do not change the
    // choice.
    const Qt::KeyboardModifiers keys =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // The match must be exact: Shift alone prints the current view and Ctrl alone prints the item.
    // Anything else, including no key or Shift with Ctrl, prints the subtree.
    if (keys == Qt::ShiftModifier)
        AuditCurrentView1Click();
    else if (keys == Qt::ControlModifier)
        EditItemClick();
    else
        AuditSubtree1Click();
}

// --- page and font defaults -------------------------------------------------------------------------------

void TfmMain::HeadersFooters1Click()
{
    TComDoc* document = FMultiDoc ? FMultiDoc->CurrentDocument : nullptr;
    if (!document)
        return;
    // Opened before anything else, so the early return below still closes the bracket.
    TProjectsBracket updates(FMultiDoc);
    TViewSet& viewSet = document->ViewSet();
    const std::string title = document->ProjectManager().GetTitle();
    int pageMode = viewSet.PageMode;
    // The stored formats are applied even when there is no editor to change them.
    ProjectFormats::ApplyProjectFormats(viewSet);
    // Without the editor nothing was changed: the project is neither rewritten nor marked.
    if (!Hooks.EditHeadersFooters)
        return;
    // The header and footer texts are edited in place. The page mode goes through a local copy,
    // which is written back and then stored with the formats.
    Hooks.EditHeadersFooters(*viewSet.HeaderText, *viewSet.FooterText, title, pageMode);
    viewSet.PageMode = pageMode;
    ProjectFormats::StoreProjectFormats(viewSet);
    document->ProjectManager().SetModified(true);
}

void TfmMain::FontCorrection1Click()
{
    TComDoc* document = FMultiDoc ? FMultiDoc->CurrentDocument : nullptr;
    if (!document)
        return;
    TViewSet& viewSet = document->ViewSet();
    {
        // The bracket is scoped to this block, so it is closed before the font buttons' tooltips
        // are updated.
        TProjectsBracket updates(FMultiDoc);
        CleanUpOpenViews();
        QMdiSubWindow* active = FClientArea->currentSubWindow();
        // Without the dialog no font was changed, and the project is not marked.
        if (Hooks.EditFonts) {
            Hooks.EditFonts(viewSet, active ? active->widget() : nullptr);
            document->ProjectManager().SetModified(true);
        }
    }
    // The tooltips of bbFont0 to bbFont2 are refreshed from the view set's fonts even when no
    // dialog ran. Buttons missing from the child are skipped.
    if (TfmMDIChild* child = ActiveMDIChild())
        for (int i = 0; i < 3; ++i)
            if (auto* button = child->findChild<QToolButton*>(QString("bbFont%1").arg(i)))
                button->setToolTip(QString::fromStdString(TFontSelection::FontText(viewSet.Font(i))));
}

// --- options
// ---------------------------------------------------------------------------------------------------

void TfmMain::StartupOptions1Click()
{
    // With no child window open there are no views to close, so the startup options open without
    // asking.
    if (FClientArea->subWindowList().isEmpty()) {
        if (Hooks.EditStartupOptions)
            Hooks.EditStartupOptions();
        RefreshMainMenus();
        return;
    }
    TViewSet* viewSet = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr;
    // Without the dialog there is nothing to close the views for.
    if (!viewSet || !FProjectOptions)
        return;
    if (MessageDlg(kOptionsQuestion, mtConfirmation, mbYesNoCancel) != mrYes)
        return;
    // Views are closed only after a Yes and with both a view set and the dialog present.
    CloseAllViews();
    FProjectOptions(*viewSet, false);
    RefreshMainMenus();
}

void TfmMain::ProjectViews1Click(bool toolsPage)
{
    TViewSet* viewSet = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr;
    // Without the dialog there is nothing to close the views for.
    if (!viewSet || !FProjectOptions)
        return;
    if (MessageDlg(kOptionsQuestion, mtConfirmation, mbYesNoCancel) != mrYes)
        return;
    CloseAllViews();
    // The windows closed may have changed the current project: the one asked about is meant.
    if (FMultiDoc->IsViewSetOpen(viewSet))
        FProjectOptions(*viewSet, toolsPage);
    RefreshMainMenus();
}

void TfmMain::ApplicationOptions1Click()
{
    if (Hooks.EditStartupOptions)
        Hooks.EditStartupOptions();
    RefreshMainMenus();
}

void TfmMain::ScrubFormatting1Click()
{
    TViewWindowPort* window = ActiveViewWindow();
    if (!window)
        return;
    if (MessageDlg(kScrubQuestion, mtConfirmation, mbYesNo) == mrYes)
        UtlWP::ScrubFormatting(window->Editor(), false);
}

// --- commands whose work other parts do
// -----------------------------------------------------------------------

void TfmMain::sbCellViewClick()
{
    TViewWindowPort* window = ActiveViewWindow();
    if (!window)
        return;
    // RefreshSubdocs runs again after the selection is read, before the item is resolved from the
    // node.
    window->RefreshSubdocs();
    TOutline& outline = window->Outline();
    const TNodeHandle node = outline.Selected();
    if (!node)
        return;
    window->RefreshSubdocs();
    TSubdoc* item = TSubdoc::FromHandle(outline.Data(node));
    if (!item)
        return;
    TStringLines headings;
    window->Parameters().GetSection("Column Headings", headings);
    const std::vector<TSubdoc*> items = ItemsInOutlineOrder(outline);
    TView* first = window->GetFirstView();
    TViewSet* viewSet = window->FirstViewSet();
    // For example, a first view whose LongId is "Tasks" gives "Tasks - All Items"; with no first
    // view the caption starts with a space and a dash.
    const std::string caption = (first ? first->LongId : std::string()) + " - All Items";
    const std::string title =
        viewSet && viewSet->ProjectManager ? viewSet->ProjectManager->GetTitle() : std::string();
    if (Hooks.ShowCellValues)
        Hooks.ShowCellValues(items, item, caption, title, headings);
    // The item's node is found again by its handle after the cell values are shown. If it is no
    // longer in the outline, the selection stays as it is.
    if (item)
        if (const TNodeHandle back = UtlTV::FindNodeByData(outline, item->Handle()))
            outline.Select(back);
}

void TfmMain::sbTurboSearchClick()
{
    CleanUpOpenViews();
    std::vector<TSubdoc*> list;
    TViewWindowPort* window = ActiveViewWindow();
    if (window) {
        // A whole view of a project that does not open on its field mappings offers no current
        // view to search: its outline, which may hold a few hundred thousand nodes, is not walked.
        TView* base = window->GetBaseView();
        if (!base || !base->ViewSet || base->ViewSet->MaximizeOnOpening)
            list = ItemsInOutlineOrder(window->Outline());
    }
    if (!Hooks.RunTurboSearch || !FMultiDoc)
        return;
    TSubdoc* item = Hooks.RunTurboSearch(list);
    // A result whose view is not open is dropped, so OpenViewWindow below is only called on a view
    // the projects still hold.
    if (!item || !item->View || !FMultiDoc->IsViewOpen(item->View))
        return;
    TView& view = *item->View;
    // The position is reset to the top-left corner, where a newly opened window will appear.
    view.Parameters.Top = 0;
    view.Parameters.Left = 0;
    // An item found among the active window's items reuses that window; any other item opens a
    // window of its own view.
    if (std::find(list.begin(), list.end(), item) == list.end())
        window = view.OpenViewWindow(*this);
    if (!window)
        return;
    // An isolated first view may hide the item, so isolation is turned off and the outline
    // refilled before the node is looked up.
    if (TView* first = window->GetFirstView(); first && first->IsIsolated()) {
        first->Isolated = false;
        TClassView::ClearTree(window->Outline());
        first->FillTreeView(window->Outline(), window->CardView());
    }
    // If the item's node is not in the refilled outline, the selection is left unchanged.
    if (const TNodeHandle node = UtlTV::FindNodeByData(window->Outline(), item->Handle()))
        window->Outline().Select(node);
}

void TfmMain::SearchViews1Click()
{
    CleanUpOpenViews();
    TMainWindowLayout layout;
    // The layout is captured after the open views are cleaned up, so the search starts from their
    // current state.
    GetMainLayout(layout);
    if (Hooks.StartSearch)
        Hooks.StartSearch(layout);
}

void TfmMain::ReferencesDatabaseClick(int kind)
{
    TViewSet* viewSet = FMultiDoc ? FMultiDoc->CurrentViewSet() : nullptr;
    if (!viewSet)
        return;
    // References are migrated into the current view set before the database opens. With no view
    // set, neither step runs.
    if (Hooks.MigrateReferences)
        Hooks.MigrateReferences(*viewSet);
    // A null item opens the database without an item of its own.
    if (Hooks.ShowReferencesDatabase)
        Hooks.ShowReferencesDatabase(kind, nullptr);
}

void TfmMain::bbLibraryClick()
{
    TViewWindowPort* window = ActiveViewWindow();
    if (!window || !window->Outline().Selected())
        return;
    // When no hook maps the outline's tab to a kind, kind 0 is used.
    const int kind = Hooks.ReferenceKindOfTab ? Hooks.ReferenceKindOfTab(*window) : 0;
    if (Hooks.ShowReferencesDatabase)
        Hooks.ShowReferencesDatabase(kind, SelectedItem(*window));
    window->ShowSelectedItem();
}

void TfmMain::ReportDefinitions1Click()
{
    // RebuildReportsMenu runs inside the bracket; EndUpdate comes only when the function returns.
    TProjectsBracket updates(FMultiDoc);
    if (Hooks.ShowReportDefinitions)
        Hooks.ShowReportDefinitions();
    RebuildReportsMenu();
}

void TfmMain::FieldMappings1Click()
{
    TProjectsBracket updates(FMultiDoc);
    if (Hooks.EditMappings)
        Hooks.EditMappings();
}

void TfmMain::HelpAboutItemClick()
{
    if (Hooks.ShowAbout)
        Hooks.ShowAbout();
}

void TfmMain::ExceptionLog1Click()
{
    if (Hooks.ShowExceptionLog)
        Hooks.ShowExceptionLog();
}

void TfmMain::sbItemPropertiesClick()
{
    // With no active view window, or no hook set, nothing happens.
    if (TViewWindowPort* window = ActiveViewWindow(); window && Hooks.RenameItem)
        Hooks.RenameItem(*window);
}
