// Fields kept whole while a person edits beside them: which characters a field holds, where a
// caret or a selection ends up before typing, and what a Backspace or Delete takes.

#include "WPFields.h"
#include "WPFormat.h"
#include "WPRichText.h"

#include <QTextBlock>

#include <gtest/gtest.h>

namespace
{

// "Page PAGE of NUMPAGES": text, a field, text, a field (positions: "Page " 0-4, PAGE 5-8,
// " of " 9-12, NUMPAGES 13-20, the end at 21).
class TPageOfPages
{
public:
    TPageOfPages()
    {
        FText.InsertText("Page ");
        FText.InsertField("PAGE", "");
        FText.InsertText(" of ");
        FText.InsertField("NUMPAGES", "");
    }

    QTextDocument& Doc() { return FText.Document(); }

    QTextCursor CursorAt(int anchor, int position)
    {
        QTextCursor cursor(&Doc());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        return cursor;
    }

    // The text with every field's characters in brackets, its instruction first: "Page [PAGE:PAGE]".
    QString Shown()
    {
        QString shown;
        for (QTextBlock b = Doc().begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QString inst = it.fragment().charFormat().stringProperty(WPFormat::PropFieldInst);
                shown +=
                    inst.isEmpty() ? it.fragment().text() : "[" + inst + ":" + it.fragment().text() + "]";
            }
        return shown;
    }

private:
    TWPRichText FText;
};

class WPFieldsTest : public ::testing::Test, public TPageOfPages
{
};

TEST_F(WPFieldsTest, RunAtFindsTheWholeFieldOfACharacter)
{
    struct TCase {
        int Position;
        int Start;
        int End;
    };
    const TCase cases[] = {
        {0, -1, -1},  {4, -1, -1},  {5, 5, 9},    {8, 5, 9},    {9, -1, -1},
        {13, 13, 21}, {20, 13, 21}, {21, -1, -1}, {99, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Position);
        const WPFields::TRun run = WPFields::RunAt(Doc(), c.Position);
        EXPECT_EQ(run.Start, c.Start);
        EXPECT_EQ(run.End, c.End);
    }
}

TEST_F(WPFieldsTest, TwoFieldsSideBySideStayTwo)
{
    TWPRichText text;
    text.InsertField("DATE", "01-Jan-25");
    text.InsertField("TIME", "10:00");
    const WPFields::TRun date = WPFields::RunAt(text.Document(), 0);
    EXPECT_EQ(date.End, 9);
    const WPFields::TRun time = WPFields::RunAt(text.Document(), 9);
    EXPECT_EQ(time.Start, 9);
    EXPECT_EQ(time.End, 14);
}

TEST_F(WPFieldsTest, TypingBesideOrOverAFieldKeepsTheFieldWholeAndTypesPlainText)
{
    struct TCase {
        int Anchor;
        int Position;
        const char* Expected; // after "x" was typed
    };
    const TCase cases[] = {
        // Right after a field: the typed text is not the field's.
        {9, 9, "Page [PAGE:PAGE]x of [NUMPAGES:NUMPAGES]"},
        {21, 21, "Page [PAGE:PAGE] of [NUMPAGES:NUMPAGES]x"},
        // Inside a field: after it.
        {7, 7, "Page [PAGE:PAGE]x of [NUMPAGES:NUMPAGES]"},
        // Before a field: before it.
        {5, 5, "Page x[PAGE:PAGE] of [NUMPAGES:NUMPAGES]"},
        // A selection that starts or ends inside a field takes the whole field with it.
        {6, 11, "Page xf [NUMPAGES:NUMPAGES]"},
        {11, 6, "Page xf [NUMPAGES:NUMPAGES]"},
        {2, 15, "Pax"},
        // A selection of plain text alone stays as it is.
        {0, 4, "x [PAGE:PAGE] of [NUMPAGES:NUMPAGES]"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Anchor) + "-" + std::to_string(c.Position));
        TPageOfPages fresh;
        QTextCursor cursor = fresh.CursorAt(c.Anchor, c.Position);
        if (WPFields::TouchesField(cursor))
            WPFields::PrepareForTyping(cursor);
        cursor.insertText("x");
        EXPECT_EQ(fresh.Shown(), QString::fromUtf8(c.Expected));
    }
}

TEST_F(WPFieldsTest, PlainTextAwayFromFieldsNeedsNoPreparation)
{
    EXPECT_FALSE(WPFields::TouchesField(CursorAt(2, 2)));
    EXPECT_FALSE(WPFields::TouchesField(CursorAt(0, 3)));
    EXPECT_FALSE(WPFields::TouchesField(CursorAt(5, 5))); // types with the text before the field
    EXPECT_TRUE(WPFields::TouchesField(CursorAt(9, 9)));
    EXPECT_TRUE(WPFields::TouchesField(CursorAt(7, 7)));
    EXPECT_TRUE(WPFields::TouchesField(CursorAt(3, 6)));
}

TEST_F(WPFieldsTest, BackspaceAndDeleteTakeAWholeField)
{
    struct TCase {
        int Anchor;
        int Position;
        bool Forward;
        int Start; // -1: no field touched, the key does what it always does
        int End;
    };
    const TCase cases[] = {
        {9, 9, false, 5, 9}, {9, 9, true, -1, -1},   {5, 5, true, 5, 9},      {5, 5, false, -1, -1},
        {7, 7, false, 5, 9}, {7, 7, true, 5, 9},     {21, 21, false, 13, 21}, {0, 0, false, -1, -1},
        {3, 6, false, 3, 9}, {12, 15, true, 12, 21}, {0, 4, true, -1, -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Anchor) + "-" + std::to_string(c.Position) +
                     (c.Forward ? " Del" : " BS"));
        const WPFields::TRun run = WPFields::DeletionAt(CursorAt(c.Anchor, c.Position), c.Forward);
        EXPECT_EQ(run.Start, c.Start);
        EXPECT_EQ(run.End, c.End);
    }
}

} // namespace
