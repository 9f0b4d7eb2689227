// The item commands of a view window: adding, renaming, deleting, hiding and cloning items,
// emptying the view, the items' flags, the font buttons, and the menus that carry them.
//
// Object names of the commands (the menus' captions in brackets):
// - "&Items" menu (ItemsMenu): NewSibling1 "&Add Item" (Shift+Ins), NewChild1 "Add &Child Item"
//   (Ctrl+Ins), Delete1 "&Delete Item" (Ctrl+Del), Rename1 "&Rename Item" (F2), CloneView1
//   "Clone View", ExpandTree1 "Full Tree Expansion", BunchUp1 "Full Tree Collapse",
//   FullTreeRemoval1 "Empty View", miCloseView "Cl&ose View" (F4). The shortcuts work wherever
//   the focus is inside the window; the note editor and the edit boxes do not take them.
// - Outline pop-up (PopupMenu1): ViewOutline1 (title), AddItem1, AddChildItem1, CloneItem1,
//   DeleteItem1, RenameItem1, HideItemTemporarily1, smInsertFileAsNewItem, FullTreeExpansion1,
//   FullTreeCollapse1, Print1 with AuditCurrentItem1, AuditSubTree1, AuditCurrentView1 and the
//   hidden AuditOpenViews1, Properties1 with miReadOnly, miAutoTrim, miIncludeAllCells,
//   miUseAsTemplate, miLandscape, miNoAudit, miNoSearch and PageBreak1.
// - Note pop-up (PopupMenu2): ItemNote1 (title), Find1, Replace1, HideItemTemporarily2, Print2
//   with AuditCurrentItem2, AuditSubTree2, AuditCurrentView2, and the hidden CellProperties1.

#include "viewwindow/FMDIChild.h"

#include "Clock.h"
#include "DateTime.h"
#include "widgets/DialogRunner.h"
#include "noteeditor/EditorPanels.h"
#include "cells/FCellProperties.h"
#include "main/FMain.h"
#include "viewwindow/FTreeNode.h"
#include "FileSystem.h"
#include "noteeditor/FindReplace.h"
#include "Gateway.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "URWUtils.h"
#include "QZip.h"
#include "Streams.h"
#include "viewwindow/UDebug.h"
#include "UtlIniList.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/ItemClipboard.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "richtext/UtlWP.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <unordered_set>

namespace
{

using namespace FMDIChild;

// The files Insert File as New Item offers.
constexpr const char* kInsertFileFilter =
    "Rich Text Files (*.RTF)|*.RTF|HTML Files (*.HTM, *.HTML)|*.HTM;*.HTML|Text Files (*.TXT)|*.TXT|"
    "All Files (*.*)|*.*";

// Counts the ancestors: a top-level node gives 0 and a child of a top-level node gives 1.
int LevelOf(const TOutline& tree, TNodeHandle node)
{
    int level = 0;
    for (TNodeHandle parent = tree.Parent(node); parent; parent = tree.Parent(parent))
        ++level;
    return level;
}

// Null when no multi-document object exists; callers skip their clipboard work then.
TItemClipboard* Clipboard()
{
    TMultiDoc* docs = TheMultiDoc();
    return docs ? &docs->ItemClipboard : nullptr;
}

void MarkProjectModified(TSubdoc& item)
{
    if (TViewSet* viewSet = item.ViewSet(); viewSet && viewSet->ProjectManager)
        viewSet->ProjectManager->SetModified(true);
}

// A path below the program's folder from a text of stored data (either separator).
std::string ProgramRelativePath(const std::string& text)
{
    // For example "\\starters\\a.rtf" becomes "starters/a.rtf" and then the program's folder plus
    // "/starters/a.rtf"; "." stands in when the folder is empty.
    std::string relative = text;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    relative.erase(0, relative.find_first_not_of('/'));
    const std::string folder = TPathFileExt::ExeDir();
    return (folder.empty() ? std::string(".") : folder) + "/" + relative;
}

// Loads the bytes of a file into the text by their kind: RTF by its signature, HTML by the
// extension, plain text otherwise.
void LoadFileBytes(const std::string& path, const std::string& bytes, TWPRichText& text)
{
    const std::string upper = UtlStr::UpperCase(path);
    auto endsWith = [&upper](const std::string& ending) {
        return upper.size() >= ending.size() &&
               upper.compare(upper.size() - ending.size(), ending.size(), ending) == 0;
    };
    // The RTF signature at the start of the bytes wins over any extension; the extension test is
    // case-insensitive through the upper-cased path, and non-RTF bytes are read as UTF-8.
    if (bytes.rfind("{\\rtf", 0) == 0)
        text.LoadFromRtf(bytes);
    else if (endsWith(".HTM") || endsWith(".HTML"))
        text.LoadFromHtml(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    else
        text.LoadFromPlainText(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// The text controls of a window take Shift+Ins, Ctrl+Ins and Ctrl+Del for their own clipboard and
// word commands. Over those controls this filter claims the window's item shortcuts (and F2) as
// key presses and triggers the item command instead.
class TItemKeys : public QObject
{
public:
    TItemKeys(QWidget& window, QObject* parent) : QObject(parent), FWindow(window) {}

    // Both event kinds are needed: the override keeps the control from taking the key, and the
    // later key press runs the command.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        QAction* action = ActionOf(*key);
        if (!action)
            return QObject::eventFilter(watched, event);
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepted: the key comes as a key press, not as a shortcut the control keeps.
            event->accept();
            return true;
        }
        // A disabled command still consumes the key, so the control does not act on it either.
        if (action->isEnabled())
            action->trigger();
        return true;
    }

private:
    // Only actions added to the window with a shortcut are searched, and of these only the four
    // named item commands match.
    QAction* ActionOf(const QKeyEvent& key) const
    {
        const QKeySequence pressed(key.keyCombination());
        for (QAction* action : FWindow.actions())
            if (action->shortcut() == pressed && kItemShortcuts.contains(action->objectName()))
                return action;
        return nullptr;
    }

    inline static const QStringList kItemShortcuts = {"NewSibling1", "NewChild1", "Delete1", "Rename1"};
    QWidget& FWindow;
};

} // namespace

// --- the menus ------------------------------------------------------------------------------------

void TfmMDIChild::BuildItemMenus()
{
    // An action with a shortcut is also added to the window itself, with a window-wide context, so
    // the key works wherever the focus is inside it; a null handler leaves the action unconnected.
    auto add = [this](QMenu* menu, const char* name, const char* caption, void (TfmMDIChild::*handler)(),
                      const char* shortcut = nullptr) {
        auto* action = new QAction(QString::fromUtf8(caption), menu);
        action->setObjectName(name);
        if (shortcut) {
            action->setShortcut(QKeySequence(QString::fromLatin1(shortcut)));
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(action);
        }
        if (handler)
            connect(action, &QAction::triggered, this, handler);
        menu->addAction(action);
        return action;
    };
    // A disabled caption line followed by a separator, used as the pop-up's title.
    auto title = [](QMenu* menu, const char* name, const char* caption) {
        QAction* action = menu->addAction(QString::fromUtf8(caption));
        action->setObjectName(name);
        action->setEnabled(false);
        menu->addSeparator();
    };
    // The menu and its action get the same object name, so ItemAction finds the sub-menu's entry
    // by that name.
    auto submenu = [](QMenu* menu, const char* name, const char* caption) {
        QMenu* sub = menu->addMenu(QString::fromUtf8(caption));
        sub->setObjectName(name);
        sub->menuAction()->setObjectName(name);
        return sub;
    };

    // "&Items": the window's own entries go before "Cl&ose View", which the window made first.
    QAction* closeView = FItemsMenu->actions().value(0);
    // A holder for the new entries; they stay owned by it after being inserted into FItemsMenu.
    auto* items = new QMenu(this);
    add(items, "NewSibling1", "&Add Item", &TfmMDIChild::NewSibling1Click, "Shift+Ins");
    add(items, "NewChild1", "Add &Child Item", &TfmMDIChild::NewChild1Click, "Ctrl+Ins");
    items->addSeparator();
    add(items, "Delete1", "&Delete Item", &TfmMDIChild::Delete1Click, "Ctrl+Del");
    add(items, "Rename1", "&Rename Item", &TfmMDIChild::Rename1Click, "F2");
    items->addSeparator();
    add(items, "CloneView1", "Clone View", &TfmMDIChild::CloneViewClick);
    items->addSeparator();
    add(items, "ExpandTree1", "Full Tree Expansion", &TfmMDIChild::ExpandTree1Click);
    add(items, "BunchUp1", "Full Tree Collapse", &TfmMDIChild::BunchUp1Click);
    items->addSeparator();
    add(items, "FullTreeRemoval1", "Empty View", &TfmMDIChild::FullTreeRemoval1Click);
    items->addSeparator();
    FItemsMenu->insertActions(closeView, items->actions());

    FPopup1 = new QMenu(this);
    FPopup1->setObjectName("PopupMenu1");
    title(FPopup1, "ViewOutline1", "View Outline");
    add(FPopup1, "AddItem1", "Add &Item", &TfmMDIChild::NewSibling1Click);
    add(FPopup1, "AddChildItem1", "Add &Child Item", &TfmMDIChild::NewChild1Click);
    add(FPopup1, "CloneItem1", "C&lone Item", &TfmMDIChild::CloneItem1Click);
    add(FPopup1, "DeleteItem1", "&Delete Item", &TfmMDIChild::Delete1Click);
    add(FPopup1, "RenameItem1", "&Rename Item", &TfmMDIChild::Rename1Click);
    add(FPopup1, "HideItemTemporarily1", "&Hide Item Temporarily", &TfmMDIChild::bbConcealItemClick);
    add(FPopup1, "smInsertFileAsNewItem", "Insert &File as New Item",
        &TfmMDIChild::smInsertFileAsNewItemClick)
        ->setVisible(TDebug::IsDebug());
    add(FPopup1, "FullTreeExpansion1", "Full Tree Expansion", &TfmMDIChild::ExpandTree1Click);
    add(FPopup1, "FullTreeCollapse1", "Full Tree Collapse", &TfmMDIChild::BunchUp1Click);
    QMenu* print = submenu(FPopup1, "Print1", "&Print...");
    print->setDefaultAction(
        add(print, "AuditCurrentItem1", "Print &Item", &TfmMDIChild::AuditCurrentItem1Click));
    add(print, "AuditSubTree1", "Print Item &Tree", &TfmMDIChild::AuditSubTree1Click);
    add(print, "AuditCurrentView1", "Print All Items in &View", &TfmMDIChild::AuditCurrentView1Click);
    add(print, "AuditOpenViews1", "Audit &Open Views", nullptr)->setVisible(false);
    QMenu* properties = submenu(FPopup1, "Properties1", "&Properties");
    const struct {
        const char* Name;
        const char* Caption;
        void (TfmMDIChild::*Handler)();
    } flags[] = {
        {"miReadOnly", "Mark as &Read Only", &TfmMDIChild::miReadOnlyClick},
        {"miAutoTrim", "Remove Trailing &Lines", &TfmMDIChild::miAutoTrimClick},
        {"miIncludeAllCells", "Include All &Cells in Spreadsheet", &TfmMDIChild::miIncludeAllCellsClick},
        {"miUseAsTemplate", "Use as &Template", &TfmMDIChild::miUseAsTemplateClick},
        {"miLandscape", "Use Landscape &Orientation", &TfmMDIChild::miLandscapeClick},
        {"miNoAudit", "Omit from &Item Tree", &TfmMDIChild::miNoAuditClick},
        {"miNoSearch", "Omit from Turbo &Search", &TfmMDIChild::miNoSearchClick},
        {"PageBreak1", "Insert &Page Break", &TfmMDIChild::PageBreak1Click},
    };
    for (const auto& flag : flags)
        add(properties, flag.Name, flag.Caption, flag.Handler)->setCheckable(true);
    properties->setDefaultAction(properties->actions().constLast());
    connect(FPopup1, &QMenu::aboutToShow, this, &TfmMDIChild::PopupMenu1Popup);

    FPopup2 = new QMenu(this);
    FPopup2->setObjectName("PopupMenu2");
    title(FPopup2, "ItemNote1", "Item Note");
    add(FPopup2, "Find1", "&Find", &TfmMDIChild::Find1Click);
    add(FPopup2, "Replace1", "&Replace", &TfmMDIChild::Replace1Click);
    add(FPopup2, "HideItemTemporarily2", "&Hide Item Temporarily", &TfmMDIChild::bbConcealItemClick);
    QMenu* print2 = submenu(FPopup2, "Print2", "&Print...");
    print2->setDefaultAction(
        add(print2, "AuditCurrentItem2", "Print &Item", &TfmMDIChild::AuditCurrentItem1Click));
    add(print2, "AuditSubTree2", "Print Item &Tree", &TfmMDIChild::AuditSubTree1Click);
    add(print2, "AuditCurrentView2", "Print All  items in &View", &TfmMDIChild::AuditCurrentView1Click);
    add(FPopup2, "CellProperties1", "Cell &Properties", &TfmMDIChild::CellPropertiesClick)->setVisible(false);

    // The positions arrive in viewport coordinates, hence the mapping from each viewport to the
    // screen.
    FOutline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FOutline, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { FPopup1->popup(FOutline->viewport()->mapToGlobal(point)); });
    FNotes->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FNotes, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& point) { FPopup2->popup(FNotes->viewport()->mapToGlobal(point)); });

    // Every text control of the window: the note, the cell and font boxes, the References page.
    auto* keys = new TItemKeys(*this, this);
    for (QWidget* control : findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(control) || qobject_cast<QTextEdit*>(control) ||
            qobject_cast<QPlainTextEdit*>(control))
            control->installEventFilter(keys);

    // Card mode's buttons.
    connect(FAdd, &QPushButton::clicked, this, &TfmMDIChild::NewSibling1Click);
    if (auto* hide = FNavigator->findChild<QPushButton*>("bbHide"))
        connect(hide, &QPushButton::clicked, this, &TfmMDIChild::bbConcealItemClick);
    // The effects panel reports font button presses by index to bbFontClick.
    FEffects->OnFontButton = [this](int index) { bbFontClick(index); };
}

QAction* TfmMDIChild::ItemAction(const QString& name) const
{
    // Searches all descendants by object name and returns the first found, or null.
    return findChild<QAction*>(name);
}

void TfmMDIChild::PopupMenu1Popup()
{
    const TSubdoc* item = CurrentItem();
    const struct {
        const char* Name;
        bool TSubdoc::*Flag;
    } marks[] = {
        {"miReadOnly", &TSubdoc::ReadOnly},
        {"miAutoTrim", &TSubdoc::AutoTrim},
        {"miIncludeAllCells", &TSubdoc::IncludeAllCells},
        {"miUseAsTemplate", &TSubdoc::UseAsTemplate},
        {"miLandscape", &TSubdoc::Landscape},
        {"miNoAudit", &TSubdoc::NoAudit},
        {"miNoSearch", &TSubdoc::NoSearch},
        {"PageBreak1", &TSubdoc::PageBreak},
    };
    for (const auto& mark : marks)
        if (QAction* action = ItemAction(mark.Name))
            action->setChecked(item && item->*mark.Flag);
}

void TfmMDIChild::FocusEditor()
{
    if (FNotes->isEnabled() && FNotes->isVisible())
        FNotes->setFocus(Qt::OtherFocusReason);
}

void TfmMDIChild::EnableAddItem(TNodeHandle node)
{
    // A sibling may be added below the top level anywhere, but at the top level only in a whole
    // (base) view; for example a top-level node in a search window gives level 0 and disables both
    // entries.
    const bool enabled = LevelOf(*FOutline, node) > 0 || IsBaseView();
    for (const char* name : {"AddItem1", "NewSibling1"})
        if (QAction* action = ItemAction(name))
            action->setEnabled(enabled);
}

// --- adding and renaming ------------------------------------------------------------------------------

void TfmMDIChild::NewSibling1Click()
{
    // With the note editor active, Shift+Ins pastes from the items clipboard instead of adding an
    // item.
    if (ActiveControl() == TActiveControl::NoteEditor) {
        if (TItemClipboard* clipboard = Clipboard())
            StandardPaste(*clipboard);
        return;
    }
    if (IsIsolatedView()) {
        MessageDlg(kIsolatedView, mtInformation, mbOK);
        return;
    }
    TView* base = GetBaseView();
    const TNodeHandle selected = FOutline->Selected();

    // The view's template item, for a new item at the top level of a whole view.
    TSubdoc* templateItem = nullptr;
    TStringLines mappingLines;
    // A template applies only to a new top-level item of a base view; it is looked up by the
    // view's normalized name in the view set's mappings.
    if (IsBaseView() && base && base->ViewSet && (!selected || LevelOf(*FOutline, selected) == 0)) {
        mappingLines = base->ViewSet->Mappings;
        const TIniList mappings(mappingLines);
        templateItem = base->ViewSet->FindTemplateItem(
            mappings.ReadString(UProblemDomain::kViewTemplatesSection, base->NormalizedName(), ""));
    }
    const std::string caption =
        FParameters.DatedCaption ? FormatDateTime(kDatedCaptionFormat, Now()) : std::string(kNewItemCaption);

    TSubdoc* item = nullptr;
    TNodeHandle node = 0;
    // An empty base view gets its first item at the top level.
    if (FOutline->ChildCount(0) == 0 && IsBaseView() && base) {
        item = base->Items.AddItemUnder(nullptr, caption);
        node = FOutline->Insert(0, -1, item->ItemCaption(), item->Handle());
        item->TreeIndex = 0;
        item->TreeLevel = 0;
        item->Descriptor = FOutline->Text(node);
        FOutline->Select(node);
    } else if (TSubdoc* current = CurrentItem(); current && current->View) {
        // The new item goes into the tree of its own view, next to the selected item.
        item = current->View->Items.AddItemUnder(current->Parent, caption, current);
        // The node is inserted under the selected node and then moved to the index after it, so it
        // ends up as the selected node's next sibling.
        node = FOutline->Insert(selected, -1, item->ItemCaption(), item->Handle());
        FOutline->Move(node, FOutline->Parent(selected), FOutline->IndexOf(selected) + 1);
        item->Descriptor = FOutline->Text(node);
        item->SetCaption(FOutline->Text(node));
        FOutline->Select(node);
    }

    RefreshSubdocs();
    ShowSelectedItem();

    // When neither branch added an item, item is null and the template and rename steps are
    // skipped.
    if (templateItem && item) {
        std::unique_ptr<TMemoryStream> stream = templateItem->CreateWpStream();
        if (item->View) {
            // A placeholder item the view drops is also removed from the outline by its data
            // handle.
            if (const TObjHandle dropped = item->View->DropPlaceholderItem())
                UtlTV::DeleteNodesOfData(*FOutline, dropped);
        }
        TWPRichText& editor = FNotes->RichText();
        UtlWP::LoadFromBytes(stream->Bytes(), editor);
        item->AssignTemplateFlags(*templateItem);
        item->SetModified(true);
        // The default cell values are written with the editor's updates held, starting from the
        // note's start.
        FNotes->BeginUpdate();
        editor.CaretToStart();
        WriteDefaultCellValues(editor, TIniList(mappingLines));
        FNotes->EndUpdate();
        editor.CaretToStart();
        FNotes->SyncCaret();
        // The stream goes back to the template item with false as its flag.
        templateItem->ReleaseWpStream(std::move(stream), false);
    }
    if (item && FOutline->Contains(node))
        RenameItemNode(FTreeNode::kNewItem, node, item);
    // The item was shown before the dialog named it: the caption panel takes the name it got.
    ShowItemCaption();
    FocusEditor();
}

void TfmMDIChild::NewChild1Click()
{
    // With the note editor active, Ctrl+Ins copies into the items clipboard instead of adding a
    // child.
    if (ActiveControl() == TActiveControl::NoteEditor) {
        if (TItemClipboard* clipboard = Clipboard())
            StandardCopy(*clipboard);
        return;
    }
    if (IsIsolatedView()) {
        MessageDlg(kIsolatedView, mtInformation, mbOK);
        return;
    }
    TView* first = GetFirstView();
    const std::string caption = first && first->Parameters.DatedCaption
                                    ? FormatDateTime(kDatedCaptionFormat, Now())
                                    : std::string(kNewItemCaption);
    const TNodeHandle selected = FOutline->Selected();
    if (TSubdoc* current = CurrentItem(); current && current->View) {
        // The new child is the first under the current item, at node index 0, and the selected
        // node is expanded to show it.
        TSubdoc* item = current->View->Items.AddFirstItemUnder(current, caption);
        const TNodeHandle node = FOutline->Insert(selected, 0, item->ItemCaption(), item->Handle());
        FOutline->setExpanded(FOutline->Model().IndexOfNode(selected), true);
        RenameItemNode(FTreeNode::kNewItem, node, item);
        if (FOutline->Contains(node)) {
            item->Descriptor = FOutline->Text(node);
            FOutline->Select(node);
        }
    }
    RefreshSubdocs();
    ShowSelectedItem();

    // A starter text by the level of the new item, when the configuration names them.
    TMultiDoc* docs = TheMultiDoc();
    const TDefaultViewRecord* starters = docs ? &docs->StartupRecord.DefaultViews[0] : nullptr;
    // Unused[1] must be set for any starter text; the entry is chosen by the level of the selected
    // node, e.g. a child of a top-level node has level 1 and reads Unused[1].
    if (starters && !starters->Unused[1].empty() && FOutline->Selected()) {
        const int level = LevelOf(*FOutline, FOutline->Selected());
        if (level <= 2) {
            const std::string& name = starters->Unused[static_cast<size_t>(level)];
            std::string bytes;
            const std::string path = ProgramRelativePath(name);
            // A name that is empty, names no file or cannot be read leaves the note as it is.
            if (!name.empty() && FileSystem().IsFile(path) && FileSystem().ReadFile(path, bytes))
                LoadFileBytes(path, bytes, FNotes->RichText());
        }
    }
    ShowItemCaption();
    FocusEditor();
}

void TfmMDIChild::Rename1Click()
{
    const TNodeHandle node = FOutline->Selected();
    if (TSubdoc* item = CurrentItem())
        RenameItemNode(FTreeNode::kRenameItem, node, item);
    RefreshSubdocs();
    ShowSelectedItem();
    ShowItemCaption();
    FocusEditor();
}

// The node shows the bare TreeText while the name is edited, and afterwards shows ItemCaption
// built from the new name.
void TfmMDIChild::RenameItemNode(const std::string& title, TNodeHandle node, TSubdoc* item)
{
    if (!node || !item || !FOutline->Contains(node))
        return;
    FOutline->SetText(node, item->TreeText);
    MarkViewModified(nullptr);
    UtlTN::EditNodeText(title, *FOutline, node);
    // The edit dialog may remove the node or free the item, so both are checked again before use.
    if (!FOutline->Contains(node) || !TBaseObj::IsValid(item))
        return;
    item->SetCaption(FOutline->Text(node));
    FOutline->SetText(node, item->ItemCaption());
}

// --- deleting, emptying, hiding ---------------------------------------------------------------------

void TfmMDIChild::Delete1Click()
{
    const TNodeHandle node = FOutline->Selected();
    if (node) {
        const TSubdoc* item = CurrentItem();
        const std::string caption = item ? item->TreeText : FOutline->Text(node);
        const bool base = IsBaseView();
        const std::string question =
            base ? "Delete " + caption + " permanently?" : "Remove " + caption + " from this view?";
        // In a base view the item and its sub-tree are deleted; elsewhere only the node leaves
        // this window and the items stay.
        if (MessageDlg(question, mtConfirmation, mbYesNo) == mrYes) {
            if (base)
                DeleteItemTree(node);
            else
                FOutline->Delete(node);
        }
    }
    RefreshSubdocs();
    ShowSelectedItem();
}

void TfmMDIChild::DeleteItemTree(TNodeHandle node)
{
    DeleteItemTrees({node});
}

void TfmMDIChild::DeleteItemTrees(const TNodeList& tops)
{
    // The items of every node of the sub-trees, in pre-order, each view's apart: the model takes
    // each with its own sub-tree, which the nodes mirror.
    // A node met again (the tops of Empty View are every node, the last first) is not walked again,
    // nor is its sub-tree, which was met with it: the walk stays linear.
    std::vector<std::pair<TView*, std::vector<TSubdoc*>>> byView;
    std::unordered_set<TNodeHandle> met;
    std::vector<TNodeHandle> stack;
    for (const TNodeHandle top : tops) {
        if (!FOutline->Contains(top))
            continue;
        stack.assign(1, top);
        while (!stack.empty()) {
            const TNodeHandle node = stack.back();
            stack.pop_back();
            // The stack pops children in their own order, since they are pushed last first, which
            // gives pre-order.
            if (!met.insert(node).second)
                continue;
            for (int i = FOutline->ChildCount(node) - 1; i >= 0; --i)
                stack.push_back(FOutline->Child(node, i));
            TSubdoc* item = UtlTV::ItemOf(*FOutline, node);
            if (!item || !item->View)
                continue;
            auto entry = std::find_if(byView.begin(), byView.end(),
                                      [item](const auto& each) { return each.first == item->View; });
            if (entry == byView.end())
                entry = byView.insert(byView.end(), {item->View, {}});
            entry->second.push_back(item);
        }
    }
    // The nodes go first: the selection leaving them commits the note into its item.
    FOutline->BeginUpdate();
    try {
        for (const TNodeHandle top : tops)
            if (FOutline->Contains(top))
                FOutline->Delete(top);
    } catch (...) {
        FOutline->EndUpdate();
        throw;
    }
    FOutline->EndUpdate();
    // The outline is deleted first, so each view is checked for validity before its items go.
    bool removed = false;
    for (auto& [view, items] : byView)
        if (TBaseObj::IsValid(view))
            removed = !view->Items.DeleteItemTrees(items).empty() || removed;
    if (removed)
        MarkViewModified(GetFirstView());
}

void TfmMDIChild::FullTreeRemoval1Click()
{
    if (MessageDlg(kEmptyViewWarning, mtWarning, mbYesNo) == mrYes) {
        if (IsBaseView()) {
            TNodeList nodes;
            UtlTV::CollectNodes(*FOutline, nodes);
            // Reversed so the last node comes first; the set in DeleteItemTrees skips nodes met
            // again.
            std::reverse(nodes.begin(), nodes.end());
            DeleteItemTrees(nodes);
        } else {
            // A window of a composed list or of search results shows items of other views:
            // only its own nodes go (the note is committed as the selection leaves).
            FOutline->Clear();
        }
    }
    RefreshSubdocs();
    ShowSelectedItem();
}

void TfmMDIChild::bbConcealItemClick()
{
    // Hiding only takes the node out of this window; the item stays in its view.
    if (const TNodeHandle node = FOutline->Selected())
        FOutline->Delete(node);
    RefreshSubdocs();
    ShowSelectedItem();
}

void TfmMDIChild::ExpandTree1Click()
{
    FOutline->expandAll();
}

void TfmMDIChild::BunchUp1Click()
{
    FOutline->collapseAll();
}

// --- cloning ---------------------------------------------------------------------------------------

void TfmMDIChild::CloneViewClick()
{
    // Only a base view can be cloned; the new window is made from that view.
    TView* base = IsBaseView() ? GetBaseView() : nullptr;
    if (!base) {
        MessageDlg(kNotCloneable, mtInformation, mbOK);
        return;
    }
    TClassView::NewViewWindow(MainWindow(), *base);
}

void TfmMDIChild::CloneItem1Click()
{
    TItemClipboard* clipboard = Clipboard();
    // Works only from the outline; it replaces the items clipboard's contents with the copy before
    // pasting.
    if (!clipboard || ActiveControl() != TActiveControl::Outline)
        return;
    StandardCopy(*clipboard);
    StandardPaste(*clipboard);
}

void TfmMDIChild::smInsertFileAsNewItemClick()
{
    // The file goes into the new item's note only: no item added, no file asked for.
    const TSubdoc* before = CurrentItem();
    NewSibling1Click();
    // No new current item means NewSibling1Click added nothing, for example in an isolated view.
    if (!CurrentItem() || CurrentItem() == before)
        return;
    TFileDialogRequest request;
    request.Kind = fdOpen;
    request.Filter = kInsertFileFilter;
    request.FileMustExist = true;
    TFileDialogResult result;
    if (!Gateway().FileDialog(request, result) || result.Files.empty())
        return;
    std::string bytes;
    if (!FileSystem().ReadFile(result.Files.front(), bytes))
        return;
    TWPRichText& editor = FNotes->RichText();
    LoadFileBytes(result.Files.front(), bytes, editor);
    editor.CaretToStart();
    FNotes->SyncCaret();
}

// --- flags and fonts ---------------------------------------------------------------------------------

void TfmMDIChild::ToggleFlag(bool TSubdoc::*flag)
{
    TSubdoc* item = CurrentItem();
    if (!item)
        return;
    item->*flag = !(item->*flag);
    // Only these four flags rebuild the node's text and the caption panel.
    const bool shown = flag == &TSubdoc::PageBreak || flag == &TSubdoc::NoAudit ||
                       flag == &TSubdoc::AutoTrim || flag == &TSubdoc::ReadOnly;
    if (shown) {
        FOutline->SetText(FOutline->Selected(), item->ItemCaption());
        SetItemCaption(item->TreeText);
    }
    if (flag == &TSubdoc::ReadOnly)
        FNotes->SetReadOnly(item->ReadOnly);
    // Every toggle marks the item's project modified, but not the item itself.
    MarkProjectModified(*item);
}

void TfmMDIChild::PageBreak1Click()
{
    ToggleFlag(&TSubdoc::PageBreak);
}

void TfmMDIChild::miNoAuditClick()
{
    ToggleFlag(&TSubdoc::NoAudit);
}

void TfmMDIChild::miReadOnlyClick()
{
    ToggleFlag(&TSubdoc::ReadOnly);
}

void TfmMDIChild::miAutoTrimClick()
{
    ToggleFlag(&TSubdoc::AutoTrim);
}

void TfmMDIChild::miNoSearchClick()
{
    ToggleFlag(&TSubdoc::NoSearch);
}

void TfmMDIChild::miIncludeAllCellsClick()
{
    ToggleFlag(&TSubdoc::IncludeAllCells);
}

void TfmMDIChild::miUseAsTemplateClick()
{
    ToggleFlag(&TSubdoc::UseAsTemplate);
}

void TfmMDIChild::miLandscapeClick()
{
    if (TSubdoc* item = CurrentItem()) {
        item->Landscape = !item->Landscape;
        // The note is stored with the page turned, so that its orientation travels with it.
        TWPRichText& editor = FNotes->RichText();
        WPFormat::TPageSettings page = editor.Page();
        page.Landscape = item->Landscape;
        editor.SetPage(page);
        item->SetModified(true);
        // RefreshSubdocs commits the turned note into the item.
        RefreshSubdocs();
    }
    ShowSelectedItem();
}

void TfmMDIChild::bbFontClick(int index)
{
    // Without a view set the button keeps its current font and that font is applied.
    if (TViewSet* viewSet = FirstViewSet())
        FEffects->SetButtonFont(index, viewSet->Font(index));
    FEffects->ApplyButtonFont(index);
}

// --- printing, find and replace -------------------------------------------------------------------------

void TfmMDIChild::RunAudit(TAuditKind kind)
{
    // Open views are cleaned up before any audit runs; a missing hook simply does nothing.
    if (TMultiDoc* docs = TheMultiDoc(); docs && docs->CurrentDocument)
        docs->CurrentDocument->ProjectManager().CleanUpOpenViews();
    LastParagraph = 0;
    auto* main = qobject_cast<TfmMain*>(window());
    // The selected node may be 0; the hooks receive it as it is.
    const TNodeHandle node = FOutline->Selected();
    if (main) {
        const TMainCommandHooks& hooks = main->Hooks;
        switch (kind) {
        case TAuditKind::Item:
            if (hooks.AuditItem)
                hooks.AuditItem(*this, node);
            break;
        case TAuditKind::SubTree:
            if (hooks.AuditSubTree)
                hooks.AuditSubTree(*this, node);
            break;
        case TAuditKind::CurrentView:
            if (hooks.AuditCurrentView)
                hooks.AuditCurrentView(*this);
            break;
        }
    }
    ShowSelectedItem();
}

void TfmMDIChild::AuditCurrentItem1Click()
{
    // Only this audit catches its errors, and the note editor is shown again afterwards.
    try {
        RunAudit(TAuditKind::Item);
    } catch (const std::exception& e) {
        Report("AuditCurrentItem1Click", e.what());
    }
    FNotes->show();
}

void TfmMDIChild::AuditSubTree1Click()
{
    RunAudit(TAuditKind::SubTree);
}

void TfmMDIChild::AuditCurrentView1Click()
{
    RunAudit(TAuditKind::CurrentView);
}

void TfmMDIChild::CellPropertiesClick()
{
    if (TMultiDoc* docs = TheMultiDoc()) {
        // The inspector is shown even when there is no current item, but then no cell is given to
        // it.
        TfmCellProperties* inspector = ShowCellProperties(*docs);
        if (TSubdoc* item = CurrentItem())
            inspector->ShowCell(this, *FNotes, item);
    }
}

void TfmMDIChild::RunFindDialog(bool replace)
{
    auto* main = qobject_cast<TfmMain*>(window());
    // A search from the outline starts at the start of the note.
    if (!FNotes->hasFocus()) {
        FNotes->setFocus(Qt::OtherFocusReason);
        FNotes->moveCursor(QTextCursor::Start);
    }
    TFindDialog dialog(replace ? TFindDialog::TKind::Replace : TFindDialog::TKind::Find, *FNotes,
                       main ? main->LastFind : TFindOptions(), this);
    RunDialog(dialog);
    if (main && !dialog.Options().Text.isEmpty())
        main->LastFind = dialog.Options();
}

void TfmMDIChild::Find1Click()
{
    RunFindDialog(false);
}

void TfmMDIChild::Replace1Click()
{
    RunFindDialog(true);
}
