#pragma once
// TfmMDIChild: a view window. Its left side is the outline of the view's items, its right side the
// note editor with the selected item's text and the lists of the item's references below it. The
// model fills the outline, loads the selected item into the editor and commits the edited note
// back (TClassView); the window drives that from its events: a selection change commits the note
// it leaves and shows the one it reaches, deactivation and closing commit, activation rebuilds an
// outline whose view changed meanwhile.
//
// Only a change of the document marks an item modified: caret keys, selection and scrolling never
// do, so reading a note never renews its stamp. The window holds no view or item of its own; it
// reaches them through the outline's node data and its parameters' keys, so a view that was
// closed or rebuilt is found missing rather than used after it was freed. User-interface thread.

#include "Ports.h"
#include "outline/CreationParameters.h"
#include "outline/UtlTV.h"
#include "references/DataStore.h"

#include <QWidget>

#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QCheckBox;
class QKeyEvent;
class QSplitter;
class QTabWidget;
class TFormatPanel;
class TFormulaPanel;
class TNoteEditor;
class TOutlineView;
class TRulerBar;
class TSpecialEffectsPanel;
class TCaptionPanel;
class TReferencesPage;

namespace FMDIChild
{
inline constexpr const char* kUnit = "FMDIChild";
inline constexpr int kMinimumHeight = 320;
inline constexpr int kHeadingIndent = 75;
inline constexpr int kDefaultColumnWidth = 12;
inline constexpr const char* kIllegalView = "Illegal view encountered!";
inline constexpr const char* kIllegalItem = "Illegal item encountered!";
inline constexpr const char* kNoViewSet = "FirstViewSet is NIL";
inline constexpr const char* kLastNodeLost = "LastSelectedNode not found!";
// The item commands' texts.
inline constexpr const char* kIsolatedView = "This is an isolated item view.  Items cannot be added.";
inline constexpr const char* kNotCloneable = "Sorry!  This is not a cloneable view.";
inline constexpr const char* kEmptyViewWarning =
    "This will permanently remove everything in this view!\r\nAre you sure you want to continue?";
inline constexpr const char* kNewItemCaption = "New Item";
inline constexpr const char* kDatedCaptionFormat = "dd-mmm-yy";
inline constexpr const char* kBaseViewMismatch = "BaseView mismatch!";
inline constexpr const char* kBaseViewSetMismatch = "BaseViewSet mismatch!";
} // namespace FMDIChild

// The column-heading line of card mode from the "Line Headings" lines (name=caption,width): 75
// blanks, then per line the caption padded or cut to its width (12 when the width is no number;
// 12 blanks when the value has not exactly two parts), each followed by two blanks.
std::string CardHeadingLine(const TStringLines& lineHeadings);

class TfmMDIChild : public QWidget, public TViewWindowPort
{
    Q_OBJECT
public:
    explicit TfmMDIChild(const TCreationParameters& parameters, QWidget* parent = nullptr);
    ~TfmMDIChild() override;

    // A window for the items made from a copy of the parameters: its outline filled, the first
    // node selected, laid out for its mode. The main window puts it into a child window. With a
    // prepared window (from Prepare, never shown yet), that window becomes this one; it is taken
    // over either way, and freed if the fill raises.
    static TfmMDIChild* CreateMDIChild(const std::vector<TSubdoc*>& items,
                                       const TCreationParameters& parameters,
                                       TfmMDIChild* prepared = nullptr);
    // The widgets of a view window built ahead of its parameters and items (while the program
    // waits for a project's read, say), for a later CreateMDIChild; the note font is matched and
    // its common glyphs drawn once, so that the first note shown finds them made. Caller owns the
    // window.
    static TfmMDIChild* Prepare(const QFont& noteFont);

    // The window's fields.
    TCreationParameters FParameters;
    bool FCardView = false;
    bool LoadingNote = false;
    quintptr LastParagraph = 0;
    quintptr PreviousParagraph = 0;
    bool NodeChanging = false;
    bool InParagraphEvent = false;
    std::string FLastItemKey;
    TNodeHandle LastSelectedNode = 0;

    TOutlineView& tvOutline() { return *FOutline; }
    TNoteEditor& reNotes() { return *FNotes; }
    QTabWidget* pgctrlNotes() const { return FNotesPages; }
    QTabWidget* pcOutline() const { return FOutlinePages; }
    QWidget* pnlNavigator() const { return FNavigator; }
    QLabel* sbStatusLine() const { return FStatusLine; }
    QMenu* ItemsMenu() const { return FItemsMenu; }
    // The data of the selected node (nil without one).
    TSubdoc* CurrentItem();
    bool IsIsolatedView();
    // Closes the window inside an update bracket ("Cl&ose View").
    void CloseView();
    // Takes the nodes of the project's items (each with its sub-tree) out of the outline, as the
    // project is closed while this window, of another project, still lists some of them (a
    // composed list). The note shown is committed first; the editor then shows what is selected.
    void RemoveNodesOfProject(const TViewSet* viewSet);

    // --- TViewWindowPort ---------------------------------------------------------------------------
    TOutline& Outline() override;
    TWPRichText& Editor() override;
    TCreationParameters& Parameters() override { return FParameters; }
    bool CardView() const override { return FCardView; }
    TActiveControl ActiveControl() const override;
    void CutToClipboard() override;
    void CopyToClipboard() override;
    void PasteFromClipboard() override;
    TView* GetFirstView() override;
    TViewSet* FirstViewSet() override;
    TView* GetBaseView() override;
    bool IsBaseView() override;
    void ViewsOfWindow(std::vector<TView*>& views) override;
    bool AllViewsOpen() override;
    void LayoutViewWindow(bool relayout) override;
    void MarkViewModified(TView* view) override;
    void RefreshSubdocs() override;
    void ShowSelectedItem() override;
    void RebuildViewWindow() override;
    bool ShowsComposedList() override { return FParameters.ComposedList; }
    void SetWindowCaption(const std::string& caption) override;
    void ArrangeEditorBars(const std::array<bool, 6>& switches, bool isolated) override;
    void SetItemCaption(const std::string& caption) override;
    void SetEditorState(bool enabled, bool readOnly) override;
    void SetLoadingNote(bool loading) override { LoadingNote = loading; }
    void LoadNote(std::unique_ptr<RtfDocument::TSource> note, std::function<void(bool shown)> then) override;
    void ShowReferences(TSubdoc* item) override;
    std::string LastItemKey() const override { return FLastItemKey; }
    std::string WindowName() const override { return objectName().toStdString(); }
    void ShowInFront() override;

    // --- events (public for tests) -------------------------------------------------------------
    void tvOutlineChanging(TNodeHandle current);
    void tvOutlineChange(TNodeHandle node);
    // Shows the selected item whose display was put off while the main window was hidden (a
    // project opened at start-up makes its windows before the main window is shown).
    void ShowPendingSelection();
    void reNotesChange();
    void reNotesParagraphAttrChange(quintptr paragraph);
    void FormActivate();
    void FormDeactivate();

    // --- item commands (FMDIChildItems.cpp) -----------------------------------------------------
    // The window's pop-up menus: PopupMenu1 on the outline, PopupMenu2 on the note editor. Their
    // actions and those of the "&Items" menu carry the object names listed in FMDIChildItems.cpp.
    QMenu* PopupMenu1() const { return FPopup1; }
    QMenu* PopupMenu2() const { return FPopup2; }
    // The action of the object name among the window's menus; nil when there is none.
    QAction* ItemAction(const QString& name) const;
    void NewSibling1Click();
    void NewChild1Click();
    void Rename1Click();
    void Delete1Click();
    void FullTreeRemoval1Click();
    void bbConcealItemClick();
    void ExpandTree1Click();
    void BunchUp1Click();
    void CloneViewClick();
    void CloneItem1Click();
    void smInsertFileAsNewItemClick();
    void PageBreak1Click();
    void miNoAuditClick();
    void miReadOnlyClick();
    void miAutoTrimClick();
    void miNoSearchClick();
    void miIncludeAllCellsClick();
    void miUseAsTemplateClick();
    void miLandscapeClick();
    // The audits of the first view: the selected item, its sub-tree, the whole outline (the main
    // window's audit entry points); every open window's note is committed first, and the selected
    // item is shown again after.
    void AuditCurrentItem1Click();
    void AuditSubTree1Click();
    void AuditCurrentView1Click();
    // The hidden "Cell &Properties" entry: the cell inspector, shown the cell at the caret when a
    // node with an item is selected.
    void CellPropertiesClick();
    // The note editor's find and replace dialogs.
    void Find1Click();
    void Replace1Click();
    // The font button of the number (0 "bf", 1 "f1", 2 "f2").
    void bbFontClick(int index);
    // The check marks of the "&Properties" entries from the selected item's flags.
    void PopupMenu1Popup();
    // The caption dialog titled `title` for the node and its item (see the unit).
    void RenameItemNode(const std::string& title, TNodeHandle node, TSubdoc* item);
    // Deletes the node with its sub-tree from the outline and its items, each with its whole
    // sub-tree, from their views (kept by their project until it is saved, which deletes their
    // rows).
    void DeleteItemTree(TNodeHandle node);

    // --- dragging items and text (FMDIChildDrag.cpp) -------------------------------------------
    // A mouse button went down on the outline at the point (viewport coordinates).
    void tvOutlineMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point);
    // The mouse moved over the outline with the buttons held: past the drag distance from a press
    // that may drag, the node's drag begins. True while such a press is held (the move is the
    // drag's, not the outline's).
    bool tvOutlineMouseMove(Qt::MouseButtons buttons, const QPoint& point);
    // Whether the outline takes a drag whose source is the object (the dragging outline's viewport
    // or the outline itself; anything else is refused).
    bool tvOutlineDragOver(const QObject* source);
    // The node `source` of the source window's outline dropped on this window's outline: on the
    // node `target` (0: empty space), on its label or elsewhere on its row.
    void tvOutlineDragDrop(TfmMDIChild& sourceWindow, TNodeHandle source, TNodeHandle target, bool onLabel);
    // Whether the note editor takes a drag whose source is the object: only from a note editor.
    bool reNotesDragOver(const QObject* source);
    // Text from the source object was dropped into the note editor.
    void reNotesEndDrag(const QObject* source);
    // --- references (FMDIChildReferences.cpp) ------------------------------------------------------
    // The references of the item shown, loaded anew from its project each time it is shown.
    TDataStoreSet References;
    TReferencesPage& ReferencesPage() { return *FReferencesPage; }
    // The list under the note of a kind (nil for another kind).
    QListWidget* ReferenceList(int kind) const;
    // The kind of a tab of the References page or of the page control under the note: web
    // addresses, folders, stored documents, e-mail addresses; 0 for any other index.
    static int ReferenceKindOfTab(int tab);
    int ReferenceKindOfTab() const;
    // The reference of the listing's selected line (the first line when none is selected); nil for
    // an empty listing.
    TDataStore* SelectedReference();
    void LoadReferenceEdits();
    // The four boxes into the selected reference; when that changed it, the references are stored
    // into its project and the project is marked modified.
    void SaveReferenceEdits();
    void SelectFirstReferencePage();
    void tcTabsChange();
    void cbListingClick();
    void edDescriptorChange();
    // "&Open" and a double click in the listing.
    void bbOpenClick();
    // "Open" under the note and a double click in one of its lists.
    void OpenClick();
    void bbRemoveClick();
    // "&Select" on the References page and under the note: the references database window.
    void bbSelectClick();
    void bbBrowseClick();
    // --- card mode, the view's actions, the cell boxes and keys (FMDIChildCards.cpp) ------------
    void bbPriorClick();
    void bbNextClick();
    void cbReadOnlyMouseUp();
    void bbDropClick();
    void bbConfirmClick();
    void bbUpdateClick();
    // The view's action of the sections on the window's selected item (none: nothing happens).
    static void RunItemAction(TfmMDIChild& window, TWPRichText& editor, const TStringLines& actions,
                              const TStringLines& values);
    // A change of NameEdit (formula false) or FormulaEdit (true) applied to the cell at the caret.
    void btnApplyClick(bool formula);
    void NameEditDropDown();
    void FormulaEditDropDown();
    // The editor's cell keys and clicks; true when the event was consumed.
    bool reNotesKeyDown(QKeyEvent* event);
    void reNotesKeyUp(QKeyEvent* event);
    void reNotesClick();
    void reNotesDblClick();

private:
    bool FSelectionPending = false; // a selection change came while the main window was hidden

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct TBlank {
    };
    // The widgets alone: no parameters yet (TakeParameters gives them).
    explicit TfmMDIChild(TBlank, QWidget* parent = nullptr);
    void TakeParameters(const TCreationParameters& parameters);
    void BuildLayout();
    void FormCreate();
    QMdiSubWindow* SubWindow() const;
    void Report(const std::string& routine, const std::string& message);
    void SelectNeighbour(bool next);
    // The caption panel for the selected item as the layout shows it: the path caption in card
    // mode, the item's caption in outline mode.
    void ShowItemCaption();
    // Item commands (FMDIChildItems.cpp).
    void BuildItemMenus();
    void FocusEditor();
    void EnableAddItem(TNodeHandle node);
    void ToggleFlag(bool TSubdoc::*flag);
    // DeleteItemTree for each node of the list in its order.
    void DeleteItemTrees(const TNodeList& tops);
    enum class TAuditKind { Item, SubTree, CurrentView };
    void RunAudit(TAuditKind kind);
    void RunFindDialog(bool replace);
    // Dragging (FMDIChildDrag.cpp).
    void ConnectDragging();
    void StartItemDrag();
    bool DraggingAllowed() const;
    TNodeHandle FDragNode = 0;
    QPoint FDragStart;
    void ConnectReferences();
    // Opens the reference when it still belongs to References; an e-mail address with the note.
    void OpenReference(TDataStore* reference);
    // Card mode, actions and cells (FMDIChildCards.cpp).
    void ConnectCardsAndCells();
    bool CellEvent(QObject* watched, QEvent* event);
    void RunSectionAction(const char* actionsSection, const char* valuesSection);
    void RemoveActionNode();

    TOutlineView* FOutline = nullptr;
    TNoteEditor* FNotes = nullptr;
    QTabWidget* FOutlinePages = nullptr;
    QTabWidget* FNotesPages = nullptr;
    QTabWidget* FReferencePages = nullptr;
    QSplitter* FSplitter = nullptr;
    QLabel* FStatusLine = nullptr;
    QWidget* FItemNotesBar = nullptr;
    QWidget* FNavigator = nullptr;
    QCheckBox* FProtected = nullptr;
    QPushButton* FPrior = nullptr;
    QPushButton* FNext = nullptr;
    QPushButton* FUpdate = nullptr;
    QPushButton* FConfirm = nullptr;
    QPushButton* FDrop = nullptr;
    QPushButton* FAdd = nullptr;
    TCaptionPanel* FCaption = nullptr;
    TFormatPanel* FFormat = nullptr;
    TSpecialEffectsPanel* FEffects = nullptr;
    TFormulaPanel* FFormula = nullptr;
    TRulerBar* FRuler = nullptr;
    std::vector<QListWidget*> FReferenceLists;
    TReferencesPage* FReferencesPage = nullptr;
    QMenu* FItemsMenu = nullptr;
    QMenu* FPopup1 = nullptr;
    QMenu* FPopup2 = nullptr;
    QMetaObject::Connection FActivation;
    bool FActive = false;
    bool FDoubleClicked = false;
};
