/*
 * Checks ChartGrid's rules for its cells: rows and columns count from 1, a write needs a current
 * row inside the grid, and a value must read as a finite number with the grid's decimal separator.
 * It also checks that growing the grid keeps old rows and that shrinking it drops the current row.
 */
#include "chart_grid.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(ChartGrid, RefusesRowsColumnsAndTextsOutsideItsGrid) {
    ChartGrid grid;
    EXPECT_FALSE(grid.SetRowCount(-1));
    EXPECT_TRUE(grid.SetRowCount(0));
    // With no rows, no row can be made current, so data and labels are refused.
    EXPECT_FALSE(grid.SetCurrentRow(1));
    EXPECT_FALSE(grid.SetData("1"));
    EXPECT_FALSE(grid.SetRowLabel("1"));

    ASSERT_TRUE(grid.SetRowCount(2));
    EXPECT_EQ(grid.RowCount(), 2);
    // Rows count from 1: row 0 and row 3 of 2 are refused, row 2 is accepted.
    EXPECT_FALSE(grid.SetCurrentRow(0));
    EXPECT_FALSE(grid.SetCurrentRow(3));
    EXPECT_TRUE(grid.SetCurrentRow(2));
    EXPECT_FALSE(grid.SetCurrentColumn(2));
    EXPECT_TRUE(grid.SetCurrentColumn(1));
    // Text that is not a number is refused and leaves the row without a value.
    EXPECT_FALSE(grid.SetData("volts"));
    EXPECT_FALSE(grid.Value(2));
    EXPECT_TRUE(grid.SetData("-2.5"));
    EXPECT_TRUE(grid.SetRowLabel("2"));
    EXPECT_EQ(grid.Value(2), -2.5);
    EXPECT_EQ(grid.RowLabel(2), "2");
    EXPECT_FALSE(grid.Value(3));
    EXPECT_EQ(grid.RowLabel(3), "");
}

TEST(ChartGrid, ReadsValuesWithItsDecimalSeparatorAndKeepsRowsWhenItGrows) {
    ChartGrid grid;
    grid.SetDecimalSeparator(",");
    ASSERT_TRUE(grid.SetRowCount(1));
    ASSERT_TRUE(grid.SetCurrentRow(1));
    // With a comma separator, a point does not count as one.
    EXPECT_FALSE(grid.SetData("8.5"));
    EXPECT_TRUE(grid.SetData("8,5"));
    ASSERT_TRUE(grid.SetRowLabel("1"));
    ASSERT_TRUE(grid.SetRowCount(3));
    EXPECT_EQ(grid.Value(1), 8.5);
    EXPECT_EQ(grid.RowLabel(1), "1");
    EXPECT_FALSE(grid.Value(3));  // new rows hold nothing until written
    EXPECT_EQ(grid.Values().size(), 3u);
}

// A current row that the grid no longer has must not take writes.
TEST(ChartGrid, ShrinkingBelowTheCurrentRowLeavesNoCurrentRow) {
    ChartGrid grid;
    ASSERT_TRUE(grid.SetRowCount(5));
    ASSERT_TRUE(grid.SetCurrentRow(5));
    // Shrinking to 2 rows removes row 5 and clears the current row; growing back gives an empty
    // row 5, not the old one.
    ASSERT_TRUE(grid.SetRowCount(2));
    EXPECT_FALSE(grid.SetData("1"));
    EXPECT_FALSE(grid.SetRowLabel("5"));
    ASSERT_TRUE(grid.SetRowCount(5));
    EXPECT_FALSE(grid.Value(5));
}

// Infinity reads as a number but no axis can hold it: the row has no value.
TEST(ChartGrid, AnInfiniteValueLeavesItsRowWithoutAValue) {
    ChartGrid grid;
    ASSERT_TRUE(grid.SetRowCount(1));
    ASSERT_TRUE(grid.SetCurrentRow(1));
    EXPECT_TRUE(grid.SetData("inf"));
    EXPECT_FALSE(grid.Value(1));
}

}  // namespace
}  // namespace vantrel
