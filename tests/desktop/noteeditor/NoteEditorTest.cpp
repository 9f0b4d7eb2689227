#include "noteeditor/NoteEditor.h"

#include "RtfDocument.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(widget, &release);
}

void Type(QWidget* widget, const QString& text)
{
    for (QChar c : text)
        Press(widget, c.isLetter() ? c.toUpper().unicode() : c.unicode(), Qt::NoModifier, QString(c));
}

class NoteEditorTest : public ::testing::Test
{
protected:
    TNoteEditor Editor;

    TWPRichText& Rich() { return Editor.RichText(); }

    // The shown rich text holds the lines as paragraphs, caret at the start, editor unmodified.
    void Load(const QString& lines)
    {
        Rich().LoadFromPlainText(lines);
        Rich().CaretToStart();
        Settle();
        Editor.SetModified(false);
    }

    // Lets the editor take over what the program did to the rich text.
    static void Settle() { QApplication::processEvents(); }
};

TEST_F(NoteEditorTest, TypingEditsTheRichTextMarksModifiedAndRaisesTheSignals)
{
    QSignalSpy changed(&Editor, &TNoteEditor::Changed);
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    ASSERT_FALSE(Editor.Modified());

    Type(&Editor, QStringLiteral("ab"));

    EXPECT_TRUE(Editor.Modified());
    EXPECT_EQ(Rich().PlainText(), QStringLiteral("ab"));
    EXPECT_EQ(Rich().CPPosition(), 2);
    // One edit each, and each key raised the signal before its edit.
    EXPECT_EQ(edited.count(), 2);
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(NoteEditorTest, EveryKeyRaisesTheChangeSignalFirst)
{
    Load(QStringLiteral("one"));
    int changesWhenEdited = -1;
    int changes = 0;
    QObject::connect(&Editor, &TNoteEditor::Changed, [&] { ++changes; });
    QObject::connect(&Editor, &TNoteEditor::DocumentEdited, [&] {
        if (changesWhenEdited < 0)
            changesWhenEdited = changes;
    });
    Type(&Editor, QStringLiteral("x"));
    EXPECT_EQ(changesWhenEdited, 1); // the key's signal came before the edit's
}

TEST_F(NoteEditorTest, ShowingARichTextRaisesNothingAndClearsModified)
{
    TWPRichText other;
    other.LoadFromPlainText(QStringLiteral("first\nsecond"));
    other.SetCPPosition(8);
    const std::string before = other.SaveToRtf();
    Editor.SetModified(true);
    QSignalSpy changed(&Editor, &TNoteEditor::Changed);
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    QSignalSpy paragraph(&Editor, &TNoteEditor::ParagraphChanged);
    QSignalSpy shown(&Editor, &TNoteEditor::RichTextShown);

    Editor.SetRichText(&other);
    Settle();

    EXPECT_EQ(&Editor.RichText(), &other);
    EXPECT_EQ(Editor.document(), &other.Document());
    EXPECT_EQ(Editor.textCursor().position(), 8); // the rich text's caret
    EXPECT_FALSE(Editor.Modified());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(paragraph.count(), 0);
    EXPECT_EQ(shown.count(), 1);
    EXPECT_EQ(other.SaveToRtf(), before);

    Editor.SetRichText(nullptr);
    EXPECT_TRUE(Editor.ShowsOwnRichText());
}

TEST_F(NoteEditorTest, ShowingKeepsTheDocumentsDefaultFontWhateverTheWidgetsFont)
{
    TWPRichText other;
    other.SetDefaultFont(QStringLiteral("Times New Roman"), 13);
    const QFont before = other.Document().defaultFont();
    Editor.SetRichText(&other);
    Editor.setFont(QFont(QStringLiteral("Courier New"), 20));
    EXPECT_EQ(other.Document().defaultFont(), before);
    EXPECT_EQ(Editor.RichText().Document().defaultFont().pointSizeF(), 13);
    Editor.SetRichText(nullptr);
    EXPECT_EQ(Editor.document()->defaultFont().pointSizeF(), 11);
}

// The view window holds its own flag while it loads a note: a load into the shown rich text is an
// edit like any other (both signals), and the window tells it apart by that flag.
TEST_F(NoteEditorTest, ALoadIntoTheShownRichTextIsSeenWhileTheCallersFlagIsSet)
{
    bool loading = false;
    int whileLoading = 0;
    int otherwise = 0;
    QObject::connect(&Editor, &TNoteEditor::Changed, [&] { ++(loading ? whileLoading : otherwise); });
    QObject::connect(&Editor, &TNoteEditor::DocumentEdited, [&] { ++(loading ? whileLoading : otherwise); });

    loading = true;
    Rich().LoadFromRtf("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 Loaded note\\par second\\par}");
    loading = false;
    Settle();

    EXPECT_GT(whileLoading, 0);
    EXPECT_EQ(otherwise, 0);
    EXPECT_EQ(Editor.toPlainText().left(11), QStringLiteral("Loaded note"));
    // The caret the load left in the rich text is the one shown.
    EXPECT_EQ(Editor.textCursor().position(), 0);
}

struct TCaretKey {
    const char* Name;
    int Key;
    Qt::KeyboardModifiers Modifiers;
};

// Caret keys raise the change signal (and set the editor's own flag) but never edit the
// document: the document's own change must not fire, or viewing would mark notes modified.
TEST_F(NoteEditorTest, CaretKeysRaiseTheChangeSignalButNeverEditTheDocument)
{
    const TCaretKey keys[] = {
        {"Right", Qt::Key_Right, Qt::NoModifier},
        {"Left", Qt::Key_Left, Qt::NoModifier},
        {"Down", Qt::Key_Down, Qt::NoModifier},
        {"Up", Qt::Key_Up, Qt::NoModifier},
        {"End", Qt::Key_End, Qt::NoModifier},
        {"Home", Qt::Key_Home, Qt::NoModifier},
        {"PageDown", Qt::Key_PageDown, Qt::NoModifier},
        {"PageUp", Qt::Key_PageUp, Qt::NoModifier},
        {"Ctrl+End", Qt::Key_End, Qt::ControlModifier},
        {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier},
        {"Ctrl+Right", Qt::Key_Right, Qt::ControlModifier},
        {"Ctrl+Left", Qt::Key_Left, Qt::ControlModifier},
        {"Shift+Right", Qt::Key_Right, Qt::ShiftModifier},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier},
        {"Shift+End", Qt::Key_End, Qt::ShiftModifier},
        {"Shift", Qt::Key_Shift, Qt::ShiftModifier},
        {"Control", Qt::Key_Control, Qt::ControlModifier},
        {"Ctrl+C", Qt::Key_C, Qt::ControlModifier},
    };
    Rich().LoadFromRtf(
        "{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0\\fs22 First {\\b line}\\par Second line\\par "
        "Third line\\par}");
    Rich().CaretToStart();
    Settle();
    const std::string before = Rich().SaveToRtf();
    Rich().SetModified(false);
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    for (const TCaretKey& key : keys) {
        SCOPED_TRACE(key.Name);
        Editor.SetModified(false);
        QSignalSpy changed(&Editor, &TNoteEditor::Changed);
        Press(&Editor, key.Key, key.Modifiers);
        Settle();
        EXPECT_EQ(changed.count(), 1);
        EXPECT_TRUE(Editor.Modified());
        EXPECT_EQ(edited.count(), 0);
    }
    EXPECT_FALSE(Rich().Modified());
    EXPECT_EQ(Rich().SaveToRtf(), before);
}

TEST_F(NoteEditorTest, ShowingScrollingClickingAndFocusNeverEditTheDocument)
{
    QString lines;
    for (int i = 0; i < 80; ++i)
        lines += QStringLiteral("Line %1 of a long note\n").arg(i);
    Load(lines);
    const std::string before = Rich().SaveToRtf();
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    QSignalSpy changed(&Editor, &TNoteEditor::Changed);

    Editor.resize(300, 200);
    Editor.show();
    Settle();
    Editor.ScrollBy(7);
    Editor.ScrollBy(-3);
    Editor.ScrollToTop();
    Editor.setFocus();
    const QPoint inside = Editor.cursorRect(Editor.textCursor()).center() + QPoint(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, inside, Editor.viewport()->mapToGlobal(inside),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor.viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, Editor.viewport()->mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Editor.viewport(), &release);
    EXPECT_EQ(Rich().CPPosition(), Editor.textCursor().position()); // the click moved both
    Editor.resize(500, 260);
    Settle();

    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(Editor.Modified());
    EXPECT_EQ(Rich().SaveToRtf(), before);
}

TEST_F(NoteEditorTest, TheRichTextsCaretFollowsThePersonsKeys)
{
    Load(QStringLiteral("alpha\nbeta"));
    Press(&Editor, Qt::Key_Right);
    EXPECT_EQ(Rich().CPPosition(), 1);
    Press(&Editor, Qt::Key_Down);
    EXPECT_EQ(Rich().CurrentParagraph(), 1);
    Press(&Editor, Qt::Key_Home);
    Press(&Editor, Qt::Key_Right, Qt::ShiftModifier);
    Press(&Editor, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(Rich().HasSelection());
    EXPECT_EQ(Rich().SelectedText(), QStringLiteral("be"));
}

TEST_F(NoteEditorTest, TheWidgetTakesTheCaretTheProgramPutsInTheRichText)
{
    Load(QStringLiteral("alpha\nbeta\ngamma"));
    Rich().SetCPPosition(8);
    Editor.SyncCaret();
    EXPECT_EQ(Editor.textCursor().position(), 8);

    Rich().SetSelection(11, 3);
    Editor.SyncCaret();
    EXPECT_EQ(Editor.textCursor().selectedText(), QStringLiteral("gam"));

    // After an edit of the program without being asked, once control is back in the event loop.
    Rich().SetCPPosition(0);
    Rich().InsertText(QStringLiteral("> "));
    Settle();
    EXPECT_EQ(Editor.textCursor().position(), 2);
    EXPECT_FALSE(Editor.textCursor().hasSelection());

    // And before the next key, which then acts there.
    Rich().SetCPPosition(4);
    Type(&Editor, QStringLiteral("Z"));
    EXPECT_EQ(Rich().ParagraphText(0), QStringLiteral("> alZpha"));
}

TEST_F(NoteEditorTest, CaretsSetThroughTheWidgetsOwnCallsReachTheRichTextAtOnce)
{
    Load(QStringLiteral("alpha\nbeta"));
    Editor.selectAll();
    EXPECT_EQ(Rich().SelectionLength(), Rich().EndPosition());
    Editor.moveCursor(QTextCursor::End);
    EXPECT_EQ(Rich().CPPosition(), Rich().EndPosition());
    EXPECT_FALSE(Rich().HasSelection());
    QTextCursor cursor = Editor.textCursor();
    cursor.setPosition(3);
    Editor.setTextCursor(cursor);
    EXPECT_EQ(Rich().CPPosition(), 3);
    Settle();
    EXPECT_EQ(Editor.textCursor().position(), 3);
}

TEST_F(NoteEditorTest, EditsOfTheProgramThroughTheRichTextKeepItsCaret)
{
    Load(QStringLiteral("alpha"));
    Press(&Editor, Qt::Key_End);
    // The program writes at a place of its own; the widget's caret moves with the text meanwhile
    // but must not pull the rich text's caret back.
    Rich().SetCPPosition(0);
    Rich().InsertText(QStringLiteral(">> "));
    EXPECT_EQ(Rich().CPPosition(), 3);
    Rich().InsertText(QStringLiteral("!"));
    EXPECT_EQ(Rich().ParagraphText(0), QStringLiteral(">> !alpha"));
    Settle();
    EXPECT_EQ(Editor.textCursor().position(), 4);
}

TEST_F(NoteEditorTest, AParagraphKeepsItsIdentityWhileTypedIntoAndAnotherHasItsOwn)
{
    Load(QStringLiteral("first\nsecond\nthird"));
    const quintptr first = Editor.CurrentParagraphId();
    ASSERT_NE(first, 0u);
    QSignalSpy paragraph(&Editor, &TNoteEditor::ParagraphChanged);

    Type(&Editor, QStringLiteral("typed "));
    Press(&Editor, Qt::Key_Right);
    EXPECT_EQ(Editor.CurrentParagraphId(), first);
    EXPECT_EQ(paragraph.count(), 0);

    Press(&Editor, Qt::Key_Down);
    ASSERT_EQ(paragraph.count(), 1);
    const quintptr second = paragraph.at(0).at(0).value<quintptr>();
    EXPECT_NE(second, first);
    EXPECT_EQ(Editor.CurrentParagraphId(), second);

    Press(&Editor, Qt::Key_Up);
    ASSERT_EQ(paragraph.count(), 2);
    EXPECT_EQ(paragraph.at(1).at(0).value<quintptr>(), first);

    // A caret the program moves is reported too, once the editor takes it.
    Rich().SetCPPosition(Rich().ParagraphStart(2));
    Editor.SyncCaret();
    ASSERT_EQ(paragraph.count(), 3);
    const quintptr third = paragraph.at(2).at(0).value<quintptr>();
    EXPECT_NE(third, first);
    EXPECT_NE(third, second);
}

TEST_F(NoteEditorTest, EnterMakesANewParagraphAndSaysSo)
{
    Load(QStringLiteral("first"));
    Press(&Editor, Qt::Key_End);
    const quintptr first = Editor.CurrentParagraphId();
    QSignalSpy created(&Editor, &TNoteEditor::ParagraphCreated);
    QSignalSpy paragraph(&Editor, &TNoteEditor::ParagraphChanged);

    Press(&Editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));

    EXPECT_EQ(Rich().ParagraphCount(), 2);
    ASSERT_EQ(created.count(), 1);
    const quintptr made = created.at(0).at(0).value<quintptr>();
    EXPECT_EQ(made, Editor.CurrentParagraphId());
    EXPECT_NE(made, first);
    ASSERT_EQ(paragraph.count(), 1);
    EXPECT_EQ(paragraph.at(0).at(0).value<quintptr>(), made);
    // The paragraph above kept its identity.
    EXPECT_EQ(TNoteEditor::ExistingParagraphId(Rich().Document().firstBlock()), first);

    // Typing and loads are no new paragraphs.
    Type(&Editor, QStringLiteral("x"));
    Rich().LoadFromPlainText(QStringLiteral("a\nb\nc"));
    Settle();
    EXPECT_EQ(created.count(), 1);
}

TEST_F(NoteEditorTest, PastedParagraphsOutsideATableAreNewParagraphs)
{
    Load(QStringLiteral("text"));
    Press(&Editor, Qt::Key_End);
    QSignalSpy created(&Editor, &TNoteEditor::ParagraphCreated);
    QMimeData plain;
    plain.setText(QStringLiteral(" one\ntwo\nthree"));
    Editor.insertFromMimeData(&plain);
    EXPECT_EQ(Rich().ParagraphCount(), 3);
    EXPECT_EQ(Rich().CurrentParagraph(), 2);
    ASSERT_EQ(created.count(), 1);
    EXPECT_EQ(created.at(0).at(0).value<quintptr>(), Editor.CurrentParagraphId());
}

// A table cell holds one paragraph: Enter and pasted paragraphs become line separators.
class NoteEditorTableTest : public NoteEditorTest
{
protected:
    void SetUp() override
    {
        Rich().InsertTable(2, 2);
        Settle();
        Rich().SetCPPosition(FirstCell());
        Settle();
        ASSERT_NE(Editor.textCursor().currentTable(), nullptr);
        Paragraphs = Rich().ParagraphCount();
    }
    int FirstCell() const
    {
        for (int p = 0; p < Editor.RichText().ParagraphCount(); ++p)
            if (Editor.RichText().IsTableCell(p))
                return Editor.RichText().ParagraphStart(p);
        return -1;
    }
    int Paragraphs = 0;
};

TEST_F(NoteEditorTableTest, EnterInACellInsertsALineSeparator)
{
    QSignalSpy created(&Editor, &TNoteEditor::ParagraphCreated);
    const int cell = Rich().CurrentParagraph();
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        Type(&Editor, QStringLiteral("ab"));
        Press(&Editor, key, Qt::NoModifier, QStringLiteral("\r"));
    }
    Type(&Editor, QStringLiteral("c"));

    EXPECT_EQ(Rich().ParagraphCount(), Paragraphs);
    EXPECT_EQ(Rich().ParagraphText(cell), QStringLiteral("ab\u2028ab\u2028c"));
    EXPECT_TRUE(Rich().IsTableCell(cell));
    EXPECT_EQ(created.count(), 0);
}

TEST_F(NoteEditorTableTest, ParagraphsPastedIntoACellBecomeLinesOfIt)
{
    const int cell = Rich().CurrentParagraph();
    QMimeData plain;
    plain.setText(QStringLiteral("one\ntwo\nthree"));
    Editor.insertFromMimeData(&plain);
    QMimeData html;
    html.setHtml(QStringLiteral("<p>four</p><p><b>five</b></p>"));
    Editor.insertFromMimeData(&html);

    EXPECT_EQ(Rich().ParagraphCount(), Paragraphs);
    EXPECT_EQ(Rich().ParagraphText(cell), QStringLiteral("one\u2028two\u2028threefour\u2028five"));
    // The formats of the pasted text stay.
    QTextCursor at(&Rich().Document());
    at.setPosition(Rich().ParagraphStart(cell) + Rich().ParagraphText(cell).size());
    EXPECT_GE(at.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(NoteEditorTableTest, ReadOnlyEnterInACellDoesNothing)
{
    Editor.SetReadOnly(true);
    EXPECT_TRUE(Rich().ReadOnly());
    const QString before = Rich().PlainText();
    Press(&Editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    Type(&Editor, QStringLiteral("x"));
    EXPECT_EQ(Rich().PlainText(), before);
}

struct TItemKey {
    const char* Name;
    int Key;
    bool Next;
};

TEST_F(NoteEditorTest, CtrlWithPageOrArrowKeysAskForTheOtherItemAndAreConsumed)
{
    const TItemKey keys[] = {{"Ctrl+Down", Qt::Key_Down, true},
                             {"Ctrl+PageDown", Qt::Key_PageDown, true},
                             {"Ctrl+Up", Qt::Key_Up, false},
                             {"Ctrl+PageUp", Qt::Key_PageUp, false}};
    for (const TItemKey& key : keys) {
        SCOPED_TRACE(key.Name);
        Load(QStringLiteral("first\nsecond\nthird"));
        Rich().SetCPPosition(Rich().ParagraphStart(1) + 2);
        Settle();
        QSignalSpy next(&Editor, &TNoteEditor::NextItemRequested);
        QSignalSpy previous(&Editor, &TNoteEditor::PreviousItemRequested);
        QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
        QSignalSpy changed(&Editor, &TNoteEditor::Changed);
        QKeyEvent press(QEvent::KeyPress, key.Key, Qt::ControlModifier);
        QApplication::sendEvent(&Editor, &press);

        EXPECT_TRUE(press.isAccepted());
        EXPECT_EQ(next.count(), key.Next ? 1 : 0);
        EXPECT_EQ(previous.count(), key.Next ? 0 : 1);
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(edited.count(), 0);
        // The caret went to the start, not one line up or down.
        EXPECT_EQ(Rich().CPPosition(), 0);
        EXPECT_EQ(Editor.textCursor().position(), 0);
    }
}

TEST_F(NoteEditorTest, TheNoteTheWindowLoadsForTheNextItemIsShownFromItsStart)
{
    Load(QStringLiteral("first note\nmore"));
    Press(&Editor, Qt::Key_End, Qt::ControlModifier);
    QObject::connect(&Editor, &TNoteEditor::NextItemRequested, [&] {
        Rich().LoadFromPlainText(QStringLiteral("the next item's note\nwith two lines"));
    });
    Press(&Editor, Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Editor.toPlainText(), QStringLiteral("the next item's note\nwith two lines"));
    EXPECT_EQ(Editor.textCursor().position(), 0);
    EXPECT_EQ(Rich().CPPosition(), 0);
}

TEST_F(NoteEditorTest, ReadOnlyKeepsTheTextButTheCaretMoves)
{
    Load(QStringLiteral("protected\nnote"));
    Editor.SetReadOnly(true);
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    Type(&Editor, QStringLiteral("xy"));
    Press(&Editor, Qt::Key_Delete);
    Press(&Editor, Qt::Key_Down);
    QMimeData plain;
    plain.setText(QStringLiteral("pasted"));
    Editor.insertFromMimeData(&plain);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    Editor.MergeCharFormat(bold);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(Rich().PlainText(), QStringLiteral("protected\nnote"));
    EXPECT_EQ(Rich().CurrentParagraph(), 1);

    Editor.SetReadOnly(false);
    EXPECT_FALSE(Rich().ReadOnly());
    Type(&Editor, QStringLiteral("x"));
    EXPECT_EQ(Rich().ParagraphText(1), QStringLiteral("xnote"));
}

TEST_F(NoteEditorTest, ScrollByMovesByTheScrollBarsStep)
{
    QString lines;
    for (int i = 0; i < 200; ++i)
        lines += QStringLiteral("Line %1\n").arg(i);
    Load(lines);
    Editor.resize(300, 200);
    Editor.show();
    Settle();
    QScrollBar* bar = Editor.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10 * bar->singleStep());
    Editor.ScrollToTop();
    ASSERT_EQ(bar->value(), 0);
    const int caret = Editor.textCursor().position();
    Editor.ScrollBy(7);
    EXPECT_EQ(bar->value(), 7 * bar->singleStep());
    Editor.ScrollBy(-3);
    EXPECT_EQ(bar->value(), 4 * bar->singleStep());
    Editor.ScrollToTop();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(Editor.textCursor().position(), caret);
}

TEST_F(NoteEditorTest, UpdateBracketsNestAndOnlyTheOutermostDrawsAgain)
{
    Editor.BeginUpdate();
    Editor.BeginUpdate();
    EXPECT_FALSE(Editor.viewport()->updatesEnabled());
    Editor.EndUpdate();
    EXPECT_TRUE(Editor.Updating());
    EXPECT_FALSE(Editor.viewport()->updatesEnabled());
    Editor.EndUpdate();
    EXPECT_FALSE(Editor.Updating());
    EXPECT_TRUE(Editor.viewport()->updatesEnabled());
    Editor.EndUpdate(); // one too many does no harm
    EXPECT_TRUE(Editor.viewport()->updatesEnabled());
}

TEST_F(NoteEditorTest, FormatsGoOnTheSelectionOrOnWhatIsTypedNext)
{
    Load(QStringLiteral("plain words"));
    Rich().SetSelection(0, 5);
    Editor.SyncCaret();
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    Editor.MergeCharFormat(bold);
    EXPECT_EQ(edited.count(), 1);
    QTextCursor at(&Rich().Document());
    at.setPosition(3);
    EXPECT_GE(at.charFormat().fontWeight(), QFont::Bold);
    at.setPosition(8);
    EXPECT_LT(at.charFormat().fontWeight(), QFont::Bold);

    // No selection: only the writing attributes change, and the next typed text takes them.
    Press(&Editor, Qt::Key_End);
    QTextCharFormat italic;
    italic.setFontItalic(true);
    Editor.MergeCharFormat(italic);
    EXPECT_EQ(edited.count(), 1);
    EXPECT_TRUE(Rich().WritingAttributes().fontItalic());
    Type(&Editor, QStringLiteral("x"));
    at.setPosition(Rich().EndPosition());
    EXPECT_TRUE(at.charFormat().fontItalic());
}

TEST_F(NoteEditorTest, ApplyFontGivesFamilySizeStyleAndColour)
{
    Load(QStringLiteral("some text"));
    Rich().SetSelection(0, 4);
    Editor.SyncCaret();
    QFont font(QStringLiteral("Courier New"), 14);
    font.setItalic(true);
    Editor.ApplyFont(font, QColor(192, 0, 0));

    QTextCursor at(&Rich().Document());
    at.setPosition(2);
    const QTextCharFormat format = at.charFormat();
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(format.fontPointSize(), 14);
    EXPECT_TRUE(format.fontItalic());
    EXPECT_LT(format.fontWeight(), QFont::DemiBold);
    EXPECT_EQ(format.foreground().color(), QColor(192, 0, 0));
    // What the RTF keeps of it.
    const std::string rtf = Rich().SaveToRtf();
    EXPECT_NE(rtf.find("Courier New"), std::string::npos);
    EXPECT_NE(rtf.find("\\fs28"), std::string::npos);
}

TEST_F(NoteEditorTest, AlignmentAndBulletsGoOnEveryParagraphOfTheSelection)
{
    Load(QStringLiteral("one\ntwo\nthree"));
    Rich().SetSelection(1, Rich().ParagraphStart(1) + 1);
    Editor.SyncCaret();
    Editor.SetParagraphAlignment(Qt::AlignHCenter);
    Editor.SetBullets(true);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        QTextBlock block = Rich().Document().findBlockByNumber(p);
        EXPECT_TRUE(block.blockFormat().alignment() & Qt::AlignHCenter);
        EXPECT_EQ(Rich().ListLevel(p), 0);
    }
    EXPECT_FALSE(Rich().Document().findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHCenter);
    EXPECT_EQ(Rich().ListLevel(2), -1);
    Editor.SetBullets(false);
    EXPECT_EQ(Rich().ListLevel(0), -1);
}

// Dark pixels the editor draws in its first line of the paragraph, left of where the paragraph's
// text starts: the bullet of a list item, nothing otherwise.
int InkBeforeText(QTextEdit& editor, int paragraph)
{
    editor.verticalScrollBar()->setValue(0);
    const QTextBlock block = editor.document()->findBlockByNumber(paragraph);
    const QRectF box = editor.document()->documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineAt(0);
    const int textLeft = static_cast<int>(box.left() + line.naturalTextRect().left());
    const QImage image = editor.viewport()->grab().toImage();
    int ink = 0;
    for (int y = static_cast<int>(box.top() + line.y());
         y < static_cast<int>(box.top() + line.y() + line.height()); ++y)
        for (int x = 0; x < textLeft - 1; ++x)
            ink += image.valid(x, y) && qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return ink;
}

// The list button on a selection makes its paragraphs bullet items that the editor draws with their
// bullets, that the note's RTF keeps and that come back as the same list when the RTF is read.
TEST_F(NoteEditorTest, BulletsToggledOnASelectionAreDrawnSavedAndReadBack)
{
    Editor.resize(300, 200);
    Editor.show();
    Load(QStringLiteral("one\ntwo\nthree"));
    Rich().SetSelection(1, Rich().ParagraphStart(1) + 1);
    Editor.SyncCaret();
    Editor.SetBullets(true);
    Settle();

    const QTextDocument& doc = Rich().Document();
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const QTextList* list = doc.findBlockByNumber(p).textList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list, doc.firstBlock().textList()); // one list
        EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
        EXPECT_GT(InkBeforeText(Editor, p), 0) << "the bullet is drawn";
    }
    EXPECT_EQ(doc.findBlockByNumber(2).textList(), nullptr);
    EXPECT_EQ(InkBeforeText(Editor, 2), 0);

    const std::string saved = Rich().SaveToRtf();
    EXPECT_NE(saved.find("\\listtable"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\\ls1"), std::string::npos) << saved;
    TWPRichText again;
    again.LoadFromRtf(saved);
    EXPECT_EQ(again.ListLevel(0), 0);
    EXPECT_EQ(again.ListLevel(1), 0);
    EXPECT_EQ(again.ListLevel(2), -1);
    EXPECT_EQ(again.ListItemText(1), QString(TWPRichText::BulletCharacter()));
    EXPECT_EQ(again.Document().findBlockByNumber(1).textList(), again.Document().firstBlock().textList());
    Editor.SetRichText(&again);
    Settle();
    EXPECT_GT(InkBeforeText(Editor, 0), 0) << "the bullet read back is drawn";
    EXPECT_EQ(again.SaveToRtf(), saved);
    Editor.SetRichText(nullptr);

    // Off again: the paragraphs stand where the one never in a list stands.
    Rich().SetSelection(0, Rich().ParagraphStart(1) + 1);
    Editor.SyncCaret();
    Editor.SetBullets(false);
    Settle();
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(doc.findBlockByNumber(p).textList(), nullptr);
        EXPECT_EQ(doc.findBlockByNumber(p).blockFormat().leftMargin(), 0);
        EXPECT_EQ(doc.findBlockByNumber(p).blockFormat().textIndent(), 0);
        EXPECT_EQ(InkBeforeText(Editor, p), 0);
    }
}

TEST_F(NoteEditorTest, TableRowsAreAddedAndRemovedAtTheCaret)
{
    EXPECT_FALSE(Editor.InsertTableRow());
    Editor.InsertTable(2, 3);
    QTextTable* table = Editor.textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->columns(), 3);
    // Even columns across the text width (8480 twips), not cells as narrow as their text.
    const QList<QTextLength> widths = table->format().columnWidthConstraints();
    ASSERT_EQ(widths.size(), 3);
    for (const QTextLength& width : widths) {
        EXPECT_EQ(width.type(), QTextLength::FixedLength);
        EXPECT_NEAR(width.rawValue() * 20, 8480 / 3, 2);
    }
    EXPECT_NE(Rich().SaveToRtf().find("\\cellx8480"), std::string::npos);
    EXPECT_TRUE(Editor.InsertTableRow());
    EXPECT_EQ(table->rows(), 3);
    EXPECT_TRUE(Editor.DeleteTableRow());
    EXPECT_EQ(table->rows(), 2);
    // Every cell still one paragraph.
    int cells = 0;
    for (int p = 0; p < Rich().ParagraphCount(); ++p)
        cells += Rich().IsTableCell(p) ? 1 : 0;
    EXPECT_EQ(cells, 6);
}

// --- notes loaded for showing ------------------------------------------------------------------

std::string NoteRtf(const std::string& body)
{
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + body + "}";
}

// RTF of about the size given: paragraphs of prose.
std::string ProseRtf(size_t bytes)
{
    std::string body;
    for (int n = 0; body.size() < bytes; ++n)
        body +=
            "Paragraph " + std::to_string(n) + " of a long note, its words as a person writes them.\\par ";
    return NoteRtf(body);
}

// Page layout, at the editor's resolution: the paper turned as the printout turns it, the page's
// text between the margins, the gap above every sheet.
struct TPageCase {
    const char* Name;
    WPFormat::TPageSettings Page;
    int PaperWidth; // twips, as the screen shows the paper
    int PaperHeight;
};

WPFormat::TPageSettings PageOf(int width, int height, int left, int right, int top, int bottom,
                               bool landscape)
{
    WPFormat::TPageSettings page;
    page.PaperWidth = width;
    page.PaperHeight = height;
    page.MarginLeft = left;
    page.MarginRight = right;
    page.MarginTop = top;
    page.MarginBottom = bottom;
    page.Landscape = landscape;
    return page;
}

// Lets go of a rich text of the test's own when it ends, also when a check ended it early.
struct TLetGo {
    TNoteEditor& Editor;
    ~TLetGo() { Editor.SetRichText(nullptr); }
};

int Pixels(int twips, int dpi)
{
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

// Every paragraph of a text in page layout stands on a page, between its margins: the first at the
// top of the first page, one that begins a new page at the top of the next, lines as wide as the
// paper less its margins. Showing the text so changes nothing of it and signals nothing.
TEST_F(NoteEditorTest, PageLayoutPutsTheTextOnThePagesOfItsPaper)
{
    const TPageCase cases[] = {
        {"the note's page", WPFormat::TPageSettings(), 12240, 15840},
        {"turned", PageOf(12240, 15840, 1880, 1880, 1440, 1440, true), 15840, 12240},
        {"other margins", PageOf(11906, 16838, 720, 1440, 2000, 500, false), 11906, 16838},
        {"wider than high", PageOf(15840, 12240, 1000, 1000, 1000, 1000, false), 15840, 12240},
    };
    Editor.resize(1200, 800);
    Editor.show();
    const int dpiX = Editor.logicalDpiX();
    const int dpiY = Editor.logicalDpiY();
    for (const TPageCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TWPRichText text;
        const TLetGo letGo{Editor};
        text.LoadFromPlainText(QStringLiteral(
            "First paragraph of the note, long enough to be broken into several "
            "lines on any of the pages that the cases give it, the widest of them turned on its side, "
            "where a line holds more words than on any other page.\nSecond\n"
            "Third, on a page of its own\nFourth"));
        text.SetNewPage(2, true);
        text.SetPage(c.Page);
        text.CaretToStart();
        text.SetModified(false);
        const std::string before = text.SaveToRtf();
        QSignalSpy changed(&Editor, &TNoteEditor::Changed);
        QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
        Editor.SetPageLayout(true);
        Editor.SetRichText(&text);
        Settle();

        const QSize paper(Pixels(c.PaperWidth, dpiX), Pixels(c.PaperHeight, dpiY));
        const QMargins margins(Pixels(c.Page.MarginLeft, dpiX), Pixels(c.Page.MarginTop, dpiY),
                               Pixels(c.Page.MarginRight, dpiX), Pixels(c.Page.MarginBottom, dpiY));
        EXPECT_EQ(Editor.PageGeometry().Paper, paper);
        EXPECT_EQ(Editor.PageGeometry().Margins, margins);
        const QTextDocument& doc = text.Document();
        const int band = paper.height() + TNoteEditor::PageGap;
        EXPECT_EQ(doc.pageSize(), QSizeF(paper.width(), band));
        EXPECT_EQ(Editor.PageRect(0).size(), paper);
        EXPECT_EQ(Editor.PageRect(1).top() - Editor.PageRect(0).top(), band);

        QAbstractTextDocumentLayout* layout = doc.documentLayout();
        const qreal top = TNoteEditor::PageGap + margins.top();
        EXPECT_NEAR(layout->blockBoundingRect(doc.firstBlock()).top(), top, 1);
        EXPECT_NEAR(layout->blockBoundingRect(doc.findBlockByNumber(2)).top(), band + top, 1);
        const QTextLayout* first = doc.firstBlock().layout();
        EXPECT_GT(first->lineCount(), 1);
        EXPECT_NEAR(first->lineAt(0).width(), paper.width() - margins.left() - margins.right(), 1);
        EXPECT_NEAR(first->lineAt(0).x() + layout->blockBoundingRect(doc.firstBlock()).left(), margins.left(),
                    1);

        EXPECT_EQ(text.SaveToRtf(), before);
        EXPECT_FALSE(text.Modified());
        EXPECT_EQ(changed.count(), 0);
        EXPECT_EQ(edited.count(), 0);
        Editor.SetRichText(nullptr);
    }
    // Without page layout the text runs the width of the editor again.
    Editor.SetPageLayout(false);
    EXPECT_EQ(Editor.document()->pageSize().height(), -1);
    EXPECT_EQ(Editor.document()->pageSize().width(), Editor.viewport()->width());
    EXPECT_TRUE(Editor.PageRect(0).isEmpty());
}

// A text loaded into the shown rich text (which empties its document first) stays on its pages, and
// a change of the page settings (the orientation, say) reaches the pages once they are laid out
// again.
// A note shown while the editor is still small (its window being made) is seen from the top left of
// its first page once the editor has its size: the caret at the start, within the page's margins,
// scrolls nothing away. Once the person scrolls, the view stays where they put it.
TEST_F(NoteEditorTest, ANoteShownWhileTheEditorIsSmallIsSeenFromTheTopLeftOfItsPage)
{
    Editor.SetPageLayout(true);
    Editor.resize(60, 40);
    Editor.show();
    Settle();
    QString lines;
    for (int n = 0; n < 200; ++n)
        lines += QStringLiteral("Line %1 of the note\n").arg(n);
    Editor.ScrollToTop();
    Load(lines);
    Editor.SyncCaret();
    Settle();
    Editor.resize(1200, 800);
    Settle();
    EXPECT_EQ(Editor.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(Editor.verticalScrollBar()->value(), 0);
    EXPECT_EQ(Editor.PageRect(0).top(), Editor.viewport()->geometry().top() + TNoteEditor::PageGap);

    Editor.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    Settle();
    EXPECT_GT(Editor.verticalScrollBar()->value(), 0);
}

// A resize of the editor keeps the viewport at the paper's width wherever the editor has room for
// the page, whatever the parity of the room beside it: the text on its pages is not laid out again
// (twice over every paragraph, which a large text feels as a freeze).
TEST_F(NoteEditorTest, AResizeWithRoomForThePageLaysNothingOutAgain)
{
    Editor.SetPageLayout(true);
    Editor.resize(1200, 800);
    Editor.show();
    QString lines;
    for (int n = 0; n < 300; ++n)
        lines += QStringLiteral("Line %1 of the note\n").arg(n);
    Load(lines);
    const QTextDocument& doc = *Editor.document();
    doc.documentLayout()->blockBoundingRect(doc.lastBlock()); // laid out to its end
    const QTextLayout* last = doc.lastBlock().layout();
    ASSERT_TRUE(last && last->lineCount() > 0);
    const int paper = Editor.PageGeometry().Paper.width();
    const int around =
        Editor.width() - Editor.contentsRect().width() + Editor.verticalScrollBar()->sizeHint().width();
    for (const int room : {0, 1, 40, 41, 333}) {
        SCOPED_TRACE(room);
        Editor.resize(paper + around + room, 600 + room);
        EXPECT_EQ(Editor.viewport()->width(), paper);
        last = doc.lastBlock().layout();
        EXPECT_TRUE(last && last->lineCount() > 0) << "the text was laid out again";
        EXPECT_EQ(Editor.PageRect(0).left() - Editor.contentsRect().left(), room / 2)
            << "the page stands in the middle";
    }
}

// A text taller than the layout can place (past some 33.5 million pixels its positions wrap round,
// and from then on every repaint, a caret's blink included, lays out all the rest at once) is laid
// out on its pages down to the limit in steps and no further: a repaint lays nothing more out, and
// the scroll range ends where the layout did. A text below the limit is laid out to its end as ever.
// (Shown here with a lower limit: a text of millions of lines takes minutes to lay out.)
TEST_F(NoteEditorTest, ATextTallerThanTheLayoutCanPlaceIsLaidOutDownToTheLimit)
{
    constexpr qreal kLimit = 40000;
    Editor.SetLayoutHeightLimit(kLimit);
    Editor.SetPageLayout(true);
    Editor.resize(1000, 700);
    Editor.show();
    for (const int paragraphs : {1000, 6000}) {
        SCOPED_TRACE(testing::Message() << paragraphs << " paragraphs");
        QString lines;
        for (int n = 0; n < paragraphs; ++n)
            lines += QStringLiteral("Line %1 of a long text\n").arg(n);
        TWPRichText text;
        text.LoadFromPlainText(lines);
        text.CaretToStart();
        Editor.SetRichText(&text);
        const auto shown = qScopeGuard([this] { Editor.SetRichText(nullptr); });
        const QTextDocument& doc = text.Document();
        const auto laidOut = [](const QTextBlock& block) {
            return block.layout() && block.layout()->lineCount() > 0;
        };
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return laidOut(doc.lastBlock()) || Editor.LayoutCapped(); }, 60000));
        const qreal height = doc.documentLayout()->blockBoundingRect(doc.firstBlock()).height() * paragraphs;
        const bool tall = height > kLimit;
        ASSERT_EQ(tall, paragraphs == 6000) << "a text of " << height << " pixels";
        Settle();
        EXPECT_EQ(Editor.LayoutCapped(), tall);
        EXPECT_EQ(laidOut(doc.lastBlock()), !tall);
        // The layout's own steps, a repaint and a scroll to the end of the range lay nothing more out.
        QTest::qWait(300);
        Editor.viewport()->repaint();
        Editor.verticalScrollBar()->setValue(Editor.verticalScrollBar()->maximum());
        Editor.viewport()->repaint();
        Settle();
        EXPECT_EQ(laidOut(doc.lastBlock()), !tall) << "the rest was laid out";
        if (tall) {
            EXPECT_LE(Editor.verticalScrollBar()->maximum(), kLimit);
            EXPECT_GT(Editor.verticalScrollBar()->maximum(), kLimit / 2)
                << "the range ends where the layout did";
        }
    }
}

TEST_F(NoteEditorTest, TheTextStaysOnItsPagesThroughLoadsAndPageChanges)
{
    Editor.SetPageLayout(true);
    Editor.resize(1200, 800);
    Editor.show();
    const QSizeF upright = Editor.document()->pageSize();
    Rich().LoadFromRtf("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 Loaded note\\par second\\par}");
    Settle();
    EXPECT_EQ(Editor.document()->pageSize(), upright);
    QAbstractTextDocumentLayout* layout = Editor.document()->documentLayout();
    EXPECT_NEAR(layout->blockBoundingRect(Editor.document()->firstBlock()).top(),
                TNoteEditor::PageGap + Editor.PageGeometry().Margins.top(), 1);

    // A resize of the editor, which lays the text out anew, keeps the pages.
    for (const QSize size : {QSize(1400, 900), QSize(700, 500)}) {
        Editor.resize(size);
        Settle();
        EXPECT_EQ(Editor.document()->pageSize(), upright) << size.width();
    }

    Rich().SetLandscape(true);
    Editor.UpdatePage();
    EXPECT_EQ(Editor.document()->pageSize(),
              QSizeF(upright.height() - TNoteEditor::PageGap, upright.width() + TNoteEditor::PageGap));
}

class NoteEditorLoadTest : public NoteEditorTest
{
protected:
    NoteEditorLoadTest()
    {
        Editor.resize(400, 300);
        Editor.show();
    }
    // Calls of the continuation: whether shown, and whether the editor showed the rich text then.
    std::vector<std::pair<bool, bool>> Calls;
    std::function<void(bool)> Then()
    {
        return [this](bool shown) { Calls.emplace_back(shown, Editor.document() == &Rich().Document()); };
    }
    // Lets the event loop run the load's steps (and the layout's) until the condition holds.
    static bool RunUntil(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 600'000);
    }
};

// A note the editor cannot lay out is not shown: the editor says why, in place of the note, and
// stays read-only with nothing of the note in it; keys change nothing and no edit is signalled.
TEST_F(NoteEditorLoadTest, ANoteTooLargeToLayOutIsRefusedWithAMessage)
{
    const auto word = static_cast<size_t>(RtfDocument::MaxWordLength);
    const auto paragraph = static_cast<size_t>(RtfDocument::MaxParagraphLength);
    std::string longParagraph;
    while (longParagraph.size() <= paragraph)
        longParagraph += "word by word ";
    const struct {
        const char* Name;
        std::string Bytes;
        const char* Reason;
    } cases[] = {
        {"one word, loaded at once", NoteRtf(std::string(word + 1, 'w')),
         "a word of more than 30,000 characters"},
        {"one word of 1 MB, loaded in steps", NoteRtf(std::string(1 << 20, 'w')),
         "a word of more than 30,000"},
        {"one paragraph", NoteRtf(longParagraph), "paragraphs holds more than 100,000 characters"},
        {"plain text", std::string(word + 1, 'w'), "a word of more than 30,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Calls.clear();
        Load(QStringLiteral("what was shown before"));
        QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
        Editor.LoadNote(c.Bytes, Then());
        ASSERT_TRUE(RunUntil([&] { return !Editor.LoadingNote(); }));
        ASSERT_EQ(Calls.size(), 1u);
        EXPECT_FALSE(Calls[0].first);
        EXPECT_TRUE(Editor.NoteRefused());
        const QString notice = Editor.NoticeText();
        EXPECT_TRUE(notice.startsWith(QStringLiteral("This note is too large to show.")))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromLatin1(c.Reason))) << notice.toStdString();
        EXPECT_TRUE(notice.contains(QStringLiteral("kept in the project unchanged")));
        EXPECT_EQ(Editor.toPlainText(), notice); // what the person sees
        EXPECT_TRUE(Editor.isReadOnly());
        EXPECT_TRUE(Rich().IsEmpty());
        Type(&Editor, QStringLiteral("x"));
        Editor.SetBullets(true);
        EXPECT_TRUE(Rich().IsEmpty());
        EXPECT_EQ(edited.count(), 0);
        EXPECT_EQ(Editor.NoticeText(), notice);
    }
    // The next note is shown again, editable as the editor was.
    Editor.LoadNote(NoteRtf("small"), Then());
    EXPECT_FALSE(Editor.NoteRefused());
    EXPECT_TRUE(Editor.NoticeText().isEmpty());
    EXPECT_EQ(Editor.document(), &Rich().Document());
    EXPECT_FALSE(Editor.isReadOnly());
    EXPECT_EQ(Rich().PlainText(), QStringLiteral("small"));
}

// A large note is built while the editor shows a notice, handed to the continuation before it is
// shown, then shown and laid out in steps; once the layout is done the whole document is there,
// laid out to its last paragraph, as a load at once would have made it.
TEST_F(NoteEditorLoadTest, ALargeNoteIsLoadedInStepsAndShownWhole)
{
    const std::string bytes = ProseRtf(1 << 20);
    ASSERT_GT(bytes.size(), TNoteEditor::SyncLoadBytes);
    TWPRichText atOnce;
    atOnce.LoadFromRtf(bytes);
    QSignalSpy edited(&Editor, &TNoteEditor::DocumentEdited);
    QSignalSpy changed(&Editor, &TNoteEditor::Changed);

    Editor.LoadNote(bytes, Then());
    EXPECT_TRUE(Editor.LoadingNote());
    EXPECT_EQ(Editor.NoticeText(), QStringLiteral("Loading the note..."));
    EXPECT_TRUE(Calls.empty());
    ASSERT_TRUE(RunUntil([&] { return !Editor.LoadingNote(); }));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].first);
    EXPECT_FALSE(Calls[0].second) << "the continuation comes before the note is shown";
    EXPECT_EQ(Editor.document(), &Rich().Document());
    EXPECT_FALSE(Editor.NoteRefused());
    EXPECT_EQ(Editor.textCursor().position(), 0);

    const QTextDocument& doc = Rich().Document();
    ASSERT_TRUE(RunUntil([&] {
        const QTextLayout* last = doc.lastBlock().layout();
        return last && last->lineCount() > 0;
    }));
    EXPECT_EQ(Rich().PlainText(), atOnce.PlainText());
    EXPECT_EQ(doc.blockCount(), atOnce.Document().blockCount());
    EXPECT_EQ(Rich().SaveToRtf(), atOnce.SaveToRtf());
    // Laid out from the first paragraph to the last, one below the other.
    const QAbstractTextDocumentLayout* layout = doc.documentLayout();
    const QRectF first = layout->blockBoundingRect(doc.firstBlock());
    const QRectF last = layout->blockBoundingRect(doc.lastBlock().previous());
    EXPECT_GT(last.top(), first.bottom() + doc.blockCount() * 5);
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(Editor.Modified());
}

// In page layout a large text is laid out as in the plain one: its first page at once, the rest in
// steps of the event loop, every paragraph on a page between the page's margins.
TEST_F(NoteEditorLoadTest, ALargeTextIsLaidOutOnPagesFromItsFirstPageInSteps)
{
    QString lines;
    for (int n = 0; n < 6000; ++n)
        lines += QStringLiteral("Line %1 of a long text, as a person writes it on a page.\n").arg(n);
    TWPRichText text;
    const TLetGo letGo{Editor};
    text.LoadFromPlainText(lines);
    for (int p = 500; p < text.ParagraphCount(); p += 500)
        text.SetNewPage(p, true);
    Editor.SetPageLayout(true);
    Editor.SetRichText(&text);
    Settle();

    const QTextDocument& doc = text.Document();
    EXPECT_TRUE(Editor.FirstPageLaidOut());
    const QTextLayout* last = doc.lastBlock().layout();
    EXPECT_FALSE(last && last->lineCount() > 0) << "the rest is laid out in steps";
    ASSERT_TRUE(RunUntil([&] {
        const QTextLayout* end = doc.lastBlock().layout();
        return end && end->lineCount() > 0;
    }));

    const TNoteEditor::TPageGeometry page = Editor.PageGeometry();
    const int band = page.Paper.height() + TNoteEditor::PageGap;
    const int top = TNoteEditor::PageGap + page.Margins.top();
    const int bottom = band - page.Margins.bottom();
    // Every line between the margins of its page (its ink: a line's leading may reach into the
    // margin), the first line of a paragraph that begins a new page at the top of its page.
    int breaks = 0;
    bool placed = true;
    for (QTextBlock block = doc.begin(); placed && block.isValid(); block = block.next()) {
        const QTextLayout* laid = block.layout();
        for (int i = 0; placed && i < laid->lineCount(); ++i) {
            const QTextLine line = laid->lineAt(i);
            const qreal y = laid->position().y() + line.y();
            const qreal within = y - std::floor(y / band) * band;
            placed = within >= top - 1 && within + line.ascent() + line.descent() <= bottom + 1;
            EXPECT_TRUE(placed) << "paragraph " << block.blockNumber() << ", line " << i << " at " << within;
            if (i == 0 && text.NewPage(block.blockNumber())) {
                EXPECT_NEAR(within, top, 1) << block.blockNumber();
                ++breaks;
            }
        }
    }
    EXPECT_EQ(breaks, 11);
    Editor.SetRichText(nullptr);
}

// Another note loaded, another rich text shown, or the editor gone: the load running is dropped
// and its continuation never called.
TEST_F(NoteEditorLoadTest, ALoadRunningIsAbandonedForTheNextNote)
{
    Editor.LoadNote(ProseRtf(1 << 20), Then());
    ASSERT_TRUE(Editor.LoadingNote());
    Editor.LoadNote(NoteRtf("the next note"), Then());
    EXPECT_FALSE(Editor.LoadingNote());
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_TRUE(Calls[0].first);
    EXPECT_EQ(Rich().PlainText(), QStringLiteral("the next note"));

    Editor.LoadNote(ProseRtf(1 << 20), Then());
    TWPRichText other;
    other.LoadFromPlainText(QStringLiteral("another rich text"));
    Editor.SetRichText(&other);
    EXPECT_FALSE(Editor.LoadingNote());
    Settle();
    EXPECT_EQ(Editor.toPlainText(), QStringLiteral("another rich text"));
    Editor.SetRichText(nullptr);
    EXPECT_EQ(Calls.size(), 1u);

    {
        auto gone = std::make_unique<TNoteEditor>();
        gone->LoadNote(ProseRtf(1 << 20), [&](bool) { Calls.emplace_back(true, true); });
    }
    Settle();
    EXPECT_EQ(Calls.size(), 1u);
}

TEST(NoteEditorLifetimeTest, ARichTextShownOutlivesTheEditor)
{
    TWPRichText text;
    text.LoadFromPlainText(QStringLiteral("kept"));
    {
        TNoteEditor editor;
        editor.SetRichText(&text);
        Type(&editor, QStringLiteral("a"));
    }
    text.CaretToEnd();
    text.InsertText(QStringLiteral("!"));
    EXPECT_EQ(text.PlainText(), QStringLiteral("akept!"));
    QApplication::processEvents();
}

} // namespace
