#pragma once
// The references database window: every reference of the open projects, of one kind (the tab) and
// of one project or all of them, narrowed as the user types; the user adds, edits, deletes, opens,
// copies and pastes references, edits their descriptor, key words and notes, and ticks the
// references an item uses. The model (TReferencesDatabase) decides; the window shows it and hands
// it the user's actions. User-interface thread only.

#include "references/ReferencesDatabase.h"

#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class TMultiDoc;
class TSubdoc;

class TfmLocations : public QDialog
{
    Q_OBJECT
public:
    static constexpr const char* kObjectName = "fmLocations";
    static constexpr const char* kCaption = "References Database";
    // The delete question: kRemovePrefix, the reference's value, kRemoveSuffix.
    static constexpr const char* kRemovePrefix = "Do you wish to remove\r\n";
    static constexpr const char* kRemoveSuffix = "\r\nfrom the database?";

    // Loads the references of the open projects for the item (nil for none) and lists those of the
    // kind (0 for all kinds lists web addresses). The projects and the item are borrowed for the
    // window's life.
    TfmLocations(TMultiDoc& docs, int kind, TSubdoc* item, QWidget* parent = nullptr);
    ~TfmLocations() override;

    TReferencesDatabase& Database() { return *FDatabase; }
    // The reference of the selected line; nil when none is selected.
    TDataStore* SelectedReference() const;

    // The controls, by the names they have in the layout.
    QLineEdit* edSearch() const { return FSearch; }
    QComboBox* cbProjects() const { return FProjects; }
    QTabBar* tcTabs() const { return FTabs; }
    QListView* cbListing() const { return FListing; }
    QLineEdit* edDescriptor() const { return FDescriptor; }
    QLineEdit* edKeyWords() const { return FKeyWords; }
    QPlainTextEdit* reNotes1() const { return FNotes1; }
    QPlainTextEdit* reNotes2() const { return FNotes2; }
    QPushButton* bbAdd() const { return FAdd; }
    QPushButton* bbDelete() const { return FDelete; }
    QPushButton* bbEdit() const { return FEdit; }
    QPushButton* bbCopy() const { return FCopy; }
    QPushButton* bbPaste() const { return FPaste; }
    QPushButton* bbClear() const { return FClear; }
    QPushButton* bbExport() const { return FExport; }
    QPushButton* bbOpen() const { return FOpen; }
    QPushButton* bbCancel() const { return FCancel; }
    QPushButton* bbClose() const { return FClose; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TListingModel;

    void BuildLayout();
    // Runs a handler; what it throws goes to the program's handler of uncaught exceptions.
    void Guarded(const std::function<void()>& handler);

    // The steps the handlers share.
    void FillSource();
    void ListLines();
    void RefreshLines();
    // The reference last added or edited is selected and marked when it is listed; otherwise the
    // selected line stays, or the first is selected. Nil for an empty listing.
    TDataStore* SelectReference();
    void ShowReference(TDataStore* reference);
    void ShowSelectedReference() { ShowReference(SelectReference()); }
    void Refill();
    void UpdateButtons();
    int SelectedRow() const;
    void SelectRow(int row);
    // The reference whose texts the four boxes show; nil when they show none.
    TDataStore* ShownReference() const;
    // The boxes' texts go into the reference they show; true when that changed it.
    bool ApplyChanges();

    void FocusDescriptor();
    void bbAddClick();
    void bbDeleteClick();
    void bbEditClick();
    void bbOpenClick();
    void bbCopyClick();
    void bbPasteClick();
    void bbClearClick();
    void bbCloseClick();
    void cbProjectsChange();
    void tcTabsChange();
    void cbListingClickCheck(int row, bool checked);
    void edSearchChange();
    void edDescriptorEnter();
    void edDescriptorExit();

    std::unique_ptr<TReferencesDatabase> FDatabase;
    TObjHandle FShown = 0; // the reference whose texts the four boxes show

    QLineEdit* FSearch;
    QComboBox* FProjects;
    QTabBar* FTabs;
    QListView* FListing;
    TListingModel* FListingModel;
    QLineEdit* FDescriptor;
    QLineEdit* FKeyWords;
    QPlainTextEdit* FNotes1;
    QPlainTextEdit* FNotes2;
    QPushButton* FAdd;
    QPushButton* FDelete;
    QPushButton* FEdit;
    QPushButton* FCopy;
    QPushButton* FPaste;
    QPushButton* FClear;
    QPushButton* FExport;
    QPushButton* FOpen;
    QPushButton* FCancel;
    QPushButton* FClose;
    QCheckBox* FHint;
};

// Shows the references database window (through the dialog runner) over the open projects, on the
// kind and for the item (nil for none). Closed with OK after a change, the item's marks become its
// key lists and the projects whose references changed are stored and marked modified.
void ShowReferencesDatabase(TMultiDoc& docs, int kind, TSubdoc* item, QWidget* parent = nullptr);
