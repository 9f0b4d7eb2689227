/*
 * Runs the "Search Views" options dialog and turns its answer into a search. TfmASearch builds two
 * tabbed pages, one for searching notes and one for searching files. It holds a reference to the
 * search settings of the open projects, and its page-change step moves the checked folders between
 * the folder list and those settings. RunSearchDialog constructs the dialog, adjusts it for empty
 * or help-mode sessions, seeds the widgets from the settings, runs it modally, then writes the
 * widgets back into the settings and, only when accepted, into the TSearcher. StartSearch wraps
 * this: it makes the searcher, runs the dialog, hands the searcher to a new results window and
 * only then resumes the search.
 */
#include "search/FFindInViews.h"

#include "widgets/DialogRunner.h"
#include "search/FFindInViewsResult.h"
#include "main/FMain.h"

#include "UExceptions.h"
#include "UVersion.h"
#include "UtlStr.h"
#include "outline/ViewSet.h"
#include "projects/ComDoc.h"
#include "projects/MultiDoc.h"
#include "references/ItemLocations.h"
#include "search/Searcher.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace
{

// Unit name recorded with each exception this file logs to the documents' exception set.
constexpr const char* kUnit = "FFindInViews";

// Parented to `parent`, so Qt deletes the box together with the dialog; the object name matches
// the accessor of the same name.
QCheckBox* NewCheckBox(const char* name, const char* caption, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

// Auto-default is off so that a button with focus does not become the Enter target;
// UpdateDefaultButton alone picks which OK answers Enter.
QPushButton* NewButton(const char* name, const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setAutoDefault(false);
    return button;
}

} // namespace

// Keeps references to `docs` and to its SearchOptions, so the dialog must not outlive `docs`;
// widgets are changed straight in the settings by the page-change and Clear steps.
TfmASearch::TfmASearch(TMultiDoc& docs, std::function<void()> showLocations, QWidget* parent)
    : QDialog(parent), FDocs(docs), FOptions(docs.SearchOptions), FShowLocations(std::move(showLocations))
{
    setObjectName(kObjectName);
    setWindowTitle(kCaption);
    BuildLayout();
    // The page of the setting, and its page-change step once: no radio button is checked yet,
    // which reads as all views.
    FPages->setCurrentWidget(FOptions.FindInFilesPage ? FFilesPage : FNotesPage);
    PageControl1Change();
    // Marks the OK of the page just shown as default before the dialog is seen.
    UpdateDefaultButton();
    // Each tab switch runs the page-change step first, so leaving the files page saves its ticks
    // into the settings and entering it refills the list for the scope chosen on the notes page.
    connect(FPages, &QTabWidget::currentChanged, this, [this] {
        PageControl1Change();
        UpdateDefaultButton();
    });
    // Both OK buttons accept and both Cancel buttons reject; RunSearchDialog reads the widgets
    // either way.
    connect(FApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(FFilesApply, &QPushButton::clicked, this, &QDialog::accept);
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FFilesCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FClear, &QPushButton::clicked, this, [this] { bbClearClick(); });
    connect(FClearFiles, &QPushButton::clicked, this, [this] { bbClearFileOptionsClick(); });
    connect(FLocationsButton, &QPushButton::clicked, this, [this] { Button1Click(); });
    // The two "Case sensitive" boxes mirror each other, and so do the two "Whole words only".
    connect(FCaseSensitive, &QCheckBox::clicked, this,
            [this](bool on) { FFileCaseSensitive->setChecked(on); });
    // `clicked` fires only for user action and not for setChecked, so mirroring one box does not
    // bounce back, and boxes set by code (the seeding in RunSearchDialog, Clear Options) are not
    // mirrored.
    connect(FFileCaseSensitive, &QCheckBox::clicked, this,
            [this](bool on) { FCaseSensitive->setChecked(on); });
    connect(FWholeWord, &QCheckBox::clicked, this, [this](bool on) { FFileWholeWords->setChecked(on); });
    connect(FFileWholeWords, &QCheckBox::clicked, this, [this](bool on) { FWholeWord->setChecked(on); });
}

TfmASearch::~TfmASearch() = default;

// Every widget ends up owned by the dialog through parents, layouts or the tab widget.
void TfmASearch::BuildLayout()
{
    auto* top = new QGroupBox(this);
    top->setObjectName("gbTextToFind");
    FTextToFind = new QComboBox(top);
    FTextToFind->setObjectName("edTextToFind");
    FTextToFind->setEditable(true);
    // Typed texts are not added to the list; the recent list comes from the settings instead.
    FTextToFind->setInsertPolicy(QComboBox::NoInsert);
    // Sets the width hint of the combo box to about 32 characters.
    FTextToFind->setMinimumContentsLength(32);
    auto* textLabel = new QLabel("&Text to find:", top);
    // The buddy makes the "&T" shortcut of the label focus the combo box.
    textLabel->setBuddy(FTextToFind);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addWidget(textLabel);
    topLayout->addWidget(FTextToFind, 1);

    FPages = new QTabWidget(this);
    FPages->setObjectName("PageControl1");

    // --- Find in Notes -----------------------------------------------------------------------
    FNotesPage = new QWidget;
    // The page has no parent until addTab reparents it to the tab widget.
    FNotesPage->setObjectName("tsFindInNotes");
    auto* scope = new QGroupBox("Scope", FNotesPage);
    scope->setObjectName("gbScope");
    FCurrentView = new QRadioButton("&Current View", scope);
    FCurrentView->setObjectName("rbCurrentView");
    FCurrentProject = new QRadioButton("Current &Project", scope);
    FCurrentProject->setObjectName("rbCurrentProjectViews");
    FAllViews = new QRadioButton("&All Views - Open or Closed", scope);
    FAllViews->setObjectName("rbAllViews");
    auto* scopeLayout = new QVBoxLayout(scope);
    // The three radio buttons share the group box as parent, which makes them mutually exclusive
    // without a button group.
    for (QRadioButton* radio : {FCurrentView, FCurrentProject, FAllViews})
        scopeLayout->addWidget(radio);
    scopeLayout->addStretch(1);

    auto* noteOptions = new QGroupBox("Note Options", FNotesPage);
    noteOptions->setObjectName("gbNoteOptions");
    FCaseSensitive = NewCheckBox("cbCaseSensitive", "Case sensitive", noteOptions);
    FWholeWord = NewCheckBox("cbWholeWord", "Whole words only", noteOptions);
    auto* noteOptionsLayout = new QVBoxLayout(noteOptions);
    noteOptionsLayout->addWidget(FCaseSensitive);
    noteOptionsLayout->addWidget(FWholeWord);
    noteOptionsLayout->addStretch(1);

    auto* searchOptions = new QGroupBox("Search Options", FNotesPage);
    searchOptions->setObjectName("gbSearchOptions");
    FFindInCaptions = NewCheckBox("cbFindInNoteCaptions", "Find in Item Note Captions", searchOptions);
    FFindInNotes = NewCheckBox("cbFindInNotes", "Find in Item Notes", searchOptions);
    FStoredFileNames = NewCheckBox("cbFindInStoredFileNames", "Find in Stored File Names", searchOptions);
    FStoredDirectoryNames =
        NewCheckBox("cbFindInStoredDirectoryNames", "Find in Stored Directory Names", searchOptions);
    FStoredWebAddresses =
        NewCheckBox("cbFindInStoredWebAddresses", "Find in Stored Web Addresses", searchOptions);
    auto* searchOptionsLayout = new QVBoxLayout(searchOptions);
    for (QCheckBox* box :
         {FFindInCaptions, FFindInNotes, FStoredFileNames, FStoredDirectoryNames, FStoredWebAddresses})
        searchOptionsLayout->addWidget(box);
    searchOptionsLayout->addStretch(1);

    FApply = NewButton("bbApply", "OK", FNotesPage);
    FClear = NewButton("bbClear", "C&lear Options", FNotesPage);
    FCancel = NewButton("bbCancel", "Cancel", FNotesPage);
    // The box is shown ticked and cannot be changed by the user.
    FRunInBackground = NewCheckBox("cbRunInBackground", "Run Search in Background", FNotesPage);
    FRunInBackground->setChecked(true);
    FRunInBackground->setEnabled(false);

    auto* notesGrid = new QGridLayout;
    notesGrid->addWidget(scope, 0, 0);
    notesGrid->addWidget(noteOptions, 0, 1);
    // Search options span both columns of the second row.
    notesGrid->addWidget(searchOptions, 1, 0, 1, 2);
    auto* notesButtons = new QVBoxLayout;
    notesButtons->addWidget(FApply);
    notesButtons->addWidget(FClear);
    notesButtons->addWidget(FCancel);
    notesButtons->addStretch(1);
    auto* notesRow = new QHBoxLayout;
    notesRow->addLayout(notesGrid, 1);
    notesRow->addLayout(notesButtons);
    auto* notesLayout = new QVBoxLayout(FNotesPage);
    notesLayout->addLayout(notesRow, 1);
    notesLayout->addWidget(FRunInBackground);
    FPages->addTab(FNotesPage, "Find in Notes");

    // --- Find in Files -----------------------------------------------------------------------
    FFilesPage = new QWidget;
    FFilesPage->setObjectName("tsFindInFiles");
    auto* fileOptions = new QGroupBox("File Options", FFilesPage);
    fileOptions->setObjectName("gbFileOptions");
    FFileCaseSensitive = NewCheckBox("cbFileCaseSensitive", "Case sensitive", fileOptions);
    FFileWholeWords = NewCheckBox("cbFileWholeWordsOnly", "Whole words only", fileOptions);
    FFileIncludeText =
        NewCheckBox("cbFileIncludeText", "Include Complete File Text in Each File Search", fileOptions);
    auto* fileOptionsLayout = new QVBoxLayout(fileOptions);
    for (QCheckBox* box : {FFileCaseSensitive, FFileWholeWords, FFileIncludeText})
        fileOptionsLayout->addWidget(box);

    auto* folders = new QGroupBox("Directories to Search", FFilesPage);
    folders->setObjectName("gbDirectories");
    FLocations = new QListWidget(folders);
    FLocations->setObjectName("cbLocations");
    FLocations->setSortingEnabled(false); // filled in sorted order
    (new QVBoxLayout(folders))->addWidget(FLocations);

    FInclusions = new QLineEdit(FFilesPage);
    FInclusions->setObjectName("edFileInclusions");
    auto* includeLabel = new QLabel("Include:", FFilesPage);
    includeLabel->setBuddy(FInclusions);
    FExclusions = new QLineEdit(FFilesPage);
    FExclusions->setObjectName("edFileExclusions");
    auto* excludeLabel = new QLabel("Exclude:", FFilesPage);
    excludeLabel->setBuddy(FExclusions);
    FIncludeSubdirectories = NewCheckBox("cbIncludeSubdirectories", "Include Subdirectories", FFilesPage);
    auto* masks = new QGridLayout;
    masks->addWidget(includeLabel, 0, 0);
    masks->addWidget(FInclusions, 0, 1);
    masks->addWidget(excludeLabel, 1, 0);
    masks->addWidget(FExclusions, 1, 1);
    masks->addWidget(FIncludeSubdirectories, 2, 1);

    FFilesApply = NewButton("bbFilesApply", "OK", FFilesPage);
    FLocationsButton = NewButton("Button1", "Locations", FFilesPage);
    FClearFiles = NewButton("bbClearFileOptions", "C&lear Options", FFilesPage);
    FFilesCancel = NewButton("bbFilesCancel", "Cancel", FFilesPage);
    auto* filesButtons = new QVBoxLayout;
    for (QPushButton* button : {FFilesApply, FLocationsButton, FClearFiles, FFilesCancel})
        filesButtons->addWidget(button);
    filesButtons->addStretch(1);
    auto* filesColumn = new QVBoxLayout;
    filesColumn->addWidget(fileOptions);
    filesColumn->addWidget(folders, 1);
    filesColumn->addLayout(masks);
    auto* filesLayout = new QHBoxLayout(FFilesPage);
    filesLayout->addLayout(filesColumn, 1);
    filesLayout->addLayout(filesButtons);
    FPages->addTab(FFilesPage, "Find in Files");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(top);
    layout->addWidget(FPages, 1);

    // Two chains: text box, tabs, then the notes page; the files page has its own chain starting
    // at its first option box.
    setTabOrder(FTextToFind, FPages);
    setTabOrder(FPages, FCurrentView);
    setTabOrder(FCurrentView, FCurrentProject);
    setTabOrder(FCurrentProject, FAllViews);
    setTabOrder(FAllViews, FCaseSensitive);
    setTabOrder(FCaseSensitive, FWholeWord);
    setTabOrder(FWholeWord, FFindInCaptions);
    setTabOrder(FFindInCaptions, FFindInNotes);
    setTabOrder(FFindInNotes, FStoredFileNames);
    setTabOrder(FStoredFileNames, FStoredDirectoryNames);
    setTabOrder(FStoredDirectoryNames, FStoredWebAddresses);
    setTabOrder(FStoredWebAddresses, FApply);
    setTabOrder(FApply, FClear);
    setTabOrder(FClear, FCancel);
    setTabOrder(FFileCaseSensitive, FFileWholeWords);
    setTabOrder(FFileWholeWords, FFileIncludeText);
    setTabOrder(FFileIncludeText, FLocations);
    setTabOrder(FLocations, FInclusions);
    setTabOrder(FInclusions, FExclusions);
    setTabOrder(FExclusions, FIncludeSubdirectories);
    setTabOrder(FIncludeSubdirectories, FFilesApply);
    setTabOrder(FFilesApply, FLocationsButton);
    setTabOrder(FLocationsButton, FClearFiles);
    setTabOrder(FClearFiles, FFilesCancel);
}

// Focus is set after the base handler, so each showing starts in the text to find.
void TfmASearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FTextToFind->setFocus();
}

// Exactly one of the two OK buttons is default, the one on the page now visible.
void TfmASearch::UpdateDefaultButton()
{
    const bool files = FindInFilesPage();
    FApply->setDefault(!files);
    FFilesApply->setDefault(files);
}

// Returns 0, 1 or 3; with no radio button checked, as during the constructor's page-change step,
// the answer is 3.
int TfmASearch::RadioScope() const
{
    if (FCurrentView->isChecked())
        return 0;
    if (FCurrentProject->isChecked())
        return 1;
    return 3;
}

bool TfmASearch::FindInFilesPage() const
{
    return FPages->currentWidget() == FFilesPage;
}

// Order is the list's order, which FillLocations sets by sorting.
std::vector<std::string> TfmASearch::CheckedFolders() const
{
    std::vector<std::string> folders;
    for (int i = 0; i < FLocations->count(); ++i)
        if (FLocations->item(i)->checkState() == Qt::Checked)
            folders.push_back(FLocations->item(i)->text().toStdString());
    return folders;
}

// Rebuilds the folder list for the current scope and ticks those found in SelectedFolders.
// Matching is exact string equality: a saved "C:/Data" does not tick a listed "c:/data".
void TfmASearch::FillLocations()
{
    std::vector<std::string> folders;
    try {
        // On an exception the folders gathered so far are still listed.
        ListScopeLocations(FDocs, folders, RadioScope());
    } catch (const std::exception& e) {
        // Without an exception set the error is dropped.
        if (FDocs.ExceptionSet)
            FDocs.ExceptionSet->Add(kUnit, "ListScopeLocations", e.what(), ecSystem);
    }
    // A stable sort keeps the listing order of folders CompareText ranks equal.
    std::stable_sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return UtlStr::CompareText(a, b) < 0;
    });
    FLocations->clear();
    const std::vector<std::string>& selected = FOptions.SelectedFolders;
    for (const std::string& folder : folders) {
        auto* item = new QListWidgetItem(QString::fromStdString(folder), FLocations);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool checked = std::find(selected.begin(), selected.end(), folder) != selected.end();
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }
}

// Direction decides the work: entering the files page refills the list, leaving it stores its
// ticks into the shared settings at once, even if the dialog is later cancelled.
void TfmASearch::PageControl1Change()
{
    if (FindInFilesPage())
        FillLocations();
    else
        FOptions.SelectedFolders = CheckedFolders();
}

// The callback may open another window that changes locations, so the list is refilled afterwards;
// an empty callback just refills.
void TfmASearch::Button1Click()
{
    if (FShowLocations)
        FShowLocations();
    FillLocations();
}

// Clears the notes page boxes and several flags in the shared settings right away. The file page's
// mirrored case and whole-word boxes keep their state, since setChecked emits no click.
void TfmASearch::bbClearClick()
{
    for (QCheckBox* box : {FFindInNotes, FFindInCaptions, FStoredFileNames, FStoredDirectoryNames,
                           FStoredWebAddresses, FCaseSensitive, FWholeWord})
        box->setChecked(false);
    FOptions.FindInNotes = false;
    FOptions.FindInNoteCaptions = false;
    FOptions.FindInCaptions = false;
    FOptions.FindInFilesPage = false;
    FOptions.FindInFileNames = false;
    FOptions.FindInFolderNames = false;
    FOptions.FindInWebAddresses = false;
}

// Unticks the file options and every folder; masks and the subdirectory box stay as they are. The
// notes page's mirrored boxes keep their state.
void TfmASearch::bbClearFileOptionsClick()
{
    for (QCheckBox* box : {FFileCaseSensitive, FFileWholeWords, FFileIncludeText})
        box->setChecked(false);
    for (int i = 0; i < FLocations->count(); ++i)
        FLocations->item(i)->setCheckState(Qt::Unchecked);
}

// Order matters: the constructor's page-change step has run before any widget is seeded here, help
// mode is applied both before and after seeding, and settings are written back before the searcher
// is filled.
void RunSearchDialog(TSearcher& searcher, TMultiDoc& docs, bool privateBuild,
                     std::function<void()> showLocations, QWidget* parent)
{
    TSearchOptions& options = docs.SearchOptions;
    // In help mode the dialog leaves the settings as they were, whatever its steps touched.
    const TSearchOptions before = options;
    TfmASearch dialog(docs, std::move(showLocations), parent);

    std::vector<TView*> shown;
    // With no view shown, only the all-views scope can apply.
    docs.CollectShownViews(shown);
    // In help mode the settings stay as they are: the scope shown is the dialog's own.
    int shownScope = options.Scope;
    // Both the stored setting and the shown scope become 3, and the two narrower scopes are
    // disabled.
    if (shown.empty()) {
        options.Scope = shownScope = 3;
        dialog.rbCurrentProjectViews()->setEnabled(false);
        dialog.rbCurrentView()->setEnabled(false);
    }
    TViewSet* current = docs.CurrentViewSet();
    // Help mode needs a current view set that is read-only and at least one shown view; a null
    // view set means no help mode.
    const bool helpMode = current && current->ReadOnly && !shown.empty();
    // The three stored-name boxes, hidden in help mode and in builds that are not private.
    QCheckBox* stored[] = {dialog.cbFindInStoredFileNames(), dialog.cbFindInStoredDirectoryNames(),
                           dialog.cbFindInStoredWebAddresses()};
    // Forces notes and captions on and the stored-name boxes off and hidden; it runs again after
    // seeding because seeding from the settings would undo it.
    auto forceHelpMode = [&] {
        dialog.cbFindInNotes()->setChecked(true);
        dialog.cbFindInNoteCaptions()->setChecked(true);
        for (QCheckBox* box : stored) {
            box->setChecked(false);
            box->setVisible(false);
        }
    };
    if (helpMode) {
        shownScope = 0;
        dialog.rbCurrentProjectViews()->setEnabled(false);
        dialog.rbAllViews()->setEnabled(false);
        // In help mode the current-view scope is relabelled and is the only enabled choice.
        dialog.rbCurrentView()->setText(TfmASearch::kHelpSystem);
        forceHelpMode();
    }
    // Hidden boxes still receive the ticks seeded below, and these are read back into the settings
    // and the searcher.
    if (!privateBuild)
        for (QCheckBox* box : stored)
            box->setVisible(false);

    (shownScope == 0   ? dialog.rbCurrentView()
     : shownScope == 1 ? dialog.rbCurrentProjectViews()
                       : dialog.rbAllViews())
        ->setChecked(true);
    // Recent texts are listed in stored order, newest first, since an accepted text is put at the
    // front.
    for (const std::string& text : options.RecentTexts)
        dialog.edTextToFind()->addItem(QString::fromStdString(text));
    // Set after the items, because adding the first item to an empty editable combo box puts that
    // item in the edit text.
    dialog.edTextToFind()->setEditText(QString::fromStdString(options.TextToFind));
    dialog.cbWholeWord()->setChecked(options.WholeWord);
    dialog.cbCaseSensitive()->setChecked(options.CaseSensitive);
    dialog.cbFindInNoteCaptions()->setChecked(options.FindInNoteCaptions);
    dialog.cbFindInNotes()->setChecked(options.FindInNotes);
    dialog.cbFindInStoredFileNames()->setChecked(options.FindInFileNames);
    dialog.cbFindInStoredDirectoryNames()->setChecked(options.FindInFolderNames);
    dialog.cbFindInStoredWebAddresses()->setChecked(options.FindInWebAddresses);
    dialog.cbFileWholeWordsOnly()->setChecked(options.FileWholeWords);
    dialog.cbFileCaseSensitive()->setChecked(options.FileCaseSensitive);
    dialog.cbFileIncludeText()->setChecked(options.FileIncludeText);
    dialog.cbIncludeSubdirectories()->setChecked(options.FileIncludeSubfolders);
    dialog.edFileInclusions()->setText(QString::fromStdString(options.FileMasks));
    dialog.edFileExclusions()->setText(QString::fromStdString(options.FileExclusions));
    if (helpMode)
        forceHelpMode();

    // Folders and web addresses that items still hold as texts become reference rows, so that the
    // folder list can offer them.
    for (int i = 0; i < docs.DocumentCount(); ++i)
        if (TComDoc* project = docs.GetDocument(i)) {
            // Each project is migrated in its own try, so one failure is logged and the next
            // project is still done.
            try {
                MigrateItemLocations(project->ViewSet());
                MigrateItemWebAddresses(project->ViewSet());
            } catch (const std::exception& e) {
                if (docs.ExceptionSet)
                    docs.ExceptionSet->Add(kUnit, "RunSearchDialog", e.what(), ecSystem);
            }
        }

    // Accepted only through one of the OK buttons.
    const bool ok = RunDialog(dialog) == QDialog::Accepted;
    const std::string text = dialog.edTextToFind()->currentText().toStdString();
    // A search needs OK and non-empty text; a text of only spaces still counts.
    searcher.SetAccepted(ok && !text.empty());

    // Read once for both the settings and the searcher.
    const int scope = dialog.RadioScope();
    // Help mode restores the full copy, discarding direct writes made by Clear Options and the
    // page-change step.
    if (helpMode)
        options = before;
    else {
        options.FindInFilesPage = dialog.FindInFilesPage();
        options.TextToFind = text;
        options.WholeWord = dialog.cbWholeWord()->isChecked();
        options.CaseSensitive = dialog.cbCaseSensitive()->isChecked();
        options.FindInNoteCaptions = dialog.cbFindInNoteCaptions()->isChecked();
        // One box feeds both caption flags.
        options.FindInCaptions = options.FindInNoteCaptions;
        options.FindInNotes = dialog.cbFindInNotes()->isChecked();
        options.FindInFileNames = dialog.cbFindInStoredFileNames()->isChecked();
        options.FindInFolderNames = dialog.cbFindInStoredDirectoryNames()->isChecked();
        options.FindInWebAddresses = dialog.cbFindInStoredWebAddresses()->isChecked();
        options.FileWholeWords = dialog.cbFileWholeWordsOnly()->isChecked();
        options.FileCaseSensitive = dialog.cbFileCaseSensitive()->isChecked();
        options.FileIncludeText = dialog.cbFileIncludeText()->isChecked();
        options.FileIncludeSubfolders = dialog.cbIncludeSubdirectories()->isChecked();
        options.FileMasks = dialog.edFileInclusions()->text().toStdString();
        options.FileExclusions = dialog.edFileExclusions()->text().toStdString();
        // Taken from the list as it stands when the dialog closes, on OK or Cancel.
        options.SelectedFolders = dialog.CheckedFolders();
        options.Scope = scope;
    }
    // Cancel or an empty text leaves the searcher untouched, though the settings are already
    // written.
    if (!searcher.Accepted())
        return;

    // The scope is 0, 1 or 3, which fits the byte.
    searcher.Scope = static_cast<uint8_t>(scope);
    searcher.Directories = dialog.CheckedFolders();
    searcher.Inclusions = dialog.edFileInclusions()->text().toStdString();
    searcher.Exclusions = dialog.edFileExclusions()->text().toStdString();
    // The page visible at closing decides between file search and note search.
    searcher.FindInFiles = dialog.FindInFilesPage();
    searcher.FindInNotes = dialog.cbFindInNotes()->isChecked();
    searcher.FindInCaptions = dialog.cbFindInNoteCaptions()->isChecked();
    searcher.FindStoredFileNames = dialog.cbFindInStoredFileNames()->isChecked();
    searcher.FindStoredDirectoryNames = dialog.cbFindInStoredDirectoryNames()->isChecked();
    searcher.FindStoredWebAddresses = dialog.cbFindInStoredWebAddresses()->isChecked();
    // All three searchers get the same text; notes and stored data share the notes page's case and
    // whole-word boxes, while files use the file page's own.
    searcher.NoteSearcher->SearchText = text;
    searcher.DataSearcher->SearchText = text;
    searcher.FileSearcher->SearchText = text;
    const bool caseSensitive = dialog.cbCaseSensitive()->isChecked();
    const bool wholeWord = dialog.cbWholeWord()->isChecked();
    searcher.NoteSearcher->CaseSensitive = caseSensitive;
    searcher.NoteSearcher->WholeWord = wholeWord;
    searcher.DataSearcher->CaseSensitive = caseSensitive;
    searcher.DataSearcher->WholeWord = wholeWord;
    searcher.NoteSearcher->FindInTexts = searcher.FindInNotes;
    searcher.NoteSearcher->FindInCaptions = searcher.FindInCaptions;
    searcher.FileSearcher->CaseSensitive = dialog.cbFileCaseSensitive()->isChecked();
    searcher.FileSearcher->WholeWords = dialog.cbFileWholeWordsOnly()->isChecked();
    searcher.FileSearcher->IncludeSubdirectories = dialog.cbIncludeSubdirectories()->isChecked();
    // Names only unless complete file text is to be searched.
    searcher.FileSearcher->NamesOnly = !dialog.cbFileIncludeText()->isChecked();

    // Moves the accepted text to the front without duplicates: {"b","a"} with "a" gives {"a","b"}.
    // Matching is exact, so "A" and "a" are both kept.
    std::vector<std::string>& recent = options.RecentTexts;
    recent.erase(std::remove(recent.begin(), recent.end(), text), recent.end());
    recent.insert(recent.begin(), text);
}

// The searcher exists before the dialog so the dialog can fill it; if not accepted, the unique
// pointer destroys it on return. Otherwise ownership moves to the results window and the search
// resumes only after the grid is attached.
void StartSearch(TfmMain& mainWindow, const TMainWindowLayout& layout)
{
    TMultiDoc* docs = mainWindow.MultiDoc();
    if (!docs)
        return;
    auto searcher = std::make_unique<TSearcher>(docs);
    QMdiArea* area = mainWindow.ClientArea();
    QMdiSubWindow* active = area->activeSubWindow();
    // Copied before the modal dialog runs, so the results window gets the values as they were
    // then.
    const TMainWindowLayout kept = layout;
    // Missing version information counts as not private.
    const bool privateBuild = docs->VersionInformation && docs->VersionInformation->IsPrivateBuild;
    RunSearchDialog(
        *searcher, *docs, privateBuild,
        [&mainWindow] {
            // The hook may be unset, in which case the Locations button only refills the list.
            if (mainWindow.Hooks.ShowReferencesDatabase)
                mainWindow.Hooks.ShowReferencesDatabase(1, nullptr);
        },
        &mainWindow);
    if (!searcher->Accepted())
        return;
    TfmBSearch* results = TfmBSearch::Create(mainWindow, kept, std::move(searcher));
    // If another window was active, it keeps the focus: the new results window is minimized and
    // the earlier one reactivated and raised. The list check skips a window closed during the
    // dialog.
    if (active && active != results->SubWindow() && area->subWindowList().contains(active)) {
        results->SubWindow()->showMinimized();
        area->setActiveSubWindow(active);
        active->raise();
    }
    // Started last, once the grid and window are in place to receive results.
    results->Searcher()->Resume();
}
