/*
 * Builds and runs one document window: an outline of items beside a rich-text note editor, with
 * reference lists, a card-view navigator bar and an Items menu. The blank constructor builds the
 * widgets and wires their signals. TakeParameters then copies the creation parameters and sets
 * which controls are visible; CreateMDIChild does this for a new or prepared window, fills the
 * tree through TClassView, selects the first node and lays the window out. A selection change runs
 * tvOutlineChanging and then tvOutlineChange. The sub-window's active flag drives FormActivate and
 * FormDeactivate. LastParagraph, PreviousParagraph, NodeChanging and LoadingNote are shared by the
 * editor handlers.
 */
#include "viewwindow/FMDIChild.h"

#include "noteeditor/EditorPanels.h"
#include "cells/FCellProperties.h"
#include "main/FMain.h"
#include "Gateway.h"
#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "QZip.h"
#include "viewwindow/ReferencesPage.h"
#include "RtfDocument.h"
#include "UExceptions.h"
#include "UVersion.h"
#include "UtlStr.h"
#include "WPRichText.h"
#include "outline/ClassView.h"
#include "outline/FontSelection.h"
#include "outline/Subdoc.h"
#include "outline/UtlTV.h"
#include "outline/View.h"
#include "outline/ViewSet.h"
#include "projects/MultiDoc.h"
#include "tools/UTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFormat>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <utility>

namespace
{

using namespace FMDIChild;

// The width of the text that makes a font's glyphs ahead (TfmMDIChild::Prepare), in pixels.
constexpr int kWarmUpWidth = 480;

// Creates a push button with a UTF-8 caption and an object name, adds it to the layout, and
// returns it so callers can keep the ones they need; the parent widget owns it.
QPushButton* Button(const char* name, const char* caption, QWidget* parent, QLayout* layout)
{
    auto* button = new QPushButton(QString::fromUtf8(caption), parent);
    button->setObjectName(name);
    layout->addWidget(button);
    return button;
}

} // namespace

// Builds the card view's heading line: kHeadingIndent spaces, then one column for each heading,
// each column followed by two spaces. The value after the first '=' is split on commas, and a
// value of exactly two parts is read as title and width; for example "Col=Name,6" gives "Name  "
// and then the gap. Any other value, including a heading with no '=', gives kDefaultColumnWidth
// blanks.
std::string CardHeadingLine(const TStringLines& lineHeadings)
{
    std::string line(kHeadingIndent, ' ');
    for (const std::string& heading : lineHeadings) {
        const size_t equals = heading.find('=');
        const std::string value = equals == std::string::npos ? std::string() : heading.substr(equals + 1);
        std::vector<std::string> parts;
        size_t start = 0;
        // Empty pieces are kept, so "Name," splits into "Name" and an empty width, and "A,B,3"
        // gives three parts, which falls to the default-width blanks.
        for (size_t comma = value.find(','); comma != std::string::npos; comma = value.find(',', start)) {
            parts.push_back(value.substr(start, comma - start));
            start = comma + 1;
        }
        parts.push_back(value.substr(start));
        if (parts.size() == 2) {
            // A width that does not parse falls back to kDefaultColumnWidth, which is passed as
            // the default.
            const int width = UtlStr::StrToIntDef(UtlStr::Trim(parts[1]), kDefaultColumnWidth);
            std::string title = parts[0];
            // resize pads the title with spaces or cuts it, so "Title,2" gives "Ti". A negative
            // width is clamped to zero, which leaves only the two-space gap.
            title.resize(static_cast<size_t>(std::max(width, 0)), ' ');
            line += title;
        } else {
            line += std::string(kDefaultColumnWidth, ' ');
        }
        line += "  ";
    }
    return line;
}

// --- construction ---------------------------------------------------------------------------------

TfmMDIChild::TfmMDIChild(const TCreationParameters& parameters, QWidget* parent)
    : TfmMDIChild(TBlank{}, parent)
{
    // The widgets must exist before the parameters are taken, because FormCreate changes the
    // visibility of the navigator buttons and panels.
    TakeParameters(parameters);
}

// Builds a window with no parameters, so Prepare can make one before its project and view are
// known.
TfmMDIChild::TfmMDIChild(TBlank, QWidget* parent) : QWidget(parent)
{
    setMinimumHeight(kMinimumHeight);
    BuildLayout();
    BuildItemMenus();
    ConnectDragging();
}

// Returns a new window with no parent, which the caller owns and may later hand to CreateMDIChild
// as the prepared window. Before returning, it lays out and paints sample text in the note font
// into an image that is thrown away.
TfmMDIChild* TfmMDIChild::Prepare(const QFont& noteFont)
{
    auto* window = new TfmMDIChild(TBlank{});
    // Laid out and drawn as the editor will lay out and draw a note: the printable ASCII
    // characters.
    QString text;
    // 0x20 up to 0x7E gives the 95 printable ASCII characters.
    for (char16_t c = 0x20; c < 0x7F; ++c)
        text += QChar(c);
    QTextDocument document;
    document.setUndoRedoEnabled(false);
    document.setDefaultFont(noteFont);
    document.setPlainText(text);
    // A fixed width makes the text wrap as a paragraph would, and the image is then sized from the
    // laid-out document.
    document.setTextWidth(kWarmUpWidth);
    const QSize size = document.size().toSize();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    document.drawContents(&painter);
    return window;
}

// Assign copies the parameters into FParameters, and the window's object name comes from
// WindowName. FormCreate must run afterwards, because it reads FParameters' sections.
void TfmMDIChild::TakeParameters(const TCreationParameters& parameters)
{
    FParameters.Assign(&parameters);
    setObjectName(QString::fromStdString(FParameters.WindowName));
    FormCreate();
}

// Disconnecting first stops a state change of the sub-window during teardown from calling
// FormActivate or FormDeactivate on this object.
TfmMDIChild::~TfmMDIChild()
{
    // No update bracket here: its end refreshes the main window's menus, which must not run while
    // this window is half destroyed. The main window refreshes them when the active child changes.
    QObject::disconnect(FActivation);
    // The editor shows the rich text of its own until the end.
    if (FOutline)
        FOutline->blockSignals(true);
    // The reference boxes lose the focus as they are destroyed, after the set they would save into.
    if (FReferencesPage)
        FReferencesPage->blockSignals(true);
}

// A vertical layout holds the status line on top, a splitter with the outline tabs and the notes
// tabs, and the navigator at the bottom. The notes page stacks the caption, four hidden bars, the
// editor (stretch 1), the reference tabs and the item-notes bar.
void TfmMDIChild::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    FStatusLine = new QLabel(this);
    FStatusLine->setObjectName("sbStatusLine");
    FStatusLine->setFont(QFont("Courier New"));
    FStatusLine->hide();

    FSplitter = new QSplitter(Qt::Horizontal, this);
    FSplitter->setObjectName("Splitter1");
    FSplitter->setChildrenCollapsible(false);
    layout->addWidget(FSplitter, 1);

    FOutlinePages = new QTabWidget(FSplitter);
    FOutlinePages->setObjectName("pcOutline");
    FOutline = new TOutlineView(FOutlinePages);
    // Child nodes are indented 19 pixels from their parent.
    FOutline->setIndentation(19);
    FOutlinePages->addTab(FOutline, "Outline");

    FNotesPages = new QTabWidget(FSplitter);
    FNotesPages->setObjectName("pgctrlNotes");
    auto* notesPage = new QWidget(FNotesPages);
    notesPage->setObjectName("tsNotes");
    auto* notesLayout = new QVBoxLayout(notesPage);
    notesLayout->setContentsMargins(0, 0, 0, 0);
    notesLayout->setSpacing(1);
    FNotes = new TNoteEditor(notesPage);
    FNotes->SetPageLayout(true);
    FNotes->setObjectName("reNotes");
    FCaption = new TCaptionPanel(notesPage);
    FFormat = new TFormatPanel(FNotes, notesPage);
    FEffects = new TSpecialEffectsPanel(FNotes, notesPage);
    FFormula = new TFormulaPanel(FNotes, notesPage);
    FRuler = new TRulerBar(FNotes, notesPage);
    // The bars stay hidden until ArrangeEditorBars shows them according to its switches.
    for (QWidget* bar : std::initializer_list<QWidget*>{FFormat, FEffects, FFormula, FRuler})
        bar->hide();
    notesLayout->addWidget(FCaption);
    notesLayout->addWidget(FFormat);
    notesLayout->addWidget(FEffects);
    notesLayout->addWidget(FFormula);
    notesLayout->addWidget(FRuler);
    notesLayout->addWidget(FNotes, 1);

    FReferencePages = new QTabWidget(notesPage);
    FReferencePages->setObjectName("pgctrlReferences");
    const struct {
        const char* Page;
        const char* Caption;
    } referencePages[] = {{"tsWebSites", "Web Addresses"},
                          {"tsDirectoryListing", "Directory Listing"},
                          {"tsDocuments", "Stored Documents"},
                          {"tsEmailAddresses", "Email Addresses"}};
    // Makes one sorted, monospaced list for each row of the table. FReferenceLists holds them in
    // table order: web addresses, directories, documents, email.
    for (const auto& page : referencePages) {
        auto* list = new QListWidget(FReferencePages);
        list->setObjectName(QString(page.Page) + "List");
        list->setSortingEnabled(true);
        list->setFont(QFont("Courier New"));
        FReferencePages->addTab(list, page.Caption);
        FReferenceLists.push_back(list);
    }
    // The reference tabs are capped at 140 pixels, so they cannot take the editor's height.
    FReferencePages->setMaximumHeight(140);
    FReferencePages->hide();
    notesLayout->addWidget(FReferencePages);

    FItemNotesBar = new QWidget(notesPage);
    FItemNotesBar->setObjectName("pnlItemNotesBar");
    auto* barLayout = new QHBoxLayout(FItemNotesBar);
    barLayout->setContentsMargins(2, 2, 2, 2);
    Button("bbOpenReference", "Open", FItemNotesBar, barLayout);
    auto* doubleClick = new QCheckBox("Use Double-Click to Open Selected Reference", FItemNotesBar);
    doubleClick->setObjectName("cbDoubleClick");
    doubleClick->setChecked(true);
    // The check box is shown checked but disabled, so the user cannot change it.
    doubleClick->setEnabled(false);
    barLayout->addWidget(doubleClick);
    Button("bbSelectReference", "&Select", FItemNotesBar, barLayout);
    barLayout->addStretch();
    FItemNotesBar->hide();
    notesLayout->addWidget(FItemNotesBar);
    FNotesPages->addTab(notesPage, "Item Notes");
    FReferencesPage = new TReferencesPage(FNotesPages);
    FNotesPages->addTab(FReferencesPage, "References");

    FNavigator = new QWidget(this);
    FNavigator->setObjectName("pnlNavigator");
    auto* navigator = new QHBoxLayout(FNavigator);
    navigator->setContentsMargins(2, 2, 2, 2);
    FPrior = Button("bbPrior", "&Prior", FNavigator, navigator);
    FNext = Button("bbNext", "&Next", FNavigator, navigator);
    FAdd = Button("bbAdd", "&New", FNavigator, navigator);
    FDrop = Button("bbDrop", "&Drop", FNavigator, navigator);
    FConfirm = Button("bbConfirm", "&Confirm", FNavigator, navigator);
    FUpdate = Button("bbUpdate", "&Update", FNavigator, navigator);
    Button("bbHide", "Hide", FNavigator, navigator);
    FProtected = new QCheckBox("Item Protected as Read Only", FNavigator);
    FProtected->setObjectName("cbProtected");
    navigator->addWidget(FProtected);
    navigator->addStretch();
    FNavigator->hide();
    // The status line is inserted at index 0 after the splitter was added, which puts it above the
    // splitter; the navigator is appended below.
    layout->insertWidget(0, FStatusLine);
    layout->addWidget(FNavigator);

    // With factors 1 and 2, the note side gets twice the outline's share of any extra width or
    // height.
    FSplitter->setStretchFactor(0, 1);
    FSplitter->setStretchFactor(1, 2);

    FItemsMenu = new QMenu("&Items", this);
    FItemsMenu->setObjectName("ItemsMenu");
    QAction* closeView = FItemsMenu->addAction("Cl&ose View");
    closeView->setObjectName("miCloseView");
    // The action is added to the window as well as the menu, so F4 works without the menu being
    // shown. The WidgetWithChildrenShortcut context makes F4 close only the child window that has
    // the focus.
    closeView->setShortcut(QKeySequence(Qt::Key_F4));
    closeView->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(closeView);
    connect(closeView, &QAction::triggered, this, &TfmMDIChild::CloseView);

    // The changing signal passes its first node to tvOutlineChanging, and the changed signal
    // passes its second node to tvOutlineChange.
    connect(FOutline, &TOutlineView::SelectionChanging, this,
            [this](TNodeHandle current, TNodeHandle) { tvOutlineChanging(current); });
    connect(FOutline, &TOutlineView::SelectionChanged, this,
            [this](TNodeHandle, TNodeHandle current) { tvOutlineChange(current); });
    connect(FNotes, &TNoteEditor::Changed, this, &TfmMDIChild::reNotesChange);
    // A note being loaded must not mark its item modified, so edits made while LoadingNote is set
    // are ignored. An item that is already TextModified needs nothing more. The project's state is
    // read before the item is marked, and the main menu is revised only if the project was
    // unmodified before this edit.
    connect(FNotes, &TNoteEditor::DocumentEdited, this, [this](int, int, int) {
        // Only an edit of the document makes the item's note changed.
        if (LoadingNote)
            return;
        TSubdoc* item = CurrentItem();
        if (!item || item->TextModified)
            return;
        TViewSet* viewSet = FirstViewSet();
        const bool projectModified =
            viewSet && viewSet->ProjectManager && viewSet->ProjectManager->IsModified();
        item->SetModified(true);
        if (!projectModified && viewSet && viewSet->ProjectManager)
            viewSet->ProjectManager->ReviseMainMenu();
    });
    connect(FNotes, &TNoteEditor::ParagraphChanged, this, &TfmMDIChild::reNotesParagraphAttrChange);
    // The editor reports each new paragraph's id, which becomes LastParagraph for the
    // paragraph-change bookkeeping.
    connect(FNotes, &TNoteEditor::ParagraphCreated, this,
            [this](quintptr paragraph) { LastParagraph = paragraph; });
    connect(FNotes, &TNoteEditor::PreviousItemRequested, this, [this] { SelectNeighbour(false); });
    connect(FNotes, &TNoteEditor::NextItemRequested, this, [this] { SelectNeighbour(true); });
    // Index 0 is the Item Notes page; the editor gets the focus only if it is enabled. The
    // selected item is shown again on every tab switch.
    connect(FNotesPages, &QTabWidget::currentChanged, this, [this](int) {
        if (FNotesPages->currentIndex() == 0 && FNotes->isEnabled())
            FNotes->setFocus();
        TClassView::ShowSelectedItem(*this);
    });
    // The filter on the outline handles cell events and Shift+Up/Down scrolling of the note
    // (eventFilter).
    FOutline->installEventFilter(this);
    ConnectReferences();
    ConnectCardsAndCells();
}

// Hides two effect toolbars. The Update, Confirm and Drop buttons appear only when their parameter
// sections have lines, and New only in a base-view window. The notes tab bar appears only in a
// private build. The formula edit stays hidden unless the startup record says it was shown. An
// exception is reported rather than thrown, so creating the window goes on.
void TfmMDIChild::FormCreate()
{
    try {
        if (QToolBar* bar = FEffects->Bar("wpSfx_06"))
            bar->hide();
        if (QToolBar* bar = FEffects->Bar("wpSfx_04"))
            bar->hide();
        auto sectionHasLines = [this](const char* name) { return FParameters.SectionCount(name) > 0; };
        // Update is shown when either the values section or the actions section has lines.
        FUpdate->setVisible(sectionHasLines("Update Values") || sectionHasLines("Update Actions"));
        FConfirm->setVisible(sectionHasLines("Confirmation Values"));
        FDrop->setVisible(sectionHasLines("Drop Actions"));
        FAdd->setVisible(IsBaseView());
        TMultiDoc* docs = TheMultiDoc();
        const bool privateBuild =
            docs && docs->VersionInformation && docs->VersionInformation->IsPrivateBuild;
        FNotesPages->tabBar()->setVisible(privateBuild);
        if (!docs || !docs->StartupRecord.FormulaEditShown)
            FFormula->HideFormulaEdit();
    } catch (const std::exception& e) {
        Report("FormCreate", e.what());
    }
}

// With no document manager or exception set, the message is dropped.
void TfmMDIChild::Report(const std::string& routine, const std::string& message)
{
    if (TMultiDoc* docs = TheMultiDoc(); docs && docs->ExceptionSet)
        docs->ExceptionSet->Add(kUnit, routine, message, ecSystem);
}

// The parent is the sub-window only after the window is added to an MDI area; otherwise
// qobject_cast gives null.
QMdiSubWindow* TfmMDIChild::SubWindow() const
{
    return qobject_cast<QMdiSubWindow*>(parentWidget());
}

// Connects to the sub-window's state changes once, since FActivation is set after the first
// connection. FormActivate runs when the active flag goes from off to on, and FormDeactivate when
// it goes from on to off. If there is no sub-window yet, nothing is connected and the next show
// tries again.
void TfmMDIChild::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QMdiSubWindow* window = SubWindow(); window && !FActivation) {
        window->setMinimumHeight(kMinimumHeight);
        FActivation = connect(window, &QMdiSubWindow::windowStateChanged, this,
                              [this](Qt::WindowStates before, Qt::WindowStates now) {
                                  const bool active = now.testFlag(Qt::WindowActive);
                                  if (active && !before.testFlag(Qt::WindowActive))
                                      FormActivate();
                                  else if (!active && before.testFlag(Qt::WindowActive))
                                      FormDeactivate();
                              });
        // A window activated while it was being shown missed the signal.
        if (window->windowState().testFlag(Qt::WindowActive))
            FormActivate();
    }
}

// --- the model's queries --------------------------------------------------------------------------

TOutline& TfmMDIChild::Outline()
{
    return *FOutline;
}

TWPRichText& TfmMDIChild::Editor()
{
    return FNotes->RichText();
}

// The focus widget is classed in this order: the outline, then the editor or any widget inside it,
// then the formula panel's boxes or anything inside the panel. No focus, or focus anywhere else,
// gives Other.
TActiveControl TfmMDIChild::ActiveControl() const
{
    const QWidget* focus = QApplication::focusWidget();
    if (focus == FOutline)
        return TActiveControl::Outline;
    if (focus == FNotes || (focus && FNotes->isAncestorOf(focus)))
        return TActiveControl::NoteEditor;
    if (focus &&
        (focus == FFormula->NameEdit() || focus == FFormula->FormulaEdit() || FFormula->isAncestorOf(focus)))
        return TActiveControl::EditBox;
    return TActiveControl::Other;
}

// The edit box of the cell boxes that has the focus, if any.
static QLineEdit* FocusedEditBox(TFormulaPanel* panel)
{
    // Only an editable combo box has a line edit. The box whose line edit has the focus is
    // returned; otherwise the result is null.
    for (QComboBox* box :
         {static_cast<QComboBox*>(panel->NameEdit()), static_cast<QComboBox*>(panel->FormulaEdit())})
        if (box->lineEdit() && box->lineEdit()->hasFocus())
            return box->lineEdit();
    return nullptr;
}

// Cut, copy and paste go to the editor when it has the focus, otherwise to the formula box being
// typed in; with neither, nothing happens.
void TfmMDIChild::CutToClipboard()
{
    if (ActiveControl() == TActiveControl::NoteEditor)
        FNotes->cut();
    else if (QLineEdit* edit = FocusedEditBox(FFormula))
        edit->cut();
}

void TfmMDIChild::CopyToClipboard()
{
    if (ActiveControl() == TActiveControl::NoteEditor)
        FNotes->copy();
    else if (QLineEdit* edit = FocusedEditBox(FFormula))
        edit->copy();
}

void TfmMDIChild::PasteFromClipboard()
{
    if (ActiveControl() == TActiveControl::NoteEditor)
        FNotes->paste();
    else if (QLineEdit* edit = FocusedEditBox(FFormula))
        edit->paste();
}

// The creation key joins the two keys; for example "P" and "7" give "P7". An empty key, or no
// document manager, gives null without a lookup.
TView* TfmMDIChild::GetBaseView()
{
    TMultiDoc* docs = TheMultiDoc();
    const std::string key = FParameters.ProjHdrSK1 + FParameters.ViewHdrSK3;
    return docs && !key.empty() ? docs->FindViewByCreationKey(key) : nullptr;
}

// This tests only the flag and the two keys; whether the view can be found is for GetBaseView.
bool TfmMDIChild::IsBaseView()
{
    return FParameters.BaseView && !FParameters.ProjHdrSK1.empty() && !FParameters.ViewHdrSK3.empty();
}

bool TfmMDIChild::IsIsolatedView()
{
    TView* view = GetBaseView();
    return view && view->IsIsolated();
}

// A base-view window yields at most its one view. Any other window walks every outline node and
// collects each item's view once, in the order first met.
void TfmMDIChild::ViewsOfWindow(std::vector<TView*>& views)
{
    views.clear();
    if (IsBaseView()) {
        if (TView* view = GetBaseView())
            views.push_back(view);
        return;
    }
    TNodeList nodes;
    UtlTV::CollectNodes(*FOutline, nodes);
    for (TNodeHandle node : nodes)
        if (TSubdoc* item = UtlTV::ItemOf(*FOutline, node); item && item->View)
            if (std::find(views.begin(), views.end(), item->View) == views.end())
                views.push_back(item->View);
}

// A base-view window whose view cannot be found counts as not open. Any collected view counts as
// closed when there is no document manager. An empty list gives true.
bool TfmMDIChild::AllViewsOpen()
{
    TMultiDoc* docs = TheMultiDoc();
    if (IsBaseView() && !GetBaseView())
        return false;
    std::vector<TView*> views;
    ViewsOfWindow(views);
    for (TView* view : views)
        if (!docs || !docs->IsViewOpen(view))
            return false;
    return true;
}

// The first view in ViewsOfWindow's order is returned only if it is open. An invalid object is
// reported but still returned.
TView* TfmMDIChild::GetFirstView()
{
    std::vector<TView*> views;
    ViewsOfWindow(views);
    TMultiDoc* docs = TheMultiDoc();
    if (views.empty() || !docs || !docs->IsViewOpen(views.front()))
        return nullptr;
    if (!TBaseObj::IsValid(views.front()))
        Report("GetFirstView", kIllegalView);
    return views.front();
}

TViewSet* TfmMDIChild::FirstViewSet()
{
    TView* view = GetFirstView();
    return view ? view->ViewSet : nullptr;
}

// No selected node gives null; otherwise the node's data is turned back into its item.
TSubdoc* TfmMDIChild::CurrentItem()
{
    const TNodeHandle node = FOutline->Selected();
    return node ? TSubdoc::FromHandle(FOutline->Data(node)) : nullptr;
}

// The project is marked modified, and the main menu revised, only when it was unmodified before.
// The view is marked, and the editor signals a change.
void TfmMDIChild::MarkViewModified(TView* view)
{
    TViewSet* viewSet = FirstViewSet();
    if (viewSet && viewSet->ProjectManager && !viewSet->ProjectManager->IsModified()) {
        viewSet->ProjectManager->SetModified(true);
        viewSet->ProjectManager->ReviseMainMenu();
    }
    if (view)
        view->SetModified(true);
    FNotes->SignalChange();
}

// --- the model's display ---------------------------------------------------------------------------

void TfmMDIChild::RefreshSubdocs()
{
    // The display work for this window is done by TClassView; these three methods only pass the
    // window on.
    TClassView::RefreshSubdocs(*this);
}

void TfmMDIChild::ShowSelectedItem()
{
    TClassView::ShowSelectedItem(*this);
}

void TfmMDIChild::RebuildViewWindow()
{
    TClassView::RebuildViewWindow(*this);
}

void TfmMDIChild::SetWindowCaption(const std::string& caption)
{
    const QString title = QString::fromStdString(caption);
    // The MDI area shows the sub-window's title, so both titles are set.
    setWindowTitle(title);
    if (QMdiSubWindow* window = SubWindow())
        window->setWindowTitle(title);
}

void TfmMDIChild::SetItemCaption(const std::string& caption)
{
    FCaption->SetCaption(QString::fromStdString(caption));
}

// With no source, an empty note is loaded; the callback is passed on in either case.
void TfmMDIChild::LoadNote(std::unique_ptr<RtfDocument::TSource> note, std::function<void(bool shown)> then)
{
    if (note)
        FNotes->LoadNote(std::move(note), std::move(then));
    else
        FNotes->LoadNote(std::string(), std::move(then));
}

void TfmMDIChild::SetEditorState(bool enabled, bool readOnly)
{
    FNotes->setEnabled(enabled);
    FNotes->SetReadOnly(readOnly);
}

// Switches 0, 1, 3 and 5 control the format, effects, formula and ruler bars. An isolated view
// hides all four, and the caption is always shown.
void TfmMDIChild::ArrangeEditorBars(const std::array<bool, 6>& switches, bool isolated)
{
    FCaption->show();
    FFormat->setVisible(!isolated && switches[0]);
    FEffects->setVisible(!isolated && switches[1]);
    FFormula->setVisible(!isolated && switches[3]);
    FRuler->setVisible(!isolated && switches[5]);
}

// A minimized window is restored first, then made the active sub-window and raised.
void TfmMDIChild::ShowInFront()
{
    if (QMdiSubWindow* window = SubWindow()) {
        if (window->isMinimized())
            window->showNormal();
        if (window->mdiArea())
            window->mdiArea()->setActiveSubWindow(window);
        window->raise();
    }
}

// --- the outline's selection ---------------------------------------------------------------------

void TfmMDIChild::tvOutlineChanging(TNodeHandle current)
{
    try {
        NodeChanging = true;
        TClassView::RefreshSubdocs(*this);
        LastSelectedNode = current && FOutline->Contains(current) ? current : 0;
        if (current && !LastSelectedNode)
            Report("tvOutlineChanging", kLastNodeLost);
        if (LastSelectedNode && FOutline->Data(LastSelectedNode))
            TClassView::RefreshItemDisplay(*this, LastSelectedNode);
        FFormula->NameEdit()->setEditText(QString());
        FFormula->FormulaEdit()->setEditText(QString());
    } catch (const std::exception& e) {
        Report("tvOutlineChanging", e.what());
    }
}

// Repeats a selection that tvOutlineChange put off while the main window was hidden.
void TfmMDIChild::ShowPendingSelection()
{
    if (FSelectionPending)
        tvOutlineChange(FOutline->Selected());
}

// Uses the last top-level TfmMain found, if any. While that main window is hidden, the change is
// put off with a beep and FSelectionPending. Otherwise the marker records how far the work got, so
// a reported exception names the step. Window updates are unlocked after the catch, so the unlock
// runs even after a failure.
void TfmMDIChild::tvOutlineChange(TNodeHandle node)
{
    QWidget* main = window() ? window() : nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TfmMain*>(top))
            main = top;
    if (main && !main->isVisible()) {
        QApplication::beep();
        FSelectionPending = true;
        return;
    }
    FSelectionPending = false;
    std::string marker = "A";
    TWin::LockWindowUpdates();
    try {
        marker = "B";
        // The update bracket ends inside the try, before the window updates are unlocked.
        TUpdateBracket updates;
        marker = "C";
        FNotes->ScrollToTop();
        marker = "D";
        LastParagraph = 0;
        TSubdoc* item = node ? TSubdoc::FromHandle(FOutline->Data(node)) : nullptr;
        if (item) {
            marker = "E.1";
            // The item's key is kept in FLastItemKey.
            FLastItemKey = item->NoteHdrSK3;
            LastSelectedNode = node;
            marker = "F.1";
            TClassView::ShowSelectedItem(*this);
        } else {
            // No item is selected (its node left the outline, or holds none): the editor keeps no
            // note that typing could change while no item takes it.
            marker = "F.2";
            TClassView::ShowSelectedItem(*this);
        }
        if (node) {
            marker = "G.1";
            EnableAddItem(node);
        }
        if (node && item) {
            marker = "G.3.2";
            if (TViewSet* viewSet = item->ViewSet())
                viewSet->UnmarkItemRemoved(item);
        }
        marker = "I";
        // false only refreshes the buttons, the read-only state and the caption; the card and tree
        // layout stay as they are.
        LayoutViewWindow(false);
    } catch (const std::exception& e) {
        Report("tvOutlineChange " + marker, e.what());
    }
    TWin::UnlockWindowUpdates();
}

// Called when the editor asks for the previous or next item. The caret goes to the start of the
// new note, and the focus returns to the editor so keyboard paging can go on.
void TfmMDIChild::SelectNeighbour(bool next)
{
    if (next)
        UtlTV::SelectNext(*FOutline);
    else
        UtlTV::SelectPrevious(*FOutline);
    FNotes->RichText().CaretToStart();
    FNotes->SyncCaret();
    FNotes->setFocus();
}

// --- the note's bookkeeping --------------------------------------------------------------------------

void TfmMDIChild::reNotesChange()
{
    if (!CurrentItem())
        return;
    if (!FirstViewSet()) {
        Report("reNotesChange", kNoViewSet);
        return;
    }
    // An edit of the document marks the item modified (DocumentEdited); here the paragraph is
    // only recorded, so that caret keys never count as a change.
    if (LastParagraph && !TBaseObj::IsValid(CurrentItem()))
        Report("reNotesChange", kIllegalItem);
    FNotes->SetModified(false);
    LastParagraph = FNotes->CurrentParagraphId();
}

// InParagraphEvent stops a nested call. LastParagraph and PreviousParagraph shift like a pair:
// after a reset to 0, paragraph p sets both to p, and p equals LastParagraph, so nothing is
// refreshed. A following q gives Last = p and Previous = q, and since q differs, the cell
// properties are refreshed. A second q in a row gives Last = q again, so it is skipped.
void TfmMDIChild::reNotesParagraphAttrChange(quintptr paragraph)
{
    if (InParagraphEvent)
        return;
    InParagraphEvent = true;
    try {
        if (LastParagraph) {
            LastParagraph = PreviousParagraph;
            PreviousParagraph = paragraph;
        } else {
            LastParagraph = PreviousParagraph = paragraph;
        }
        if (NodeChanging || paragraph == LastParagraph) {
            NodeChanging = false;
        } else if (TSubdoc* item = CurrentItem()) {
            RefreshCellProperties(this, *FNotes, item);
        }
        // The boxes follow the caret on every paragraph event, also the first after a note was
        // shown or the window activated: what is typed into them goes to the cell at the caret.
        TWPRichText& text = FNotes->RichText();
        const int current = text.CurrentParagraph();
        for (auto [box, value] : {std::pair{FFormula->NameEdit(), text.CellName(current)},
                                  std::pair{FFormula->FormulaEdit(), text.CellCommand(current)}})
            if (box->currentText() != value)
                box->setEditText(value);
    } catch (const std::exception& e) {
        Report("reNotesParagraphAttrChange", e.what());
    }
    // The flag is cleared outside the try, so an exception cannot leave later events blocked.
    InParagraphEvent = false;
}

// --- activation, layout, closing ---------------------------------------------------------------------

void TfmMDIChild::FormActivate()
{
    if (FActive)
        return;
    FActive = true;
    std::string marker = "Line 01";
    TMultiDoc* docs = TheMultiDoc();
    try {
        TUpdateBracket updates;
        LastParagraph = 0;
        marker = "Line 02";
        bool rebuild = !AllViewsOpen();
        // A composed list is not the base view's items: it is never rebuilt from them.
        if (TView* base = GetBaseView();
            base && FParameters.BaseView && !FParameters.ComposedList && !rebuild) {
            std::vector<TSubdoc*> items;
            base->CollectItems(items);
            std::vector<TObjHandle> handles;
            for (TSubdoc* item : items)
                handles.push_back(item->Handle());
            // The model lists its nodes' data itself: a walk through the outline port would look
            // every node up by its handle several times.
            std::vector<TObjHandle> shown;
            FOutline->Model().DataInTreeOrder(shown);
            // Vectors compare element by element, so the same items in a different order also
            // cause a rebuild.
            rebuild = shown != handles;
        }
        marker = rebuild ? "Line 03.01" : "Line 03.02";
        if (rebuild)
            TClassView::RebuildViewWindow(*this);
        else if (TSubdoc* item = CurrentItem(); item && item->TextModified)
            TClassView::ShowSelectedItem(*this);
        marker = "Line 04";
        if (docs) {
            docs->SelectViewSet(FirstViewSet());
            docs->CurrentView = GetFirstView();
        }
        marker = "Line 05";
        if (auto* main = qobject_cast<TfmMain*>(window()); main && docs && docs->CurrentDocument)
            main->RebuildReportsMenu();
        if (TViewSet* current = docs ? docs->CurrentViewSet() : nullptr) {
            // The Tools menu offers the tools of this window's project.
            if (docs->ToolSet) {
                docs->ToolSet->LoadFromProject(*current);
                docs->ToolSet->BuildMenu();
            }
            // Font buttons 0 to 2 show the current view set's fonts and name them in their
            // tooltips.
            for (int i = 0; i < 3; ++i)
                if (QToolButton* button = FEffects->FontButton(i)) {
                    FEffects->SetButtonFont(i, current->Font(i));
                    button->setToolTip(QString::fromStdString(TFontSelection::FontText(current->Font(i))));
                }
        }
    } catch (const std::exception& e) {
        Report("FormActivate: " + marker, e.what());
    }
}

void TfmMDIChild::FormDeactivate()
{
    // The active flag is cleared first, so the next activation runs in full even if the refresh
    // fails.
    FActive = false;
    try {
        TClassView::RefreshSubdocs(*this);
        LastParagraph = 0;
    } catch (const std::exception& e) {
        Report("FormDeactivate", e.what());
    }
}

// The main window's card and isolate actions are synced to this window. With relayout, card view
// stacks the panes vertically, shows the navigator, shows the heading line only if there are
// headings, hides both tab bars and uses a monospaced outline; tree view reverses all of this. In
// card view, Prior is disabled on the first node and Next when no node follows.
void TfmMDIChild::LayoutViewWindow(bool relayout)
{
    if (auto* main = qobject_cast<TfmMain*>(window())) {
        if (QAction* card = main->Action("sbCardView"))
            card->setChecked(FCardView);
        if (QAction* isolate = main->Action("sbIsolate"))
            isolate->setChecked(IsIsolatedView());
    }
    if (relayout) {
        TView* base = GetBaseView();
        TStringLines headings;
        if (base)
            base->Parameters.GetSection(UProblemDomain::kLineHeadings, headings);
        TWin::LockWindowUpdates();
        if (FCardView) {
            FNotesPages->setCurrentIndex(0);
            FStatusLine->setText(QString::fromStdString(CardHeadingLine(headings)));
            // The heading line is hidden when the base view has no headings or cannot be found.
            FStatusLine->setVisible(!headings.empty());
            FNotesPages->tabBar()->hide();
            FOutlinePages->tabBar()->hide();
            FSplitter->setOrientation(Qt::Vertical);
            FNavigator->show();
            FOutlinePages->setFont(QFont("Courier New"));
        } else {
            FStatusLine->hide();
            FNotesPages->tabBar()->show();
            FOutlinePages->tabBar()->show();
            FSplitter->setOrientation(Qt::Horizontal);
            FNavigator->hide();
            FOutlinePages->setFont(font());
            FNotesPages->setCurrentIndex(0);
        }
        TWin::UnlockWindowUpdates();
        if (auto* main = qobject_cast<TfmMain*>(window()))
            main->ReorientTreeView();
    }
    const TNodeHandle selected = FOutline->Selected();
    if (FCardView) {
        FItemNotesBar->hide();
        FPrior->setEnabled(selected && selected != UtlTV::FirstNode(*FOutline));
        FNext->setEnabled(selected && UtlTV::NextNode(*FOutline, selected));
    }
    if (TSubdoc* item = CurrentItem()) {
        FNotes->SetReadOnly(item->ReadOnly);
        ShowItemCaption();
        FProtected->setEnabled(true);
        // The Protected check box mirrors the item's read-only flag and is disabled when no item
        // is selected.
        FProtected->setChecked(item->ReadOnly);
    } else {
        FProtected->setEnabled(false);
    }
}

void TfmMDIChild::ShowItemCaption()
{
    // Card view shows the item's path caption; tree view shows its tree text.
    if (TSubdoc* item = CurrentItem())
        FCaption->SetCaption(QString::fromStdString(FCardView ? item->PathCaption() : item->TreeText));
}

void TfmMDIChild::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Along with the minimum height, a smaller size is pushed back up to kMinimumHeight.
    if (height() < kMinimumHeight)
        resize(width(), kMinimumHeight);
}

bool TfmMDIChild::eventFilter(QObject* watched, QEvent* event)
{
    // Cell events come first and are consumed if CellEvent handles them.
    if (CellEvent(watched, event))
        return true;
    if (watched == FOutline && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Shift alone matches, so Ctrl+Shift+Up is not caught. The note scrolls by 7 up or
        // down, and the key is consumed so the outline's selection does not move.
        if (key->modifiers() == Qt::ShiftModifier &&
            (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
            FNotes->ScrollBy(key->key() == Qt::Key_Up ? -7 : 7);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Clears the project's tools from the menu and refreshes the items. The selection is cleared
// between SuspendSelectionEvents and ResumeSelectionEvents. No view set stays selected, and the
// current view is dropped only if it is no longer open. The close is always accepted; a failed
// step is reported and the close goes on.
void TfmMDIChild::closeEvent(QCloseEvent* event)
{
    // The tools of the window's project leave the menu with it.
    try {
        if (TMultiDoc* docs = TheMultiDoc(); docs && docs->ToolSet)
            docs->ToolSet->ClearMenu();
    } catch (const std::exception& e) {
        Report("FormCloseQuery", e.what());
    }
    TUpdateBracket updates;
    try {
        TClassView::RefreshSubdocs(*this);
    } catch (const std::exception& e) {
        Report("FormClose", e.what());
    }
    FOutline->SuspendSelectionEvents();
    FOutline->Select(0);
    FOutline->ResumeSelectionEvents();
    LastParagraph = 0;
    // The manual's project stays the manual when its window closes, so that Contents opens its
    // window again instead of loading a second copy.
    if (TMultiDoc* docs = TheMultiDoc()) {
        docs->SelectViewSet(nullptr);
        if (docs->CurrentView && !docs->IsViewOpen(docs->CurrentView))
            docs->CurrentView = nullptr;
    }
    event->accept();
}

// A depth-first walk from the root's children pushes them in reverse, so they are popped in tree
// order. A node whose item belongs to the view set is collected and its sub-tree is not walked.
// The Contains check skips a collected node that is no longer in the outline when its turn comes.
void TfmMDIChild::RemoveNodesOfProject(const TViewSet* viewSet)
{
    if (!viewSet)
        return;
    // A node of the project goes with its sub-tree: its children's items are its item's.
    TNodeList gone;
    std::vector<TNodeHandle> stack;
    for (int i = FOutline->ChildCount(0) - 1; i >= 0; --i)
        stack.push_back(FOutline->Child(0, i));
    while (!stack.empty()) {
        const TNodeHandle node = stack.back();
        stack.pop_back();
        if (const TSubdoc* item = UtlTV::ItemOf(*FOutline, node); item && item->ViewSet() == viewSet) {
            gone.push_back(node);
            continue;
        }
        for (int i = FOutline->ChildCount(node) - 1; i >= 0; --i)
            stack.push_back(FOutline->Child(node, i));
    }
    if (gone.empty())
        return;
    // The selection leaving a node commits its note into the item, which still exists here.
    FOutline->BeginUpdate();
    for (const TNodeHandle node : gone)
        if (FOutline->Contains(node))
            FOutline->Delete(node);
    FOutline->EndUpdate();
}

// A window in an MDI area closes its sub-window; otherwise it closes itself.
void TfmMDIChild::CloseView()
{
    TUpdateBracket updates;
    if (QMdiSubWindow* window = SubWindow())
        window->close();
    else
        close();
}

// The unique_ptr owns the prepared or new window until the end, so an exception while it is being
// filled deletes it. The caller receives the window with no parent. Parameters are taken before
// the tree is filled, because FillTree reads FParameters. The first node is selected, both tab
// pages are set to index 0, and the full relayout runs only for card view.
TfmMDIChild* TfmMDIChild::CreateMDIChild(const std::vector<TSubdoc*>& items,
                                         const TCreationParameters& parameters, TfmMDIChild* prepared)
{
    std::unique_ptr<TfmMDIChild> owned(prepared);
    if (owned)
        owned->TakeParameters(parameters);
    else
        owned.reset(new TfmMDIChild(parameters));
    TfmMDIChild* window = owned.get();
    window->FCardView = parameters.CardView;
    TClassView::FillTree(window->FParameters, items, *window->FOutline, parameters.WithChildren,
                         window->FCardView);
    window->setWindowTitle(QString::fromStdString(parameters.Caption));
    window->FOutline->Select(UtlTV::FirstNode(*window->FOutline));
    window->FOutlinePages->setCurrentIndex(0);
    window->FNotesPages->setCurrentIndex(0);
    window->LayoutViewWindow(window->FCardView);
    return owned.release();
}
