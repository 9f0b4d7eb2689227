#pragma once
// The note editor's own find and replace: the searches over the editor's document
// (QTextDocument::find from the editor's caret) and the two dialogs that drive them. Both dialogs
// stay open while the person finds and replaces, and are shown through the dialog runner.
// User-interface thread only.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace FindReplace
{
inline constexpr const char* kFindDialog = "dlgFind";
inline constexpr const char* kReplaceDialog = "dlgReplace";
inline constexpr const char* kFindCaption = "Find";
inline constexpr const char* kReplaceCaption = "Replace";
// Told (information, OK) when a search finds nothing: kNotFound + the text + kNotFoundEnd.
inline constexpr const char* kNotFound = "Cannot find \"";
inline constexpr const char* kNotFoundEnd = "\".";
// Told after Replace All: the count + kReplacedEnd.
inline constexpr const char* kReplacedEnd = " occurrence(s) replaced.";
} // namespace FindReplace

// What to look for and how.
struct TFindOptions {
    QString Text;
    bool MatchCase = false;
    bool WholeWord = false;
    bool Up = false; // towards the start of the text
};

// The next occurrence after the editor's selection or caret (before it when Up) becomes the
// editor's selection. False, with the selection left alone, when there is none or the text is
// empty.
bool FindNext(QTextEdit& editor, const TFindOptions& options);
// When the editor's selection is an occurrence it is replaced by the replacement; then the next
// occurrence is found. False when there is no further occurrence. Nothing is replaced in a
// read-only editor.
bool ReplaceNext(QTextEdit& editor, const TFindOptions& options, const QString& replacement);
// Every occurrence in the text, from its start, replaced as one undo step; the count replaced
// (0 in a read-only editor).
int ReplaceAll(QTextEdit& editor, const TFindOptions& options, const QString& replacement);

// The find dialog (object name "dlgFind") or the replace dialog ("dlgReplace") on an editor.
// Find Next, Replace and Replace All act at once and keep the dialog open; Cancel closes it.
// Searches that find nothing are told through the gateway.
class TFindDialog : public QDialog
{
    Q_OBJECT
public:
    enum class TKind { Find, Replace };
    // The editor must outlive the dialog.
    TFindDialog(TKind kind, QTextEdit& editor, const TFindOptions& start, QWidget* parent = nullptr);

    // What the fields say now.
    TFindOptions Options() const;
    QString Replacement() const;

    QLineEdit* FindEdit() const { return FFind; }
    QLineEdit* ReplaceEdit() const { return FReplace; }

private:
    void FindNextClick();
    void ReplaceClick();
    void ReplaceAllClick();
    void UpdateButtons();
    void TellNotFound();

    TKind FKind;
    QTextEdit& FEditor;
    QLineEdit* FFind = nullptr;
    QLineEdit* FReplace = nullptr;
    QCheckBox* FWholeWord = nullptr;
    QCheckBox* FMatchCase = nullptr;
    QRadioButton* FUp = nullptr;
    QRadioButton* FDown = nullptr;
    QPushButton* FFindNext = nullptr;
    QPushButton* FReplaceOne = nullptr;
    QPushButton* FReplaceAll = nullptr;
};
