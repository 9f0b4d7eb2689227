/*
 * Shows the references held by a TReferencesDatabase in a modal dialog and passes the user's
 * actions back to that database. The listing, filtered by tab (kind), project and search text, is
 * read live through TListingModel. Every control signal runs through Guarded. Most handlers call
 * the database and then Refill, which selects the source, applies the key, repaints and chooses
 * the reference to show. FShown keeps the handle of the reference shown in the four text boxes.
 * ApplyChanges writes those boxes back on OK, on a tab change and when a box loses focus.
 * ShowReferencesDatabase stores the database only when the dialog is accepted and something
 * changed.
 */
#include "references/FDataStore.h"

#include "widgets/DialogRunner.h"
#include "viewwindow/ListingView.h"

#include "Gateway.h"
#include "UExceptions.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QVBoxLayout>

#include <type_traits>

namespace
{

// Tab index i is turned into a kind by TReferencesDatabase::KindOfTab, and back by TabOfKind, so
// this order fixes which kind each caption stands for; the ampersands mark keyboard mnemonics.
constexpr const char* kTabCaptions[] = {"&Internet", "&Network", "&Stored", "E&mail"};
// Shown as the text of a checked, disabled check box, so it reads as a fixed hint rather than an
// option.
constexpr const char* kHint = "Select Items by Checking Check-Boxes";

} // namespace

// The listed lines as a check list: a line's text and check mark are read from its reference each
// time they are drawn, so a refresh only repaints. Reset whenever the filter's results change, so a
// kind of a hundred thousand references is listed without a widget per line.
class TfmLocations::TListingModel : public QAbstractListModel
{
public:
    // The model never changes the database itself: a tick is handed to the checked callback with
    // the row and the new state.
    TListingModel(TReferencesDatabase& database, std::function<void(int row, bool checked)> checked,
                  QObject* parent)
        : QAbstractListModel(parent), FDatabase(database), FChecked(std::move(checked))
    {
    }

    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat list: only the invisible root has rows, and it has exactly as many as the
        // database has lines.
        return parent.isValid() ? 0 : FDatabase.LineCount();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // The view may ask for a row that no longer exists between a database change and Reset, so
        // rows past LineCount give no data.
        if (!index.isValid() || index.row() >= FDatabase.LineCount())
            return {};
        if (role == Qt::DisplayRole)
            return QString::fromStdString(FDatabase.LineText(index.row()));
        if (role == Qt::CheckStateRole) {
            const TDataStore* reference = FDatabase.LineReference(index.row());
            // The mark comes from the reference's Linked flag, not from stored model state; a line
            // without a reference shows unchecked.
            return static_cast<int>(reference && reference->Linked ? Qt::Checked : Qt::Unchecked);
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::NoItemFlags;
    }
    // After the callback runs, the row is repainted from the reference, so the mark shows whatever
    // Linked holds once the callback returns.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= FDatabase.LineCount())
            return false;
        FChecked(index.row(), value.toInt() == Qt::Checked);
        emit dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }
    // Nothing sits between begin and end because the rows live in the database; the view drops its
    // rows and current index and asks for rowCount again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // Repaints every row but keeps the current index. The check matters because with zero rows
    // index(rowCount() - 1) would be index(-1).
    void Refresh()
    {
        if (rowCount() > 0)
            emit dataChanged(index(0), index(rowCount() - 1));
    }

private:
    TReferencesDatabase& FDatabase;
    std::function<void(int row, bool checked)> FChecked;
};

// BuildLayout must run first because it creates FProjects and FTabs. The signals are connected
// only at the end, so setting the first project and the starting tab runs none of the handlers.
TfmLocations::TfmLocations(TMultiDoc& docs, int kind, TSubdoc* item, QWidget* parent)
    : QDialog(parent), FDatabase(std::make_unique<TReferencesDatabase>(docs, item, kind))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    BuildLayout();
    for (const TReferencesDatabase::TProjectEntry& entry : FDatabase->Projects())
        FProjects->addItem(QString::fromStdString(entry.Title),
                           QVariant::fromValue<qulonglong>(entry.Project ? entry.Project->Handle() : 0));
    FProjects->setCurrentIndex(0);
    FTabs->setCurrentIndex(TReferencesDatabase::TabOfKind(kind));
    ListLines();
    RefreshLines();
    ShowSelectedReference();

    // Every slot goes through Guarded, so an exception from a handler ends in a message and not in
    // Qt's event loop.
    connect(FSearch, &QLineEdit::textChanged, this, [this] { Guarded([this] { edSearchChange(); }); });
    connect(FProjects, &QComboBox::currentIndexChanged, this,
            [this] { Guarded([this] { cbProjectsChange(); }); });
    connect(FTabs, &QTabBar::currentChanged, this, [this] { Guarded([this] { tcTabsChange(); }); });
    // Moving the current line shows its reference directly, without SelectReference, so
    // LastChanged is left alone here.
    connect(FListing->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Guarded([this] { ShowReference(SelectedReference()); }); });
    connect(FListing, &QListView::doubleClicked, this, [this] { Guarded([this] { bbOpenClick(); }); });
    // Pairs each button with its member handler so that one loop connects them all; FExport is not
    // in the table and stays unconnected.
    const struct {
        QPushButton* Button;
        void (TfmLocations::*Handler)();
    } buttons[] = {{FAdd, &TfmLocations::bbAddClick},     {FDelete, &TfmLocations::bbDeleteClick},
                   {FEdit, &TfmLocations::bbEditClick},   {FCopy, &TfmLocations::bbCopyClick},
                   {FPaste, &TfmLocations::bbPasteClick}, {FClear, &TfmLocations::bbClearClick},
                   {FOpen, &TfmLocations::bbOpenClick},   {FClose, &TfmLocations::bbCloseClick}};
    for (const auto& button : buttons)
        connect(button.Button, &QPushButton::clicked, this,
                [this, handler = button.Handler] { Guarded([this, handler] { (this->*handler)(); }); });
    // Cancel rejects without ApplyChanges, and ShowReferencesDatabase stores only on Accepted, so
    // edits in the boxes are dropped.
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    FSearch->setFocus();
}

TfmLocations::~TfmLocations()
{
    // The controls go after the model: nothing they signal while they are destroyed reaches it.
    for (QObject* child : findChildren<QObject*>()) {
        // Without this, a FocusOut raised while the child widgets are torn down would reach
        // eventFilter and run edDescriptorExit against a destroyed FDatabase.
        child->removeEventFilter(this);
        disconnect(child, nullptr, this, nullptr);
    }
}

void TfmLocations::BuildLayout()
{
    const TSearchRow keyRow = BuildSearchRow(this, "in Project");
    FSearch = keyRow.Search;
    FProjects = keyRow.Scope;
    FProjects->setMinimumContentsLength(16);
    // Room between the search box and the project's label.
    keyRow.Layout->insertSpacing(2, fontMetrics().averageCharWidth() * 2);

    // The tab control: the tabs over the listing and its buttons.
    FTabs = new QTabBar(this);
    FTabs->setObjectName("tcTabs");
    // The framed page below gives the tabs their edge, so the bar draws no base line of its own.
    FTabs->setDrawBase(false);
    for (const char* caption : kTabCaptions)
        FTabs->addTab(caption);
    auto* tabPage = new QFrame(this);
    tabPage->setObjectName("tsListing");
    tabPage->setFrameShape(QFrame::StyledPanel);
    FListing = new TListingView(tabPage);
    FListing->setObjectName("cbListing");
    // A fixed-pitch font, whose average width also sizes the window at the end of BuildLayout.
    FListing->setFont(QFont("Courier New"));
    FListing->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // FDatabase already exists here because it is built in the member initialiser. The callback
    // copies row and checked into a Guarded call.
    FListingModel = new TListingModel(
        *FDatabase,
        [this](int row, bool checked) { Guarded([=, this] { cbListingClickCheck(row, checked); }); },
        FListing);
    FListing->setModel(FListingModel);
    auto* buttonColumn = new QVBoxLayout;
    auto button = [tabPage, buttonColumn](const char* name, const char* caption) {
        auto* made = new QPushButton(caption, tabPage);
        made->setObjectName(name);
        // Without auto-default, Enter inside the dialog never presses these buttons; FClose is the
        // default button instead.
        made->setAutoDefault(false);
        buttonColumn->addWidget(made);
        return made;
    };
    FAdd = button("bbAdd", "&Add");
    FDelete = button("bbDelete", "&Delete");
    FEdit = button("bbEdit", "&Edit");
    FCopy = button("bbCopy", "&Copy");
    FPaste = button("bbPaste", "&Paste");
    FClear = button("bbClear", "C&lear");
    FExport = button("bbExport", "&Export");
    // Export stays disabled; UpdateButtons only changes whether it is visible.
    FExport->setEnabled(false);
    FExport->setVisible(false);
    buttonColumn->addStretch(1);
    auto* pageLayout = new QHBoxLayout(tabPage);
    pageLayout->addWidget(FListing, 1);
    pageLayout->addLayout(buttonColumn);
    auto* tabs = new QVBoxLayout;
    tabs->setSpacing(0);
    tabs->addWidget(FTabs);
    tabs->addWidget(tabPage, 1);

    auto* characteristics = new QGroupBox("Characteristics", this);
    characteristics->setObjectName("gbCharacteristics");
    FDescriptor = new QLineEdit(characteristics);
    FDescriptor->setObjectName("edDescriptor");
    FKeyWords = new QLineEdit(characteristics);
    FKeyWords->setObjectName("edKeyWords");
    auto* descriptorLabel = new QLabel("Descriptor", characteristics);
    descriptorLabel->setBuddy(FDescriptor);
    auto* keyWordsLabel = new QLabel("Key Words", characteristics);
    keyWordsLabel->setBuddy(FKeyWords);
    auto* grid = new QGridLayout(characteristics);
    grid->addWidget(descriptorLabel, 0, 0);
    grid->addWidget(FDescriptor, 0, 1);
    grid->addWidget(keyWordsLabel, 1, 0);
    grid->addWidget(FKeyWords, 1, 1);

    // The box is returned through the reference parameter, which fills FNotes1 and FNotes2.
    auto notesBox = [this](const char* name, const char* title, QPlainTextEdit*& box) {
        auto* group = new QGroupBox(title, this);
        box = new QPlainTextEdit(group);
        box->setObjectName(name);
        // Tab moves the focus on instead of typing a tab character into the notes.
        box->setTabChangesFocus(true);
        (new QVBoxLayout(group))->addWidget(box);
        return group;
    };
    auto* notes = new QHBoxLayout;
    notes->addWidget(notesBox("reNotes1", "Special Notes", FNotes1));
    notes->addWidget(notesBox("reNotes2", "Other Information", FNotes2));
    // The filter routes FocusOut on these four boxes, and Enter in the descriptor, to eventFilter.
    for (QWidget* box : std::initializer_list<QWidget*>{FDescriptor, FKeyWords, FNotes1, FNotes2})
        box->installEventFilter(this);

    FHint = new QCheckBox(kHint, this);
    FHint->setObjectName("cbHint");
    FHint->setChecked(true);
    FHint->setEnabled(false);
    FOpen = new QPushButton("&Open", this);
    FOpen->setObjectName("bbOpen");
    FOpen->setEnabled(false);
    FClose = new QPushButton("&OK", this);
    FClose->setObjectName("bbClose");
    FCancel = new QPushButton("&Cancel", this);
    FCancel->setObjectName("bbCancel");
    FOpen->setAutoDefault(false);
    FCancel->setAutoDefault(false);
    // Enter in a single-line box presses OK, except in the descriptor, where eventFilter takes
    // Enter first.
    FClose->setDefault(true);
    auto* closeRow = new QHBoxLayout;
    closeRow->addWidget(FHint);
    closeRow->addStretch(1);
    closeRow->addWidget(FOpen);
    closeRow->addWidget(FClose);
    closeRow->addWidget(FCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(keyRow.Layout);
    layout->addLayout(tabs, 3);
    layout->addWidget(characteristics);
    layout->addLayout(notes, 1);
    layout->addLayout(closeRow);

    QWidget* chain[] = {FSearch, FProjects, FTabs,       FListing,  FAdd,    FDelete, FEdit, FCopy,  FPaste,
                        FClear,  FExport,   FDescriptor, FKeyWords, FNotes1, FNotes2, FOpen, FClose, FCancel};
    // Links each neighbouring pair, so Tab walks the chain from the search box to Cancel.
    for (size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);

    const QFontMetrics fixed(FListing->font());
    // Wide enough for 104 listing characters plus two button widths. With an 8-pixel character and
    // 80-pixel buttons that is 832 + 160 = 992 pixels; the height is 40 text lines.
    resize(fixed.averageCharWidth() * 104 + FAdd->sizeHint().width() * 2, fontMetrics().height() * 40);
}

void TfmLocations::Guarded(const std::function<void()>& handler)
{
    // Only std::exception is caught. When HandleUncaught returns false, the message text is shown
    // in an error dialog.
    try {
        handler();
    } catch (const std::exception& e) {
        if (!TExceptionSet::HandleUncaught(this, e))
            MessageDlg(e.what(), mtError, mbOK);
    }
}

// --- shared steps -----------------------------------------------------------------------------------

void TfmLocations::FillSource()
{
    // Project and kind come from the controls' current state. The dynamic_cast gives nil when the
    // handle names no TComDoc, as it does for handle 0.
    const auto project = TBaseObj::FromHandle(FProjects->currentData().toULongLong());
    FDatabase->Select(TReferencesDatabase::KindOfTab(FTabs->currentIndex()), dynamic_cast<TComDoc*>(project));
}

void TfmLocations::ListLines()
{
    // The key is applied before the reset, so the view counts the narrowed lines. An empty result
    // leaves no current row.
    FDatabase->SetKey(FSearch->text().toStdString());
    FListingModel->Reset();
    if (FDatabase->LineCount() > 0)
        SelectRow(0);
}

void TfmLocations::RefreshLines()
{
    FListingModel->Refresh();
    UpdateButtons();
}

// Order matters: the source is chosen, then narrowed by the key and listed, then repainted, and
// only then is the reference picked and shown.
void TfmLocations::Refill()
{
    FillSource();
    ListLines();
    RefreshLines();
    ShowSelectedReference();
}

int TfmLocations::SelectedRow() const
{
    const QModelIndex current = FListing->currentIndex();
    // Returns -1 for no current line and for a current row that the listing no longer has.
    return current.isValid() && current.row() < FDatabase->LineCount() ? current.row() : -1;
}

void TfmLocations::SelectRow(int row)
{
    const QModelIndex index = FListingModel->index(row, 0);
    // Making the row current emits currentChanged, which the constructor wired to ShowReference.
    FListing->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    FListing->scrollTo(index);
}

TDataStore* TfmLocations::SelectedReference() const
{
    const int row = SelectedRow();
    return row >= 0 ? FDatabase->LineReference(row) : nullptr;
}

TDataStore* TfmLocations::SelectReference()
{
    // LastChanged is consumed on every call, even when the listing is empty, so it affects only
    // the first selection after it was set.
    TDataStoreSet& references = FDatabase->References();
    TDataStore* last = references.LastChanged;
    references.LastChanged = nullptr;
    if (FDatabase->LineCount() == 0)
        return nullptr;
    // When last is listed, it becomes the selected line and is also ticked as linked; otherwise
    // the current line stays.
    if (const int row = FDatabase->LineOf(last); row >= 0) {
        SelectRow(row);
        FDatabase->SetLinked(last, true);
    }
    if (SelectedRow() < 0)
        SelectRow(0);
    return SelectedReference();
}

void TfmLocations::ShowReference(TDataStore* reference)
{
    const TReferenceTexts texts = reference ? ReferenceTexts(*reference) : TReferenceTexts{};
    // Kept as a handle rather than a pointer. ShownReference resolves it and checks membership, so
    // a deleted reference reads as nil.
    FShown = reference ? reference->Handle() : 0;
    // A box that shows its text already is left alone: it is neither laid out nor painted again.
    const auto show = [](auto* box, const std::string& text) {
        const QString shown = QString::fromStdString(text);
        // The generic lambda is instantiated for both box types; if constexpr keeps each branch to
        // the calls that type has.
        if constexpr (std::is_same_v<decltype(box), QLineEdit*>) {
            if (box->text() != shown)
                box->setText(shown);
        } else if (box->toPlainText() != shown) {
            box->setPlainText(shown);
        }
    };
    show(FDescriptor, texts.Descriptor);
    show(FKeyWords, texts.KeyWords);
    show(FNotes1, texts.Note1);
    show(FNotes2, texts.Note2);
    if (const int row = SelectedRow(); row >= 0)
        emit FListingModel->dataChanged(FListingModel->index(row), FListingModel->index(row));
    UpdateButtons();
}

void TfmLocations::UpdateButtons()
{
    // The database decides every button from the selected reference, which may be nil.
    const TReferenceButtons buttons = FDatabase->Buttons(SelectedReference());
    FAdd->setEnabled(buttons.Add);
    FDelete->setEnabled(buttons.Delete);
    FEdit->setEnabled(buttons.Edit);
    FCopy->setEnabled(buttons.Copy);
    FPaste->setEnabled(buttons.Paste);
    FClear->setEnabled(buttons.Clear);
    FExport->setVisible(buttons.Export);
    FOpen->setEnabled(buttons.Open);
}

TDataStore* TfmLocations::ShownReference() const
{
    TDataStore* reference = TDataStore::FromHandle(FShown);
    return reference && FDatabase->References().Contains(reference) ? reference : nullptr;
}

bool TfmLocations::ApplyChanges()
{
    TDataStore* reference = ShownReference();
    // Nil when no reference is shown. The texts go in the order descriptor, key words, note 1,
    // note 2.
    return reference &&
           FDatabase->ApplyTexts(
               reference, {FDescriptor->text().toStdString(), FKeyWords->text().toStdString(),
                           FNotes1->toPlainText().toStdString(), FNotes2->toPlainText().toStdString()});
}

// --- handlers ---------------------------------------------------------------------------------------

// The descriptor takes the focus with its text selected, so what the person types replaces it
// ("<no descriptor>" after Add).
void TfmLocations::FocusDescriptor()
{
    FDescriptor->setFocus();
    FDescriptor->selectAll();
}

void TfmLocations::bbAddClick()
{
    {
        // The blocker keeps clearing the search text from running edSearchChange; Refill then
        // lists with the empty key.
        const QSignalBlocker quiet(FSearch);
        FSearch->clear();
    }
    FDatabase->Add();
    Refill();
    FocusDescriptor();
}

void TfmLocations::bbEditClick()
{
    TDataStore* reference = SelectedReference();
    if (!reference)
        return;
    {
        const QSignalBlocker quiet(FSearch);
        FSearch->clear();
    }
    FDatabase->Edit(reference);
    Refill();
    FocusDescriptor();
}

void TfmLocations::bbDeleteClick()
{
    TDataStore* reference = SelectedReference();
    if (!reference)
        return;
    // Only Yes deletes; No and Cancel both leave the reference.
    if (MessageDlg(kRemovePrefix + reference->Value + kRemoveSuffix, mtWarning, mbYesNoCancel) != mrYes)
        return;
    FDatabase->Delete(reference);
    Refill();
}

void TfmLocations::bbOpenClick()
{
    if (TDataStore* reference = SelectedReference())
        reference->Open(nullptr);
}

void TfmLocations::bbCopyClick()
{
    // Nothing is copied without a current project. The listing is unchanged, so only the shown
    // reference and the buttons are redone.
    if (!FDatabase->Project())
        return;
    FDatabase->Copy();
    ShowSelectedReference();
}

void TfmLocations::bbPasteClick()
{
    FDatabase->Paste();
    Refill();
}

void TfmLocations::bbClearClick()
{
    // After the reset, ListLines makes row 0 current, and currentChanged shows its reference in
    // the boxes.
    FDatabase->ClearMarks();
    {
        const QSignalBlocker quiet(FSearch);
        FSearch->clear();
    }
    FDatabase->SetKey("");
    FillSource();
    ListLines();
    RefreshLines();
}

void TfmLocations::bbCloseClick()
{
    // The result is ignored: OK closes whether or not the boxes changed the reference.
    ApplyChanges();
    accept();
}

void TfmLocations::cbProjectsChange()
{
    Refill();
}

void TfmLocations::tcTabsChange()
{
    // The listing and the boxes still show the reference of the tab that was left.
    ApplyChanges();
    // ApplyChanges must come before Refill, which replaces the listing and the shown reference.
    Refill();
}

void TfmLocations::cbListingClickCheck(int row, bool checked)
{
    // Selecting first makes the buttons and boxes follow the ticked line before its Linked flag
    // changes.
    if (row != SelectedRow())
        SelectRow(row);
    FDatabase->SetLinked(FDatabase->LineReference(row), checked);
    UpdateButtons();
}

void TfmLocations::edSearchChange()
{
    // No FillSource: the new key only narrows the current tab and project.
    ListLines();
    ShowSelectedReference();
}

void TfmLocations::edDescriptorEnter()
{
    if (TDataStore* reference = ShownReference())
        FDatabase->SetDescriptor(reference, FDescriptor->text().toStdString());
    ShowSelectedReference();
    FListing->setFocus();
}

void TfmLocations::edDescriptorExit()
{
    // Boxes left unchanged leave the listing as it is.
    TDataStore* changed = ShownReference();
    if (!ApplyChanges())
        return;
    // The whole source is relisted because the edited texts may change where the reference sorts
    // or whether the key still matches it.
    FDatabase->ResetFilter();
    FillSource();
    ListLines();
    // If the changed reference is no longer listed, the row 0 chosen by ListLines stays selected.
    if (const int row = FDatabase->LineOf(changed); row >= 0)
        SelectRow(row);
    ShowSelectedReference();
}

bool TfmLocations::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Up and Down in the search text move the selected line instead of the caret.
        if (watched == FSearch && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            Guarded([this, key] {
                const int row = SelectedRow();
                // With no current line (row -1), Down selects row 0; Up on row 0 and Down on the
                // last row do nothing.
                if (key == Qt::Key_Down && row + 1 < FDatabase->LineCount())
                    SelectRow(row + 1);
                else if (key == Qt::Key_Up && row > 0)
                    SelectRow(row - 1);
                ShowSelectedReference();
            });
            // Returning true consumes the key, so the caret in the search box does not move.
            return true;
        }
        // Enter in the descriptor takes it, instead of closing the window.
        if (watched == FDescriptor && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            Guarded([this] { edDescriptorEnter(); });
            return true;
        }
    }
    // FocusOut passes through to the base class, and moving between two of these boxes also
    // applies the texts each time.
    if (event->type() == QEvent::FocusOut &&
        (watched == FDescriptor || watched == FKeyWords || watched == FNotes1 || watched == FNotes2))
        Guarded([this] { edDescriptorExit(); });
    return QDialog::eventFilter(watched, event);
}

void ShowReferencesDatabase(TMultiDoc& docs, int kind, TSubdoc* item, QWidget* parent)
{
    // A window on the stack, so the database in it is discarded unless Store runs after OK with
    // Changed() true.
    TfmLocations window(docs, kind, item, parent);
    if (RunDialog(window) == QDialog::Accepted && window.Database().Changed())
        window.Database().Store();
}
