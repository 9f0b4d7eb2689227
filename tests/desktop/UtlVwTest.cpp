#include "UtlVw.h"

#include "FMain.h"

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
    EXPECT_EQ(target.StatusTop, 680);
    EXPECT_EQ(target.StatusHeight, 20);
    EXPECT_EQ(target.ToolBarTop, 0);
    EXPECT_EQ(target.ToolBarHeight, 28);
}

} // namespace
