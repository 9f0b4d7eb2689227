/*
 * Runs find and replace over a QTextEdit's document with QTextDocument::find, and builds the find
 * and replace dialogs that call these searches on each button click. FlagsOf turns the options
 * into find flags. FindNext searches from the editor's cursor and moves the selection; ReplaceNext
 * replaces the selection only when it is itself a match, then searches on; ReplaceAll rewrites
 * every match in one edit block. The dialog keeps a reference to the editor, reads its fields
 * afresh through Options and Replacement on every click, and reports a search that finds nothing
 * through MessageDlg.
 */
#include "noteeditor/FindReplace.h"

#include "Gateway.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

namespace
{

// Each option adds one flag; with all of them off the flags are empty, which gives a
// case-insensitive forward search that also matches inside words.
QTextDocument::FindFlags FlagsOf(const TFindOptions& options)
{
    QTextDocument::FindFlags flags;
    if (options.MatchCase)
        flags |= QTextDocument::FindCaseSensitively;
    if (options.WholeWord)
        flags |= QTextDocument::FindWholeWords;
    if (options.Up)
        flags |= QTextDocument::FindBackward;
    return flags;
}

// The selection is exactly one occurrence of the text as the options compare it.
bool SelectionIsOccurrence(const QTextEdit& editor, const TFindOptions& options)
{
    const QTextCursor selection = editor.textCursor();
    if (!selection.hasSelection())
        return false;
    QTextCursor from(editor.document());
    from.setPosition(selection.selectionStart());
    // Forward even when Up is set: a backward search from the selection's start would find a match
    // before the selection, never the selection itself.
    TFindOptions forward = options;
    forward.Up = false;
    const QTextCursor found = editor.document()->find(options.Text, from, FlagsOf(forward));
    return !found.isNull() && found.selectionStart() == selection.selectionStart() &&
           found.selectionEnd() == selection.selectionEnd();
}

} // namespace

bool FindNext(QTextEdit& editor, const TFindOptions& options)
{
    if (options.Text.isEmpty())
        return false;
    // With a cursor, find begins after its selection (before it when searching backward), so
    // repeated calls step past the match selected last time.
    const QTextCursor found = editor.document()->find(options.Text, editor.textCursor(), FlagsOf(options));
    if (found.isNull())
        return false;
    editor.setTextCursor(found);
    editor.ensureCursorVisible();
    return true;
}

bool ReplaceNext(QTextEdit& editor, const TFindOptions& options, const QString& replacement)
{
    if (options.Text.isEmpty())
        return false;
    // A selection that is not exactly one match is left alone, so the first Replace click after
    // typing the text only selects the first occurrence.
    if (!editor.isReadOnly() && SelectionIsOccurrence(editor, options)) {
        QTextCursor cursor = editor.textCursor();
        cursor.insertText(replacement);
        // insertText leaves the cursor after the replacement. For an upward search it is moved
        // back to the replacement's start, so the next search begins before it. Example: "ab" at
        // 10 replaced by "xyz" leaves the cursor at 13; moving back 3 gives 10.
        if (options.Up)
            cursor.setPosition(cursor.position() - static_cast<int>(replacement.size()));
        editor.setTextCursor(cursor);
    }
    return FindNext(editor, options);
}

int ReplaceAll(QTextEdit& editor, const TFindOptions& options, const QString& replacement)
{
    if (options.Text.isEmpty() || editor.isReadOnly())
        return 0;
    TFindOptions forward = options;
    forward.Up = false;
    const QTextDocument::FindFlags flags = FlagsOf(forward);
    QTextDocument* document = editor.document();
    // Edit blocks group the document's changes, so this separate cursor's block also takes in the
    // inserts made through the found cursors.
    QTextCursor edit(document);
    edit.beginEditBlock();
    int count = 0;
    // Starts at position 0 and goes forward whatever the caret or the Up option, so every
    // occurrence is reached once.
    QTextCursor found = document->find(options.Text, 0, flags);
    while (!found.isNull()) {
        found.insertText(replacement);
        ++count;
        // Continue after the inserted text, so that a replacement containing the text is not
        // found again.
        found = document->find(options.Text, found, flags);
    }
    edit.endEditBlock();
    return count;
}

// --- the dialogs ---------------------------------------------------------------------------------

TFindDialog::TFindDialog(TKind kind, QTextEdit& editor, const TFindOptions& start, QWidget* parent)
    : QDialog(parent), FKind(kind), FEditor(editor)
{
    using namespace FindReplace;
    const bool replace = kind == TKind::Replace;
    setObjectName(replace ? kReplaceDialog : kFindDialog);
    setWindowTitle(replace ? kReplaceCaption : kFindCaption);

    auto* fields = new QGridLayout;
    FFind = new QLineEdit(start.Text, this);
    FFind->setObjectName("edFindText");
    auto* findLabel = new QLabel("Fi&nd what:", this);
    findLabel->setBuddy(FFind);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(FFind, 0, 1);
    if (replace) {
        FReplace = new QLineEdit(this);
        FReplace->setObjectName("edReplaceText");
        auto* replaceLabel = new QLabel("Re&place with:", this);
        replaceLabel->setBuddy(FReplace);
        fields->addWidget(replaceLabel, 1, 0);
        fields->addWidget(FReplace, 1, 1);
    }

    FWholeWord = new QCheckBox("Match &whole word only", this);
    FWholeWord->setObjectName("cbWholeWord");
    FWholeWord->setChecked(start.WholeWord);
    FMatchCase = new QCheckBox("Match &case", this);
    FMatchCase->setObjectName("cbMatchCase");
    FMatchCase->setChecked(start.MatchCase);
    auto* checks = new QVBoxLayout;
    checks->addWidget(FWholeWord);
    checks->addWidget(FMatchCase);
    auto* options = new QHBoxLayout;
    options->addLayout(checks);
    // Only the find dialog has a direction; in the replace dialog FUp and FDown stay null.
    if (!replace) {
        auto* direction = new QGroupBox("Direction", this);
        auto* directionLayout = new QHBoxLayout(direction);
        FUp = new QRadioButton("&Up", direction);
        FUp->setObjectName("rbUp");
        FDown = new QRadioButton("&Down", direction);
        FDown->setObjectName("rbDown");
        (start.Up ? FUp : FDown)->setChecked(true);
        directionLayout->addWidget(FUp);
        directionLayout->addWidget(FDown);
        options->addWidget(direction);
    }

    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addLayout(options);
    left->addStretch();

    auto* buttons = new QVBoxLayout;
    FFindNext = new QPushButton("&Find Next", this);
    FFindNext->setObjectName("btnFindNext");
    // As the default button, Find Next is pressed by Enter in the text field.
    FFindNext->setDefault(true);
    buttons->addWidget(FFindNext);
    connect(FFindNext, &QPushButton::clicked, this, &TFindDialog::FindNextClick);
    if (replace) {
        FReplaceOne = new QPushButton("&Replace", this);
        FReplaceOne->setObjectName("btnReplace");
        FReplaceAll = new QPushButton("Replace &All", this);
        FReplaceAll->setObjectName("btnReplaceAll");
        buttons->addWidget(FReplaceOne);
        buttons->addWidget(FReplaceAll);
        connect(FReplaceOne, &QPushButton::clicked, this, &TFindDialog::ReplaceClick);
        connect(FReplaceAll, &QPushButton::clicked, this, &TFindDialog::ReplaceAllClick);
    }
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("btnCancel");
    buttons->addWidget(cancel);
    buttons->addStretch();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(buttons);
    // Run once at the start as well, so an empty start text leaves the buttons disabled until
    // something is typed.
    connect(FFind, &QLineEdit::textChanged, this, &TFindDialog::UpdateButtons);
    UpdateButtons();
    // Selected, so typing replaces the start text instead of adding to it.
    FFind->selectAll();
    FFind->setFocus();
}

TFindOptions TFindDialog::Options() const
{
    TFindOptions options;
    options.Text = FFind->text();
    options.MatchCase = FMatchCase->isChecked();
    options.WholeWord = FWholeWord->isChecked();
    // A null FUp gives false, so the replace dialog always searches downward.
    options.Up = FUp && FUp->isChecked();
    return options;
}

QString TFindDialog::Replacement() const
{
    // In the find dialog there is no replace field and the replacement is empty.
    return FReplace ? FReplace->text() : QString();
}

void TFindDialog::UpdateButtons()
{
    const bool any = !FFind->text().isEmpty();
    FFindNext->setEnabled(any);
    if (FReplaceOne) {
        // The editor's read-only state is read only when the find text changes.
        FReplaceOne->setEnabled(any && !FEditor.isReadOnly());
        FReplaceAll->setEnabled(any && !FEditor.isReadOnly());
    }
}

void TFindDialog::TellNotFound()
{
    using namespace FindReplace;
    MessageDlg(kNotFound + FFind->text().toStdString() + kNotFoundEnd, mtInformation, mbOK);
}

void TFindDialog::FindNextClick()
{
    if (!FindNext(FEditor, Options()))
        TellNotFound();
}

void TFindDialog::ReplaceClick()
{
    // False also follows a replacement of the last occurrence, so "not found" can be told after
    // text was replaced.
    if (!ReplaceNext(FEditor, Options(), Replacement()))
        TellNotFound();
}

void TFindDialog::ReplaceAllClick()
{
    const int count = ReplaceAll(FEditor, Options(), Replacement());
    // A read-only editor also gives 0 here and is told as not found.
    if (count == 0)
        TellNotFound();
    else
        MessageDlg(std::to_string(count) + FindReplace::kReplacedEnd, mtInformation, mbOK);
}
