#pragma once
// The Search Views command: StartSearch creates the search thread, runs the options dialog
// (TfmASearch, "Search Views") through RunSearchDialog, opens the results window and starts the
// thread. The dialog reads the search settings the open projects keep and writes them back when it
// closes. User-interface thread only.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class TfmMain;
class TMultiDoc;
class TSearcher;
struct TMainWindowLayout;
struct TSearchOptions;

class TfmASearch : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmASearch";
    static constexpr const char* kCaption = "Search Views";
    static constexpr const char* kHelpSystem = "Help System";

    // `showLocations` opens the references database on its folders (may be empty).
    TfmASearch(TMultiDoc& docs, std::function<void()> showLocations, QWidget* parent = nullptr);
    ~TfmASearch() override;

    // The scope the radio buttons give: 0 Current View, 1 Current Project, else 3.
    int RadioScope() const;
    // The folders checked in cbLocations, in list order.
    std::vector<std::string> CheckedFolders() const;
    bool FindInFilesPage() const;

    QComboBox* edTextToFind() const { return FTextToFind; }
    QTabWidget* PageControl1() const { return FPages; }
    QWidget* tsFindInNotes() const { return FNotesPage; }
    QWidget* tsFindInFiles() const { return FFilesPage; }
    QRadioButton* rbCurrentView() const { return FCurrentView; }
    QRadioButton* rbCurrentProjectViews() const { return FCurrentProject; }
    QRadioButton* rbAllViews() const { return FAllViews; }
    QCheckBox* cbCaseSensitive() const { return FCaseSensitive; }
    QCheckBox* cbWholeWord() const { return FWholeWord; }
    QCheckBox* cbFindInNoteCaptions() const { return FFindInCaptions; }
    QCheckBox* cbFindInNotes() const { return FFindInNotes; }
    QCheckBox* cbFindInStoredFileNames() const { return FStoredFileNames; }
    QCheckBox* cbFindInStoredDirectoryNames() const { return FStoredDirectoryNames; }
    QCheckBox* cbFindInStoredWebAddresses() const { return FStoredWebAddresses; }
    QCheckBox* cbRunInBackground() const { return FRunInBackground; }
    QPushButton* bbApply() const { return FApply; }
    QPushButton* bbClear() const { return FClear; }
    QPushButton* bbCancel() const { return FCancel; }
    QCheckBox* cbFileCaseSensitive() const { return FFileCaseSensitive; }
    QCheckBox* cbFileWholeWordsOnly() const { return FFileWholeWords; }
    QCheckBox* cbFileIncludeText() const { return FFileIncludeText; }
    QCheckBox* cbIncludeSubdirectories() const { return FIncludeSubdirectories; }
    QListWidget* cbLocations() const { return FLocations; }
    QLineEdit* edFileInclusions() const { return FInclusions; }
    QLineEdit* edFileExclusions() const { return FExclusions; }
    QPushButton* bbFilesApply() const { return FFilesApply; }
    QPushButton* Button1() const { return FLocationsButton; }
    QPushButton* bbClearFileOptions() const { return FClearFiles; }
    QPushButton* bbFilesCancel() const { return FFilesCancel; }

    // The page-change step: on "Find in Files" the folder list is refilled for the radio buttons'
    // scope, the folders of the selected-folders setting checked; on "Find in Notes" the setting
    // takes the checked folders.
    void PageControl1Change();
    void Button1Click();
    void bbClearClick();
    void bbClearFileOptionsClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void FillLocations();
    void UpdateDefaultButton();

    TMultiDoc& FDocs;
    TSearchOptions& FOptions;
    std::function<void()> FShowLocations;

    QComboBox* FTextToFind;
    QTabWidget* FPages;
    QWidget* FNotesPage;
    QWidget* FFilesPage;
    QRadioButton* FCurrentView;
    QRadioButton* FCurrentProject;
    QRadioButton* FAllViews;
    QCheckBox* FCaseSensitive;
    QCheckBox* FWholeWord;
    QCheckBox* FFindInCaptions;
    QCheckBox* FFindInNotes;
    QCheckBox* FStoredFileNames;
    QCheckBox* FStoredDirectoryNames;
    QCheckBox* FStoredWebAddresses;
    QCheckBox* FRunInBackground;
    QPushButton* FApply;
    QPushButton* FClear;
    QPushButton* FCancel;
    QCheckBox* FFileCaseSensitive;
    QCheckBox* FFileWholeWords;
    QCheckBox* FFileIncludeText;
    QCheckBox* FIncludeSubdirectories;
    QListWidget* FLocations;
    QLineEdit* FInclusions;
    QLineEdit* FExclusions;
    QPushButton* FFilesApply;
    QPushButton* FLocationsButton;
    QPushButton* FClearFiles;
    QPushButton* FFilesCancel;
};

// Shows the dialog for the searcher (through the dialog runner) and fills the searcher when it
// was accepted: closed with OK and a text to find. Unless in help mode the dialog's state is
// written back into the settings, whether OK or Cancel closed it.
void RunSearchDialog(TSearcher& searcher, TMultiDoc& docs, bool privateBuild,
                     std::function<void()> showLocations, QWidget* parent = nullptr);

// The Search Views command of the main window: dialog, results window, thread.
void StartSearch(TfmMain& mainWindow, const TMainWindowLayout& layout);
