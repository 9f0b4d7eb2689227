#pragma once
// The cell name pick list (TfmDropDown): a small modeless window right under the caret of a view
// window's note editor, holding one drop-down list of the values that the project allows in the
// named table cell at the caret (its Mappings section "Drop Lists", one line per upper-case cell
// name: NAME=value,value,... in comma text). Choosing a value writes it into the cell; cancelling
// puts the cell's text back. Each opening makes a new window, which frees itself when it closes.
//
// The window keeps its view window as its owner (it goes when that window goes) and its item by
// handle. Whatever closes it, it writes into the note only while the view window still shows that
// item with the caret's cell where it was; otherwise it closes without touching the note, and it
// closes so at once when the view window's selection leaves the item.
// User-interface thread only.

#include "UBaseObj.h"
#include "UtlIniList.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

class QComboBox;
class TNoteEditor;
class TSubdoc;
class TfmMDIChild;

namespace CellPickList
{
inline constexpr const char* kDropLists = "Drop Lists";
inline constexpr const char* kCaption = "Cell Name: ";
} // namespace CellPickList

// The values of the cell name's line in the "Drop Lists" section of the Mappings text, split as
// comma text; none when the section, the line or its value is missing or empty.
QStringList DropListValues(const TStringLines& mappings, const std::string& cellName);

// The index of the entry selected first: the one equal to the cell's text (ASCII letter case
// ignored); when a key is given (its character code, 0 for none), the first entry whose first
// character is the key's character (letter case ignored) takes its place; when neither applies,
// the first entry. Empty entries match no key. -1 for no values.
int InitialPickListChoice(const QStringList& values, const QString& cellText, int key);

class TfmDropDown : public QDialog
{
    Q_OBJECT
public:
    // The modal result: open, accepted, cancelled.
    static constexpr int kOpen = 0;
    static constexpr int kAccept = 1;
    static constexpr int kCancel = 2;

    // A pick list of the values for the cell of the paragraph (its upper-case name and its text
    // when the list opened), the entry at the index selected. The window owns it.
    TfmDropDown(TfmMDIChild& window, TSubdoc& item, int paragraph, const QString& cellName,
                const QString& cellText, const QStringList& values, int selected);
    ~TfmDropDown() override;

    QComboBox* ComboBox1() const { return FCombo; }
    int ModalResult() const { return FModalResult; }
    // The cell's text when the list opened.
    QString CellText() const { return FCellText; }

    // --- handlers (public for tests) ---------------------------------------------------------
    // Enter or Tab accepts, Escape cancels; true when the key closed the window.
    bool ComboBox1KeyUp(int key);
    // An entry chosen by the person (mouse, arrow keys, typing): accepted at once.
    void ComboBox1Change();
    // Another window became active: a choice the person made was accepted already, so the list
    // is cancelled and the cell keeps the text it had.
    void FormDeactivate();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Sets the modal result (once) and closes.
    void CloseWith(int result);
    // Writes the choice or puts the text back, when the window still shows the cell.
    void FormClose();
    // The view window still shows the item, and the paragraph is still the cell of that name.
    bool ShowsTheCell() const;

    QPointer<TfmMDIChild> FWindow;
    TObjHandle FItem;
    int FParagraph;
    QString FCellName;
    QString FCellText;
    QComboBox* FCombo = nullptr;
    int FModalResult = kOpen;
    bool FWasActive = false;
};

// Opens the pick list for the named cell at the editor's caret, for the key's character (0: no
// key) and the item the window shows. Nothing opens (nullptr) when the window shows no view, the
// note is read-only, the caret is in no named table cell, or the project has no values for that
// name. The caret goes to the start of the cell.
TfmDropDown* ShowCellPickList(TNoteEditor& editor, TfmMDIChild& window, int key, TSubdoc* item);
