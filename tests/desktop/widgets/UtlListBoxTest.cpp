/*
 * Exercises the UtlListBox helpers on a real QListWidget: index and selection checks, selecting a
 * first, clamped or ensured row, reading the object stored with the current line, and moving the
 * current line up or down together with its object. The fixture fills the box with lettered lines
 * whose objects count up from 101. Lines() reads text and object back as one string per row, so
 * one comparison checks that both travel together. Each helper is also called with a null box,
 * which must answer invalid or change nothing.
 */
#include "widgets/UtlListBox.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <string>
#include <vector>

namespace
{

class UtlListBoxTest : public ::testing::Test
{
protected:
    QListWidget Box;

    // Lines "A", "B", ... with the objects 101, 102, ...
    void Fill(int lines)
    {
        // With 3 lines this adds A=101, B=102, C=103, so no stored object equals the 0 that
        // SelectedObject answers for an empty box.
        for (int i = 0; i < lines; ++i)
            UtlListBox::AddLine(&Box, QString(QChar('A' + i)), 101 + i);
    }

    // The lines as "text=object", top to bottom.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (int i = 0; i < Box.count(); ++i)
            lines.push_back(Box.item(i)->text().toStdString() + "=" +
                            std::to_string(UtlListBox::ObjectAt(&Box, i)));
        return lines;
    }
};

TEST_F(UtlListBoxTest, ValidIndexNeedsLinesAndARowInRange)
{
    EXPECT_FALSE(UtlListBox::IsValidIndex(&Box, 0));
    EXPECT_FALSE(UtlListBox::HasValidSelection(&Box));
    Fill(3);
    // Rows run from 0 to count-1: with 3 lines, -1 and 3 fall just outside, and 100 checks that a
    // large index is refused too.
    struct TCase {
        int Index;
        bool Valid;
    } cases[] = {{-1, false}, {0, true}, {2, true}, {3, false}, {100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(UtlListBox::IsValidIndex(&Box, c.Index), c.Valid);
    }
    EXPECT_FALSE(UtlListBox::HasValidSelection(&Box)); // lines, but none selected
    Box.setCurrentRow(1);
    EXPECT_TRUE(UtlListBox::HasValidSelection(&Box));
}

TEST_F(UtlListBoxTest, NullBoxNeverAnswersValid)
{
    EXPECT_FALSE(UtlListBox::HasValidSelection(nullptr));
    EXPECT_FALSE(UtlListBox::IsValidIndex(nullptr, 0));
    EXPECT_EQ(UtlListBox::SelectedObject(nullptr), 0u);
    EXPECT_EQ(UtlListBox::MoveSelectedDown(nullptr), -1);
    UtlListBox::MoveSelectedUp(nullptr);
    UtlListBox::SelectClamped(nullptr, 0);
    UtlListBox::EnsureSelection(nullptr);
}

TEST_F(UtlListBoxTest, SelectFirstAndEnsureSelection)
{
    UtlListBox::SelectFirst(&Box);
    UtlListBox::EnsureSelection(&Box);
    EXPECT_EQ(Box.currentRow(), -1); // an empty box keeps no selection

    Fill(3);
    UtlListBox::EnsureSelection(&Box);
    EXPECT_EQ(Box.currentRow(), 0);
    EXPECT_TRUE(Box.item(0)->isSelected());
    Box.setCurrentRow(2);
    UtlListBox::EnsureSelection(&Box); // a valid selection stays
    EXPECT_EQ(Box.currentRow(), 2);
    UtlListBox::SelectFirst(&Box);
    EXPECT_EQ(Box.currentRow(), 0);
}

TEST_F(UtlListBoxTest, SelectClampedTakesTheLastLineForAnyInvalidIndex)
{
    Fill(4);
    // Every index outside 0..3 selects row 3, -1 included, not row 0. The current row is set to 1
    // before each case, so a case that left the selection alone would show up.
    struct TCase {
        int Index;
        int Selected;
    } cases[] = {{-1, 3}, {0, 0}, {2, 2}, {3, 3}, {4, 3}, {1000, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Index);
        Box.setCurrentRow(1);
        UtlListBox::SelectClamped(&Box, c.Index);
        EXPECT_EQ(Box.currentRow(), c.Selected);
        EXPECT_TRUE(Box.item(c.Selected)->isSelected());
    }
    // An empty box has no row to clamp to, so the current row stays -1.
    Box.clear();
    UtlListBox::SelectClamped(&Box, -1);
    EXPECT_EQ(Box.currentRow(), -1);
}

TEST_F(UtlListBoxTest, MovingUpCarriesTheObjectAndTheSelection)
{
    Fill(3);
    Box.setCurrentRow(2);
    // Moving row 2 up swaps C with B, and the selection follows C to row 1.
    UtlListBox::MoveSelectedUp(&Box);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A=101", "C=103", "B=102"}));
    EXPECT_EQ(Box.currentRow(), 1);
    EXPECT_TRUE(Box.item(1)->isSelected());
    UtlListBox::MoveSelectedUp(&Box);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C=103", "A=101", "B=102"}));
    EXPECT_EQ(Box.currentRow(), 0);
    // Line 0 does not move.
    UtlListBox::MoveSelectedUp(&Box);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"C=103", "A=101", "B=102"}));
    EXPECT_EQ(Box.currentRow(), 0);
}

TEST_F(UtlListBoxTest, MovingDownReturnsTheNewIndexAndKeepsTheLastLineLast)
{
    Fill(3);
    Box.setCurrentRow(0);
    // The return value is the row the line now sits in; at the last row it stays 2 and the order
    // is unchanged.
    EXPECT_EQ(UtlListBox::MoveSelectedDown(&Box), 1);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"B=102", "A=101", "C=103"}));
    EXPECT_EQ(Box.currentRow(), 1);
    EXPECT_EQ(UtlListBox::MoveSelectedDown(&Box), 2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"B=102", "C=103", "A=101"}));
    EXPECT_EQ(UtlListBox::MoveSelectedDown(&Box), 2);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"B=102", "C=103", "A=101"}));
    EXPECT_EQ(Box.currentRow(), 2);
    EXPECT_TRUE(Box.item(2)->isSelected());
}

TEST_F(UtlListBoxTest, MovingWithoutASelectionChangesNothing)
{
    Fill(3);
    // A freshly filled box has no current row, and this test depends on that.
    ASSERT_EQ(Box.currentRow(), -1);
    EXPECT_EQ(UtlListBox::MoveSelectedDown(&Box), -1);
    UtlListBox::MoveSelectedUp(&Box);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A=101", "B=102", "C=103"}));
    EXPECT_EQ(Box.currentRow(), -1);
}

TEST_F(UtlListBoxTest, SelectedObjectSelectsTheFirstLineWhenNoneIs)
{
    EXPECT_EQ(UtlListBox::SelectedObject(&Box), 0u);
    Fill(3);
    // With lines but no selection, SelectedObject first selects row 0, so the call changes the box
    // as well as reading it.
    EXPECT_EQ(UtlListBox::SelectedObject(&Box), 101u);
    EXPECT_EQ(Box.currentRow(), 0);
    Box.setCurrentRow(2);
    EXPECT_EQ(UtlListBox::SelectedObject(&Box), 103u);
}

TEST_F(UtlListBoxTest, AMultiSelectionBoxKeepsThePickedLinesWhenOneMoves)
{
    Box.setSelectionMode(QAbstractItemView::MultiSelection);
    Fill(4);
    Box.item(0)->setSelected(true);
    Box.item(2)->setSelected(true);
    // Rows 0 and 2 are picked and row 2 is made current. After C moves up, the picks are rows 0
    // and 1: the other picked line keeps its pick, and the moved line carries its pick with it.
    UtlListBox::SelectClamped(&Box, 2);
    UtlListBox::MoveSelectedUp(&Box);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"A=101", "C=103", "B=102", "D=104"}));
    EXPECT_EQ(Box.currentRow(), 1);
    EXPECT_TRUE(Box.item(0)->isSelected());
    EXPECT_TRUE(Box.item(1)->isSelected());
    EXPECT_FALSE(Box.item(2)->isSelected());
    EXPECT_FALSE(Box.item(3)->isSelected());
}

} // namespace
