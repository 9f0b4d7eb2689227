#pragma once
// The Turbo Search dialog: lists the items of a scope (the current view, the current project, one
// open project or all of them) by their path captions and narrows the list word by word as the
// user types, optionally matching the items' notes too, and previews the selected item's note.
// "&GO" returns the selected item; "Create View" makes a view window of the listed items and
// returns none.
//
// The list is filled and searched by a runner (TTurboRunner) that keeps the event loop going: the
// path captions are added in steps, the notes' texts are extracted on worker threads while the
// dialog opens (and kept in the projects' caches for the next dialog), and a large scope is
// searched in parts on the workers. A key typed meanwhile is searched once they are ready; "&GO"
// and "Create View" pressed meanwhile act on the results of the last key once they are in.
// User-interface thread only.

#include "UBaseObj.h"
#include "search/TurboRunner.h"
#include "outline/UTurboSearch.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QAbstractListModel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListView;
class QPushButton;
class QSplitter;
class TComDoc;
class TMainWindowPort;
class TMultiDoc;
class TNoteEditor;
class TSubdoc;

class TfmTurboSearch : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmTurboSearch";
    static constexpr const char* kCaption = "Turbo Search";
    static constexpr const char* kCurrentView = "<CURRENT VIEW ONLY>";
    static constexpr const char* kCurrentProject = "<CURRENT PROJECT>";
    static constexpr const char* kAllProjects = "<ALL OPEN PROJECTS>";
    static constexpr const char* kViewCaptionPrefix = "Search Key: ";

    // The scope list is filled from the open projects and the items of the current view (an
    // empty list offers no "<CURRENT VIEW ONLY>"), its first entry chosen, and the list shows
    // every item of that scope. The projects, the items and the main window are borrowed for
    // the dialog's life.
    TfmTurboSearch(TMultiDoc& docs, const std::vector<TSubdoc*>& currentView, TMainWindowPort& mainWindow,
                   QWidget* parent = nullptr);
    ~TfmTurboSearch() override;

    // The item of the selected line; nil when no line is selected or its item is gone.
    TSubdoc* SelectedItem() const;

    // The controls, by the names they have in the layout.
    QLineEdit* edSearch() const { return FSearch; }
    QComboBox* cbProjects() const { return FProjects; }
    QListView* lbDescriptors() const { return FDescriptors; }
    TNoteEditor* wpItemNote() const { return FItemNote; }
    QGroupBox* Panel3() const { return FNotesPanel; }
    QCheckBox* cbIncludeText() const { return FIncludeText; }
    QCheckBox* cbShowItemNote() const { return FShowItemNote; }
    QPushButton* bbGo() const { return FGo; }
    QPushButton* BitBtn1() const { return FCancel; }
    QPushButton* bbCreateView() const { return FCreateView; }
    // The filter behind the list, and what fills and searches it.
    const TTurboSearch& Filter() const { return FFilter; }
    const TTurboRunner& Runner() const { return *FRunner; }
    // The list may change yet: a fill, the notes a search waits for, or a search is under way.
    bool Busy() const { return FRunner->Busy(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What a scope entry stands for.
    enum TScope { scCurrentView, scProject, scAllProjects };

    void BuildLayout();
    void FillScopes(const std::vector<TSubdoc*>& currentView);
    void FillSource();
    // The list := the filter's results; the first line selected when none is and there is one.
    void ListResults();
    void SelectRow(int row);
    // The runner's new results: listed and previewed, then a command that waited for them run.
    void ResultsIn();
    int SelectedRow() const;
    // The preview := the selected item's note, or nothing when no line is selected or the
    // preview is hidden.
    void RefreshPreview();
    void ClearPreview();

    void cbProjectsChange();
    void edSearchChange();
    void cbIncludeTextClick();
    void cbShowItemNoteClick();
    void bbGoClick();
    void bbCreateViewClick();
    void CreateView();

    TMultiDoc& FDocs;
    TMainWindowPort& FMainWindow;
    std::vector<TObjHandle> FCurrentView; // the items handed in, by handle
    TTurboSearch FFilter;
    std::unique_ptr<TTurboRunner> FRunner; // goes before the filter it works on
    TObjHandle FPreviewed = 0;             // the item whose note the preview shows
    bool FGoWanted = false;                // "&GO" waits for the results of the last key
    bool FCreateViewWanted = false;        // and so does "Create View"

    QLineEdit* FSearch;
    QComboBox* FProjects;
    QListView* FDescriptors;
    QAbstractListModel* FResultsModel;
    QSplitter* FSplitter;
    QGroupBox* FNotesPanel;
    TNoteEditor* FItemNote;
    QCheckBox* FIncludeText;
    QCheckBox* FShowItemNote;
    QPushButton* FGo;
    QPushButton* FCancel;
    QPushButton* FCreateView;
};

// Shows the Turbo Search dialog (through the dialog runner) over the open projects, offering the
// items of the current view; returns the item chosen with "&GO" or a double-click, nil otherwise.
TSubdoc* RunTurboSearch(TMultiDoc& docs, const std::vector<TSubdoc*>& currentView,
                        TMainWindowPort& mainWindow, QWidget* parent = nullptr);
