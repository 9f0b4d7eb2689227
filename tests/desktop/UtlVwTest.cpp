#include "UtlVw.h"

#include <gtest/gtest.h>

namespace
{

TEST(UtlVwTest, CopyLayoutCopiesAllSixNumbersInTheirPlaces)
{
    // Distinct values, so that a field copied into its neighbour's place shows.
    const TMainWindowLayout source{1024, 700, 680, 20, 0, 28};
    TMainWindowLayout target{-1, -2, -3, -4, -5, -6};
    EXPECT_TRUE(UtlVw::CopyLayout(source, target));
    EXPECT_EQ(target.ClientWidth, 1024);
    EXPECT_EQ(target.ClientHeight, 700);
    EXPECT_EQ(target.StatusPanelTop, 680);
    EXPECT_EQ(target.StatusPanelHeight, 20);
    EXPECT_EQ(target.ToolBarPanelTop, 0);
    EXPECT_EQ(target.ToolBarPanelHeight, 28);
    EXPECT_EQ(target, source);
}

} // namespace
