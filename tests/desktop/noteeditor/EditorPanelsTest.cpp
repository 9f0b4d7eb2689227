/*
 * Tests the bars a view window stacks over its note editor: the caption panel, the format panel,
 * the special effects panel, the formula panel and the ruler. The fixture builds the editor first
 * and hands it to each panel, so a bar acts on the editor's rich text and shows the state at its
 * caret. Each test loads text, sets the caret or a selection in the rich text and calls SyncCaret
 * so the editor and the bars follow, triggers an action or emits a box's signal, then reads the
 * character format at a position or searches the saved RTF. The caption panel and the sorted combo
 * box are tested on their own.
 */
#include "noteeditor/EditorPanels.h"

#include "noteeditor/NoteEditor.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>

namespace
{

// A window with the note editor under its bars, as a view window stacks them.
class EditorPanelsTest : public ::testing::Test
{
protected:
    QWidget Window;
    // Members are built in declaration order, so the editor exists before the panels that take it;
    // all of them have Window as parent, and Window deletes them.
    TNoteEditor* Editor = new TNoteEditor(&Window);
    TCaptionPanel* Caption = new TCaptionPanel(&Window);
    TFormatPanel* Format = new TFormatPanel(Editor, &Window);
    TSpecialEffectsPanel* Effects = new TSpecialEffectsPanel(Editor, &Window);
    TFormulaPanel* Formula = new TFormulaPanel(Editor, &Window);
    TRulerBar* Ruler = new TRulerBar(Editor, &Window);

    EditorPanelsTest()
    {
        auto* layout = new QVBoxLayout(&Window);
        for (QWidget* each :
             std::initializer_list<QWidget*>{Caption, Format, Effects, Formula, Ruler, Editor})
            layout->addWidget(each);
        Window.resize(800, 500);
    }

    TWPRichText& Rich() { return Editor->RichText(); }

    // Changes made through the rich text do not move the editor's caret by themselves, so each
    // helper calls SyncCaret afterwards so the editor and the bars see the new caret or selection.
    void LoadRtf(const std::string& rtf)
    {
        Rich().LoadFromRtf(rtf);
        Rich().CaretToStart();
        Editor->SyncCaret();
    }
    void Select(int start, int length)
    {
        Rich().SetSelection(start, length);
        Editor->SyncCaret();
    }
    void CaretTo(int position)
    {
        Rich().SetCPPosition(position);
        Editor->SyncCaret();
    }
    // A cursor's charFormat is the format of the character just before its position, so
    // FormatAt(8) reads the character at index 7.
    QTextCharFormat FormatAt(int position)
    {
        QTextCursor at(&Rich().Document());
        at.setPosition(position);
        return at.charFormat();
    }
};

struct TToggleCase {
    const char* Name;
    std::function<QAction*(TFormatPanel&)> Action;
    std::function<bool(const QTextCharFormat&)> Has;
};

TEST_F(EditorPanelsTest, FormatButtonsSetAndClearTheirStyleOnTheSelection)
{
    // Bold counts as any weight from DemiBold up, not only exactly Bold.
    const TToggleCase cases[] = {
        {"bold", [](TFormatPanel& p) { return p.Bold(); },
         [](const QTextCharFormat& f) { return f.fontWeight() >= QFont::DemiBold; }},
        {"italic", [](TFormatPanel& p) { return p.Italic(); },
         [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {"underline", [](TFormatPanel& p) { return p.Underline(); },
         [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const TToggleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rich().LoadFromPlainText(QStringLiteral("plain words here"));
        // In "plain words here" the selection 6 to 11 covers "words"; FormatAt(8) reads its "o",
        // FormatAt(3) the "a" of "plain" and FormatAt(14) the "e" of "here", both outside it.
        Select(6, 5);
        QAction* action = c.Action(*Format);
        ASSERT_FALSE(action->isChecked());
        action->trigger();
        EXPECT_TRUE(c.Has(FormatAt(8)));
        EXPECT_FALSE(c.Has(FormatAt(3)));
        EXPECT_FALSE(c.Has(FormatAt(14)));
        EXPECT_TRUE(action->isChecked()); // the bar shows what the caret stands in
        action->trigger();
        EXPECT_FALSE(c.Has(FormatAt(8)));
    }
}

TEST_F(EditorPanelsTest, UnderlineOffAlsoTakesAwayAnUnderlineOfAnotherKind)
{
    LoadRtf("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0 a {\\uld dotted} b\\par}");
    Select(2, 6);
    ASSERT_NE(Rich().SaveToRtf().find("\\uld"), std::string::npos);
    Format->Underline()->trigger(); // on: single
    Format->Underline()->trigger(); // off
    EXPECT_EQ(Rich().SaveToRtf().find("\\uld"), std::string::npos);
    EXPECT_FALSE(FormatAt(5).fontUnderline());
}

TEST_F(EditorPanelsTest, TheBarShowsTheFormatsAtTheCaret)
{
    // Font sizes in RTF are in half points, so \fs22 shows as 11 and \fs28 as 14. Caret 8 sits
    // inside "bold" (positions 6 to 9) and caret 2 inside "plain"; the second paragraph is centred
    // by \qc.
    LoadRtf(
        "{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}}\\f0\\fs22 plain {\\f1\\fs28\\b\\i bold} "
        "end\\par\\qc centred\\par}");
    CaretTo(8);
    EXPECT_TRUE(Format->Bold()->isChecked());
    EXPECT_TRUE(Format->Italic()->isChecked());
    EXPECT_EQ(Format->FontName()->currentText(), QStringLiteral("Courier New"));
    EXPECT_EQ(Format->FontSize()->currentText(), QStringLiteral("14"));
    EXPECT_TRUE(Format->AlignLeft()->isChecked());
    CaretTo(2);
    EXPECT_FALSE(Format->Bold()->isChecked());
    EXPECT_EQ(Format->FontName()->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(Format->FontSize()->currentText(), QStringLiteral("11"));
    CaretTo(Rich().ParagraphStart(1) + 2);
    EXPECT_TRUE(Format->AlignCenter()->isChecked());
}

TEST_F(EditorPanelsTest, AlignmentButtonsAlignTheCaretsParagraph)
{
    Rich().LoadFromPlainText(QStringLiteral("one\ntwo"));
    CaretTo(1);
    const std::pair<QAction*, Qt::Alignment> cases[] = {{Format->AlignCenter(), Qt::AlignHCenter},
                                                        {Format->AlignRight(), Qt::AlignRight},
                                                        {Format->AlignJustify(), Qt::AlignJustify},
                                                        {Format->AlignLeft(), Qt::AlignLeft}};
    for (const auto& [action, flag] : cases) {
        SCOPED_TRACE(action->objectName().toStdString());
        action->trigger();
        // Only the horizontal bits are compared, since the alignment value can carry vertical
        // flags as well. The last paragraph must keep no centre or right bit, so only the caret's
        // paragraph is aligned.
        EXPECT_EQ(Rich().Document().firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, flag);
        EXPECT_TRUE(action->isChecked());
        EXPECT_FALSE(Rich().Document().lastBlock().blockFormat().alignment() &
                     (Qt::AlignHCenter | Qt::AlignRight));
    }
}

TEST_F(EditorPanelsTest, BulletsMakeTheParagraphsListItemsAndBack)
{
    Rich().LoadFromPlainText(QStringLiteral("one\ntwo\nthree"));
    // The selection runs from the start to one character into the second paragraph, so the first
    // two paragraphs become items at level 0 and the third stays at -1, not in a list; a second
    // trigger takes both out again.
    Select(0, Rich().ParagraphStart(1) + 1);
    Format->Bullets()->trigger();
    EXPECT_EQ(Rich().ListLevel(0), 0);
    EXPECT_EQ(Rich().ListLevel(1), 0);
    EXPECT_EQ(Rich().ListLevel(2), -1);
    EXPECT_TRUE(Format->Bullets()->isChecked());
    Format->Bullets()->trigger();
    EXPECT_EQ(Rich().ListLevel(0), -1);
    EXPECT_EQ(Rich().ListLevel(1), -1);
}

TEST_F(EditorPanelsTest, FontBoxesApplyNameAndSize)
{
    Rich().LoadFromPlainText(QStringLiteral("some words"));
    Select(0, 4);
    // The boxes' textActivated signals are emitted directly, as a choice in the box would. 15.5
    // points is saved as \fs31 because RTF counts half points.
    emit Format->FontName()->textActivated(QStringLiteral("Courier New"));
    emit Format->FontSize()->textActivated(QStringLiteral("15.5"));
    const QTextCharFormat format = FormatAt(2);
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(format.fontPointSize(), 15.5);
    EXPECT_NE(Rich().SaveToRtf().find("\\fs31"), std::string::npos);
    // What is no size changes nothing.
    Format->ApplyFontSize(0);
    emit Format->FontSize()->textActivated(QStringLiteral("big"));
    EXPECT_EQ(FormatAt(2).fontPointSize(), 15.5);
}

TEST_F(EditorPanelsTest, ReadOnlyDisablesTheBarsAndTheyChangeNothing)
{
    Rich().LoadFromPlainText(QStringLiteral("protected"));
    Select(0, 4);
    Editor->SetReadOnly(true);
    EXPECT_FALSE(Format->Bold()->isEnabled());
    EXPECT_FALSE(Format->FontName()->isEnabled());
    EXPECT_FALSE(Effects->Bar(QStringLiteral("wpSfx_06"))->isEnabled());
    // These direct calls bypass the disabled buttons, yet still leave the text without a font
    // family, so read-only is enforced where the format is applied and not only by disabling the
    // bars.
    Format->ApplyFontName(QStringLiteral("Courier New"));
    Effects->ApplyButtonFont(0);
    EXPECT_FALSE(FormatAt(2).hasProperty(QTextFormat::FontFamilies));
    Editor->SetReadOnly(false);
    EXPECT_TRUE(Format->Bold()->isEnabled());
    EXPECT_TRUE(Effects->Bar(QStringLiteral("wpSfx_06"))->isEnabled());
}

TEST_F(EditorPanelsTest, TheRulerShowsTheMarginsAndTheCaretParagraphsIndentsAndTabs)
{
    // RTF measures in twips: the first paragraph has a left indent of 720, a first-line indent of
    // -360, a right indent of 360 and tabs at 1440 and a right tab at 2880, and \pard resets all
    // of that for the second paragraph.
    LoadRtf("{\\rtf1\\ansi {\\fonttbl{\\f0 Arial;}}\\f0\\li720\\fi-360\\ri360\\tx1440\\tqr\\tx2880 "
            "Tabbed\\par\\pard "
            "Plain\\par}");
    WPFormat::TPageSettings page = Rich().Page();
    page.MarginLeft = 1000;
    page.MarginRight = 1100;
    Rich().SetPage(page);

    // LoadRtf left the caret at the start, so the state reports the first paragraph, together with
    // the page width and the margins just set.
    TRulerState state = Ruler->State();
    EXPECT_EQ(state.PageWidth, page.PaperWidth);
    EXPECT_EQ(state.MarginLeft, 1000);
    EXPECT_EQ(state.MarginRight, 1100);
    EXPECT_EQ(state.LeftIndent, 720);
    EXPECT_EQ(state.FirstIndent, -360);
    EXPECT_EQ(state.RightIndent, 360);
    EXPECT_EQ(state.Tabs, (QList<int>{1440, 2880}));

    // At the second paragraph the indents and tabs drop to zero and none, while the margins, which
    // belong to the page, stay.
    CaretTo(Rich().ParagraphStart(1));
    state = Ruler->State();
    EXPECT_EQ(state.LeftIndent, 0);
    EXPECT_EQ(state.FirstIndent, 0);
    EXPECT_TRUE(state.Tabs.isEmpty());
    EXPECT_EQ(state.MarginLeft, 1000);

    Window.show();
    // A non-null grab shows the ruler can be rendered with these values.
    EXPECT_FALSE(Ruler->grab().isNull());
}

struct TEffectCase {
    const char* Name;
    std::function<QAction*(TSpecialEffectsPanel&)> Action;
    std::function<bool(const QTextCharFormat&)> Has;
    const char* RtfWord;
};

TEST_F(EditorPanelsTest, EffectButtonsSetTheirEffectOnTheSelection)
{
    // Builds a getter that finds an action by its object name, for the colour actions the panel
    // has no accessor for.
    const auto named = [](const QString& name) {
        return [name](TSpecialEffectsPanel& p) { return p.findChild<QAction*>(name); };
    };
    const TEffectCase cases[] = {
        {"strike-out", [](TSpecialEffectsPanel& p) { return p.StrikeOut(); },
         [](const QTextCharFormat& f) { return f.fontStrikeOut(); }, "\\strike"},
        {"superscript", [](TSpecialEffectsPanel& p) { return p.Superscript(); },
         [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignSuperScript; },
         "\\super"},
        {"subscript", [](TSpecialEffectsPanel& p) { return p.Subscript(); },
         [](const QTextCharFormat& f) { return f.verticalAlignment() == QTextCharFormat::AlignSubScript; },
         "\\sub"},
        {"hidden", [](TSpecialEffectsPanel& p) { return p.HiddenText(); },
         [](const QTextCharFormat& f) { return f.boolProperty(WPFormat::PropHidden); }, "\\v"},
        {"red text", named(QStringLiteral("wpTextColourRed")),
         [](const QTextCharFormat& f) { return f.foreground().color() == QColor(192, 0, 0); }, "\\red192"},
        {"yellow highlight", named(QStringLiteral("wpHighlightYellow")),
         [](const QTextCharFormat& f) {
             // The brush style is checked as well as the colour, so only a real background brush
             // counts as a highlight.
             return f.background().style() != Qt::NoBrush && f.background().color() == QColor(255, 255, 0);
         },
         "\\green255\\blue0"},
    };
    for (const TEffectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Rich().LoadFromPlainText(QStringLiteral("some effect here"));
        // The selection 5 to 11 covers "effect"; FormatAt(8) reads inside it and FormatAt(2)
        // inside "some". RtfWord is a fragment the saved RTF has to contain once the effect is
        // set.
        Select(5, 6);
        QAction* action = c.Action(*Effects);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(c.Has(FormatAt(8)));
        EXPECT_FALSE(c.Has(FormatAt(2)));
        EXPECT_NE(Rich().SaveToRtf().find(c.RtfWord), std::string::npos);
    }
}

TEST_F(EditorPanelsTest, HighlightNoneTakesTheHighlightAway)
{
    Rich().LoadFromPlainText(QStringLiteral("marked"));
    Select(0, 6);
    Effects->findChild<QAction*>(QStringLiteral("wpHighlightCyan"))->trigger();
    ASSERT_EQ(FormatAt(3).background().color(), QColor(0, 255, 255));
    Effects->findChild<QAction*>(QStringLiteral("wpHighlightNone"))->trigger();
    EXPECT_EQ(FormatAt(3).background().style(), Qt::NoBrush);
    // After None, the saved RTF holds no colour-table entry for the cyan, so the removed highlight
    // leaves no trace in the file.
    EXPECT_EQ(Rich().SaveToRtf().find("\\green255\\blue255"), std::string::npos);
}

TEST_F(EditorPanelsTest, TheSpecialEffectsPanelHasItsBarsAndTheFontButtons)
{
    // The panel has bars 01 to 04 and 06; there is no bar 05.
    for (const char* name : {"wpSfx_01", "wpSfx_02", "wpSfx_03", "wpSfx_04", "wpSfx_06"}) {
        SCOPED_TRACE(name);
        QToolBar* bar = Effects->Bar(QLatin1String(name));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->objectName(), QLatin1String(name));
        EXPECT_FALSE(bar->actions().isEmpty());
    }
    EXPECT_EQ(Effects->Bar(QStringLiteral("wpSfx_05")), nullptr);
    const char* const names[] = {"bbFont0", "bbFont1", "bbFont2"};
    const char* const texts[] = {"bf", "f1", "f2"};
    // The font buttons sit on bar 06, with the names bbFont0 to bbFont2 and short texts; an index
    // past them returns null.
    for (int i = 0; i < TSpecialEffectsPanel::kFontButtons; ++i) {
        QToolButton* button = Effects->FontButton(i);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->objectName(), QLatin1String(names[i]));
        EXPECT_EQ(button->text(), QLatin1String(texts[i]));
        EXPECT_EQ(Effects->Bar(QStringLiteral("wpSfx_06")), button->parentWidget());
    }
    EXPECT_EQ(Effects->FontButton(3), nullptr);
}

TEST_F(EditorPanelsTest, AFontButtonAppliesItsFontAndGivesTheEditorTheFocus)
{
    Window.show();
    Window.activateWindow();
    // The window must really be active, or the focus checks below could not pass.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Rich().LoadFromPlainText(QStringLiteral("some words"));
    Select(5, 5);
    QFont font(QStringLiteral("Courier New"), 14);
    font.setBold(true);
    // Button 1 gets a bold 14-point Courier New in dark blue; clicking it formats the selected
    // "words" (5 to 10) and leaves "some" without a font family.
    Effects->SetButtonFont(1, font, QColor(0, 0, 192));
    Effects->FontButton(1)->setToolTip(QStringLiteral("Courier New 14 pt Bold"));
    // Focus is first put on the font name box, so the click has to be what gives the editor the
    // focus back.
    Format->FontName()->setFocus();
    ASSERT_FALSE(Editor->hasFocus());

    Effects->FontButton(1)->click();

    const QTextCharFormat format = FormatAt(7);
    EXPECT_EQ(format.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(format.fontPointSize(), 14);
    EXPECT_GE(format.fontWeight(), QFont::Bold);
    EXPECT_EQ(format.foreground().color(), QColor(0, 0, 192));
    EXPECT_FALSE(FormatAt(2).hasProperty(QTextFormat::FontFamilies));
    EXPECT_TRUE(Editor->hasFocus());

    // Without a selection the font is what is typed next.
    CaretTo(Rich().EndPosition());
    Effects->FontButton(0)->click();
    EXPECT_EQ(Rich().WritingAttributes().fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    QTest::keyClicks(Editor, QStringLiteral("x"));
    const QTextCharFormat typed = FormatAt(Rich().EndPosition());
    EXPECT_EQ(typed.fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    EXPECT_EQ(typed.fontPointSize(), 10);
    EXPECT_LT(typed.fontWeight(), QFont::DemiBold);
}

TEST(CaptionPanelTest, ShowsEmptyViewInBoldAndCaptionsAsPlainText)
{
    TCaptionPanel panel;
    EXPECT_EQ(panel.objectName(), QStringLiteral("wpCaptionPanel"));
    EXPECT_EQ(panel.Caption(), QStringLiteral("Empty View"));
    EXPECT_TRUE(panel.font().bold());
    // The text is shown as plain text, so the tags and the ampersand stay literal characters.
    panel.SetCaption(QStringLiteral("<b>Tags</b> & notes"));
    EXPECT_EQ(panel.Caption(), QStringLiteral("<b>Tags</b> & notes"));
    EXPECT_EQ(panel.textFormat(), Qt::PlainText);
}

TEST(SortedComboBoxTest, KeepsItsTextsSortedIgnoringCaseAndEachOnce)
{
    TSortedComboBox box;
    // Texts are sorted ignoring case, but only exact duplicates are dropped: "alpha", "Alpha" and
    // "ALPHA" all stay, in the order ALPHA, Alpha, alpha, while the second "beta" is dropped.
    for (const char* text : {"beta", "Alpha", "gamma", "alpha", "Beta", "beta", "ALPHA"})
        box.AddSorted(QLatin1String(text));
    EXPECT_EQ(box.Items(), (QStringList{"ALPHA", "Alpha", "alpha", "Beta", "beta", "gamma"}));

    box.setEditText(QStringLiteral("typed"));
    // SetItems replaces the list, sorted and without duplicates, and keeps the edit text that was
    // typed.
    box.SetItems({"z", "a", "m", "a"});
    EXPECT_EQ(box.Items(), (QStringList{"a", "m", "z"}));
    EXPECT_EQ(box.currentText(), QStringLiteral("typed"));
}

TEST_F(EditorPanelsTest, TheFormulaPanelHoldsTheCellBoxesAndTheTableBar)
{
    EXPECT_EQ(Formula->objectName(), QStringLiteral("wpFormulaPanel"));
    EXPECT_EQ(Formula->NameEdit()->objectName(), QStringLiteral("NameEdit"));
    EXPECT_EQ(Formula->FormulaEdit()->objectName(), QStringLiteral("FormulaEdit"));
    EXPECT_EQ(Formula->NameEdit()->toolTip(), QStringLiteral("Provide a Cell Name"));
    EXPECT_EQ(Formula->FormulaEdit()->toolTip(), QStringLiteral("Provide a Cell Formula"));
    EXPECT_TRUE(Formula->NameEdit()->isEditable());
    EXPECT_TRUE(Formula->FormulaEdit()->isEditable());

    auto* insertTable = Formula->findChild<QAction*>(QStringLiteral("wpInsertTable"));
    auto* insertRow = Formula->findChild<QAction*>(QStringLiteral("wpInsertRow"));
    auto* deleteRow = Formula->findChild<QAction*>(QStringLiteral("wpDeleteRow"));
    ASSERT_TRUE(insertTable && insertRow && deleteRow);
    // The row actions follow the caret: disabled with no table at the caret, enabled once the
    // inserted table holds it; inserting and then deleting a row changes the count by one each
    // way.
    EXPECT_FALSE(insertRow->isEnabled()); // no table at the caret
    insertTable->trigger();
    QTextTable* table = Editor->textCursor().currentTable();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(insertRow->isEnabled());
    const int rows = table->rows();
    insertRow->trigger();
    EXPECT_EQ(table->rows(), rows + 1);
    deleteRow->trigger();
    EXPECT_EQ(table->rows(), rows);
}

} // namespace
