// The view window's references: the lists under the note and the "References" page, filled from
// the model when an item is shown, and their commands (open, remove, pick, and the edits of the
// selected reference's descriptor, key words and notes).
//
// Every list line keeps its reference's handle, never a pointer: a line whose reference is gone or
// no longer belongs to the window's References opens nothing.

#include "viewwindow/FMDIChild.h"

#include "noteeditor/NoteEditor.h"
#include "viewwindow/OutlineView.h"
#include "viewwindow/ReferencesPage.h"
#include "UExceptions.h"
#include "outline/ClassView.h"
#include "outline/Subdoc.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "references/ItemReferences.h"
#include "references/ReferencesDatabase.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace
{

// Clearing the list first also drops its selection, so after a refill currentRow is -1 until
// SelectedLine picks a row.
void Fill(QListWidget& list, const std::vector<TReferenceLine>& lines)
{
    list.clear();
    for (const TReferenceLine& line : lines) {
        auto* entry = new QListWidgetItem(QString::fromStdString(line.Text), &list);
        // Only the handle goes into the line; ReferenceOf turns it back through
        // TDataStore::FromHandle, and the callers then still check References.Contains.
        entry->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(line.Reference->Handle()));
    }
}

TDataStore* ReferenceOf(const QListWidgetItem* entry)
{
    // A nil line gives nil without consulting the handle table.
    return entry ? TDataStore::FromHandle(entry->data(Qt::UserRole).toULongLong()) : nullptr;
}

// The list's selected line, or its first line when none is selected; nil for an empty list.
QListWidgetItem* SelectedLine(QListWidget& list)
{
    if (list.count() == 0)
        return nullptr;
    // A row out of range, such as -1 right after Fill, makes row 0 current as a side effect, so
    // the listing highlights the line whose reference is used.
    if (list.currentRow() < 0 || list.currentRow() >= list.count())
        list.setCurrentRow(0);
    return list.currentItem();
}

// The reference's project is still open: a window may outlive the project of the item it showed
// last, and its set then names a project that is gone.
bool ProjectOpen(const TDataStore* reference)
{
    TMultiDoc* docs = TheMultiDoc();
    // False for a nil reference and also when there is no multi-document object at all.
    return reference && docs && docs->FindDocument(reference->Project);
}

} // namespace

int TfmMDIChild::ReferenceKindOfTab(int tab)
{
    // Maps a tab index to a reference kind; lists and visibility are indexed by kind, the widgets
    // by tab.
    return TReferencesDatabase::KindOfTab(tab);
}

int TfmMDIChild::ReferenceKindOfTab() const
{
    return ReferenceKindOfTab(FReferencesPage->tcTabs->currentIndex());
}

// Linear search over the four tabs for the one showing `kind`; nil when no tab maps to it.
QListWidget* TfmMDIChild::ReferenceList(int kind) const
{
    for (int tab = 0; tab < 4; ++tab)
        if (ReferenceKindOfTab(tab) == kind)
            return FReferenceLists[static_cast<size_t>(tab)];
    return nullptr;
}

void TfmMDIChild::ConnectReferences()
{
    TReferencesPage& page = *FReferencesPage;
    connect(page.tcTabs, &QTabBar::currentChanged, this, [this](int) { tcTabsChange(); });
    // A single click only reloads the descriptor, key-word and note boxes; a double click opens
    // the reference.
    connect(page.cbListing, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { cbListingClick(); });
    connect(page.cbListing, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem*) { bbOpenClick(); });
    connect(&page, &TReferencesPage::EditsChanged, this, &TfmMDIChild::edDescriptorChange);
    connect(&page, &TReferencesPage::EditsLeft, this, &TfmMDIChild::SaveReferenceEdits);
    connect(page.bbOpen, &QPushButton::clicked, this, &TfmMDIChild::bbOpenClick);
    connect(page.bbRemove, &QPushButton::clicked, this, &TfmMDIChild::bbRemoveClick);
    connect(page.bbSelect, &QPushButton::clicked, this, &TfmMDIChild::bbSelectClick);
    for (QListWidget* list : FReferenceLists)
        connect(list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { OpenClick(); });
    // The note-bar buttons are found by object name; a missing button is simply left unconnected.
    if (auto* open = FItemNotesBar->findChild<QPushButton*>("bbOpenReference"))
        connect(open, &QPushButton::clicked, this, &TfmMDIChild::OpenClick);
    if (auto* select = FItemNotesBar->findChild<QPushButton*>("bbSelectReference")) {
        connect(select, &QPushButton::clicked, this, &TfmMDIChild::bbBrowseClick);
        // Both pick buttons are enabled only while a references database callback is set.
        select->setEnabled(static_cast<bool>(ReferencesDatabase()));
    }
    page.bbSelect->setEnabled(static_cast<bool>(ReferencesDatabase()));
}

void TfmMDIChild::ShowReferences(TSubdoc* item)
{
    // The item's references are loaded for the kind of the References page's current tab, which
    // decides what the listing shows.
    const TItemReferences shown = LoadItemReferences(References, item, ReferenceKindOfTab());
    for (int tab = 0; tab < 4; ++tab) {
        const int kind = ReferenceKindOfTab(tab);
        // KindShown and Lists are indexed by kind, so each tab's index is first turned into its
        // kind.
        FReferencePages->setTabVisible(tab, shown.KindShown[static_cast<size_t>(kind)]);
        Fill(*FReferenceLists[static_cast<size_t>(tab)], shown.Lists[static_cast<size_t>(kind)]);
    }
    FReferencePages->setVisible(shown.PagesVisible);
    // In card view the notes bar stays hidden whatever the item's references say.
    FItemNotesBar->setVisible(shown.NotesBarVisible && !FCardView);
    TReferencesPage& page = *FReferencesPage;
    Fill(*page.cbListing, shown.Listing);
    // Open and Remove are usable only when the listing has at least one line.
    page.bbOpen->setEnabled(page.cbListing->count() > 0);
    page.bbRemove->setEnabled(page.cbListing->count() > 0);
    // The boxes are reloaded after the refill, because the selected line may now be a different
    // reference.
    LoadReferenceEdits();
    const int active = FReferencePages->currentIndex();
    // A hidden or absent current page yields to the first visible one; nothing changes when all
    // tabs are hidden.
    if (active < 0 || !FReferencePages->isTabVisible(active))
        SelectFirstReferencePage();
}

TDataStore* TfmMDIChild::SelectedReference()
{
    TDataStore* reference = ReferenceOf(SelectedLine(*FReferencesPage->cbListing));
    // Nil when the listing is empty, when its line's reference no longer belongs to References, or
    // when that reference's project is closed.
    return References.Contains(reference) && ProjectOpen(reference) ? reference : nullptr;
}

void TfmMDIChild::LoadReferenceEdits()
{
    TReferencesPage& page = *FReferencesPage;
    const TDataStore* reference = SelectedReference();
    // Without a reference the boxes are cleared with empty texts.
    const TReferenceTexts texts = reference ? ReferenceTexts(*reference) : TReferenceTexts{};
    // Loading is true exactly while the four boxes are being filled from the reference.
    page.Loading = true;
    page.edDescriptor->setText(QString::fromStdString(texts.Descriptor));
    page.edKeyWords->setText(QString::fromStdString(texts.KeyWords));
    page.reNotes1->setPlainText(QString::fromStdString(texts.Note1));
    page.reNotes2->setPlainText(QString::fromStdString(texts.Note2));
    page.Loading = false;
}

void TfmMDIChild::SaveReferenceEdits()
{
    try {
        TDataStore* reference = SelectedReference();
        if (!reference)
            return;
        const TReferencesPage& page = *FReferencesPage;
        const TReferenceTexts texts{
            page.edDescriptor->text().toStdString(), page.edKeyWords->text().toStdString(),
            page.reNotes1->toPlainText().toStdString(), page.reNotes2->toPlainText().toStdString()};
        // Leaving a box that nobody changed stores nothing and marks nothing modified.
        if (!ApplyReferenceTexts(*reference, texts))
            return;
        // The References are written into the reference's own project, which is then marked
        // modified so the change is saved.
        References.SaveToProject(reference->Project);
        MarkProjectModified(reference->Project);
    } catch (const std::exception& e) {
        // Failures are reported under this method's name and not rethrown.
        Report("SaveReferenceEdits", e.what());
    }
}

void TfmMDIChild::SelectFirstReferencePage()
{
    // Only an index is chosen; when no tab is visible the current index stays as it was.
    for (int tab = 0; tab < FReferencePages->count(); ++tab)
        if (FReferencePages->isTabVisible(tab)) {
            FReferencePages->setCurrentIndex(tab);
            return;
        }
}

void TfmMDIChild::tcTabsChange()
{
    // The listing still shows the lines of the tab that was left: its reference takes the boxes.
    SaveReferenceEdits();
    RefreshSubdocs();
    ShowSelectedItem();
}

void TfmMDIChild::cbListingClick()
{
    LoadReferenceEdits();
}

void TfmMDIChild::edDescriptorChange()
{
    if (TSubdoc* item = CurrentItem())
        if (TViewSet* viewSet = item->ViewSet(); viewSet && viewSet->ProjectManager) {
            viewSet->ProjectManager->SetModified(true);
            viewSet->ProjectManager->ReviseMainMenu();
        }
    LayoutViewWindow(false);
}

void TfmMDIChild::OpenReference(TDataStore* reference)
{
    try {
        // A stale handle, a reference from another References, or a closed project opens nothing.
        if (!References.Contains(reference) || !ProjectOpen(reference))
            return;
        // Only e-mail references are given the note editor.
        reference->Open(reference->Kind == rkEmail ? &Editor() : nullptr);
    } catch (const std::exception& e) {
        Report("OpenReference", e.what());
        // An error opening a reference is both reported and shown to the person.
        MessageDlg(e.what(), mtError, mbOK);
    }
}

void TfmMDIChild::bbOpenClick()
{
    OpenReference(ReferenceOf(SelectedLine(*FReferencesPage->cbListing)));
}

void TfmMDIChild::OpenClick()
{
    // Nothing opens unless the outline has a selected node.
    if (!FOutline->Selected())
        return;
    const int page = FReferencePages->currentIndex();
    // The list used is the one on the note pages' current tab; an index of -1 or past the lists
    // opens nothing.
    if (page < 0 || page >= static_cast<int>(FReferenceLists.size()))
        return;
    OpenReference(ReferenceOf(SelectedLine(*FReferenceLists[static_cast<size_t>(page)])));
}

void TfmMDIChild::bbRemoveClick()
{
    TDataStore* reference = SelectedReference();
    if (!reference)
        return;
    // The current item is linked to References again after the removal.
    References.Remove(reference);
    if (TSubdoc* item = CurrentItem()) {
        References.LinkToItem(item);
        // The item's lists changed: the project must be saved to keep the removal.
        MarkViewModified(item->View);
    }
    RefreshSubdocs();
    ShowSelectedItem();
}

void TfmMDIChild::bbSelectClick()
{
    // Open views are cleaned up before the database's picker runs.
    MainWindow().CleanUpOpenViews();
    TSubdoc* item = CurrentItem();
    if (item && ReferencesDatabase())
        ReferencesDatabase()(ReferenceKindOfTab(), item);
    // The item is shown again even when no pick ran, which refreshes lists and boxes.
    ShowSelectedItem();
}

void TfmMDIChild::bbBrowseClick()
{
    TSubdoc* item = CurrentItem();
    if (item && ReferencesDatabase())
        ReferencesDatabase()(ReferenceKindOfTab(FReferencePages->currentIndex()), item);
    ShowSelectedItem();
}
