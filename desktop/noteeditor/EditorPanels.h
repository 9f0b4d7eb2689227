#pragma once
// The bars of a view window's note editor, each bound to one TNoteEditor for its life:
// - TFormatPanel (wpFormatPanel): font name and size, bold, italic, underline, the four
//   alignments and bullets, acting on the editor's selection or on what is typed next, and
//   showing the formats at the caret;
// - TRulerBar (wpRulerBar): the page's left and right margins and the caret paragraph's
//   indents and tab stops, read from the document whenever it is drawn or asked;
// - TSpecialEffectsPanel (wpSpecialEffectsPanel): the effect bars wpSfx_01 (strike-out),
//   wpSfx_02 (superscript, subscript), wpSfx_03 (text colour, highlight), wpSfx_04 (hidden
//   text) and wpSfx_06 with the three font buttons bbFont0, bbFont1 and bbFont2 ("bf", "f1",
//   "f2"), whose fonts and hints the window gives them;
// - TCaptionPanel (wpCaptionPanel): the bold caption of the shown item;
// - TFormulaPanel (wpFormulaPanel): the sorted cell boxes NameEdit and FormulaEdit and the
//   table bar wpTableBar.
//
// Object names of the controls that have no name of their own elsewhere (for tests and the
// command states): wpFontName, wpFontSize; actions wpBold, wpItalic, wpUnderline, wpAlignLeft,
// wpAlignCenter, wpAlignRight, wpAlignJustify, wpBullets; wpStrikeOut, wpSuperscript,
// wpSubscript, wpTextColour (menu actions wpTextColour<Colour>), wpHighlight (menu actions
// wpHighlight<Colour>, wpHighlightNone), wpHiddenText; wpInsertTable, wpInsertRow, wpDeleteRow.
// User-interface thread only.

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>

class QAction;
class QToolBar;
class QToolButton;
class TNoteEditor;

// The format bar.
class TFormatPanel : public QWidget
{
    Q_OBJECT
public:
    // REQUIRES: the editor outlives the panel or is its sibling under one parent.
    explicit TFormatPanel(TNoteEditor* editor, QWidget* parent = nullptr);

    QComboBox* FontName() const { return FFontName; }
    QComboBox* FontSize() const { return FFontSize; }
    QAction* Bold() const { return FBold; }
    QAction* Italic() const { return FItalic; }
    QAction* Underline() const { return FUnderline; }
    QAction* AlignLeft() const { return FAlign[0]; }
    QAction* AlignCenter() const { return FAlign[1]; }
    QAction* AlignRight() const { return FAlign[2]; }
    QAction* AlignJustify() const { return FAlign[3]; }
    QAction* Bullets() const { return FBullets; }

    // What the font boxes do when a name or a size is chosen (empty names, sizes of 0 or less
    // change nothing).
    void ApplyFontName(const QString& family);
    void ApplyFontSize(double points);
    // Shows the formats at the editor's caret.
    void UpdateFromEditor();

private:
    QPointer<TNoteEditor> FEditor;
    QComboBox* FFontName = nullptr;
    QComboBox* FFontSize = nullptr;
    QAction* FBold = nullptr;
    QAction* FItalic = nullptr;
    QAction* FUnderline = nullptr;
    std::array<QAction*, 4> FAlign{};
    QAction* FBullets = nullptr;
};

// What the ruler shows, all in twips; indents and tab stops are counted from the left margin.
struct TRulerState {
    int PageWidth = 0;
    int MarginLeft = 0;
    int MarginRight = 0;
    int LeftIndent = 0;
    int FirstIndent = 0; // of the first line, against the left indent
    int RightIndent = 0;
    QList<int> Tabs;
    bool operator==(const TRulerState&) const = default;
};

// The ruler.
class TRulerBar : public QWidget
{
    Q_OBJECT
public:
    explicit TRulerBar(TNoteEditor* editor, QWidget* parent = nullptr);
    // Read from the editor's document and caret now.
    TRulerState State() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TNoteEditor> FEditor;
};

// The special-effects bars with the font buttons.
class TSpecialEffectsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFontButtons = 3;

    explicit TSpecialEffectsPanel(TNoteEditor* editor, QWidget* parent = nullptr);

    // The bar of the name (wpSfx_01 ... wpSfx_04, wpSfx_06), nullptr for another name.
    QToolBar* Bar(const QString& name) const;
    QAction* StrikeOut() const { return FStrikeOut; }
    QAction* Superscript() const { return FSuperscript; }
    QAction* Subscript() const { return FSubscript; }
    QAction* HiddenText() const { return FHidden; }
    // The menu actions of the text colours and highlights.
    QList<QAction*> TextColours() const { return FTextColours; }
    QList<QAction*> Highlights() const { return FHighlights; }

    // Font button 0, 1 or 2 ("bf", "f1", "f2"); nullptr for another index.
    QToolButton* FontButton(int index) const;
    // The font (name, size, style) and text colour (invalid: the text keeps its colour) the
    // button applies. Indexes outside 0..2 are ignored.
    void SetButtonFont(int index, const QFont& font, const QColor& colour = QColor());
    QFont ButtonFont(int index) const;
    QColor ButtonColour(int index) const;
    // The button's font goes on the editor's selection or insertion point; the editor gets the
    // focus.
    void ApplyButtonFont(int index);
    // What a click on a font button does instead of ApplyButtonFont, when set (the window gives
    // the button its project's font first).
    std::function<void(int index)> OnFontButton;
    // Shows the effects at the editor's caret.
    void UpdateFromEditor();

private:
    QPointer<TNoteEditor> FEditor;
    QList<QToolBar*> FBars;
    QAction* FStrikeOut = nullptr;
    QAction* FSuperscript = nullptr;
    QAction* FSubscript = nullptr;
    QAction* FHidden = nullptr;
    QList<QAction*> FTextColours;
    QList<QAction*> FHighlights;
    std::array<QToolButton*, kFontButtons> FFontButtons{};
    std::array<QFont, kFontButtons> FFonts;
    std::array<QColor, kFontButtons> FColours;

    QToolBar* AddBar(const char* name);
};

// The caption panel. A caption longer than the panel is cut at its end with "…": the panel never
// asks for more width than it has, so a long caption cannot push the outline aside.
class TCaptionPanel : public QLabel
{
    Q_OBJECT
public:
    static constexpr const char* kEmptyView = "Empty View";

    explicit TCaptionPanel(QWidget* parent = nullptr);
    void SetCaption(const QString& caption);
    // The whole caption; text() is what the panel shows of it at its present width.
    QString Caption() const { return FCaption; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();
    QString FCaption;
};

// A combo box that keeps its list sorted, letter case ignored (what the person enters too).
class TSortedComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit TSortedComboBox(QWidget* parent = nullptr);
    // Adds the text at its place in the order; a text already listed is not added again.
    void AddSorted(const QString& text);
    // The list := the texts, sorted, each once; the edit text stays.
    void SetItems(const QStringList& texts);
    QStringList Items() const;
    // DropDown() is raised first, so that the list can be filled for the opening.
    void showPopup() override;

signals:
    void DropDown();
};

// The formula panel.
class TFormulaPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char* kNameHint = "Provide a Cell Name";
    static constexpr const char* kFormulaHint = "Provide a Cell Formula";

    explicit TFormulaPanel(TNoteEditor* editor, QWidget* parent = nullptr);

    TSortedComboBox* NameEdit() const { return FNameEdit; }
    TSortedComboBox* FormulaEdit() const { return FFormulaEdit; }
    QToolBar* TableBar() const { return FTableBar; }
    // Hides the formula box and halves the panel's height, never below its first row.
    void HideFormulaEdit();

private:
    QPointer<TNoteEditor> FEditor;
    TSortedComboBox* FNameEdit = nullptr;
    TSortedComboBox* FFormulaEdit = nullptr;
    QToolBar* FTableBar = nullptr;
};
