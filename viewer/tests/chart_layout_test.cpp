/*
 * Tests the pure arithmetic behind the charts. It covers min-max decimation of rows into pixel
 * columns, the value range of a series, nice axis steps and ticks, tick texts, row labels, the
 * mapping between rows, values and pixels, and the thinning of doubtful-row markers. NaN stands
 * for a row without a value throughout.
 */
#include "chart_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace vantrel {
namespace {

// Stands for a row without a value in every series below.
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();

// 32767 flat rows with one spike: whichever column the spike's row falls
// into, the picture must reach up to it.
TEST(DecimateMinMax, ASingleSpikeAmongFlatRowsSurvives) {
    constexpr int kRows = 32767;
    for (const int spikeRow : {1, 2, 12345, 16384, kRows - 1, kRows}) {
        // Column counts include an uneven one and one fewer than the rows, so the band edges fall
        // in different places around the spike.
        for (const int columns : {2, 600, 631, 32766}) {
            std::vector<double> values(kRows, 3.3);
            values[std::size_t(spikeRow - 1)] = 9.0;
            const std::vector<ColumnBand> bands = DecimateMinMax(values, columns);
            ASSERT_EQ(bands.size(), std::size_t(columns));
            int spiked = 0;
            for (const ColumnBand& band : bands) {
                // Only a band that holds the spike row alone has 9 as its low; every other band
                // keeps the flat 3.3 there.
                const bool spikeAlone = band.firstRow == spikeRow && band.lastRow == spikeRow;
                EXPECT_EQ(band.low, spikeAlone ? 9.0 : 3.3) << spikeRow << " " << columns;
                if (band.high == 9.0) {
                    ++spiked;
                    EXPECT_LE(band.firstRow, spikeRow);
                    EXPECT_GE(band.lastRow, spikeRow);
                } else {
                    EXPECT_EQ(band.high, 3.3);
                }
            }
            // Exactly one band reaches the spike, so it is neither lost nor drawn twice.
            EXPECT_EQ(spiked, 1) << "spike at row " << spikeRow << ", " << columns << " columns";
        }
    }
}

// Every row in exactly one column, in order, each band the true extremes of
// its rows, and a row lands in the column nearest to its place on the axis.
TEST(DecimateMinMax, EachRowBelongsToTheNearestColumnAndBandsHoldTheirExtremes) {
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 5.0);
    for (const int rows : {601, 1000, 32767}) {
        std::vector<double> values(static_cast<std::size_t>(rows));
        for (double& value : values) {
            value = noise(random);
        }
        // Rows 201 to 260 have no value.
        std::fill(values.begin() + 200, values.begin() + 260, kNoValue);  // a gap
        const int columns = 600;
        const std::vector<ColumnBand> bands = DecimateMinMax(values, columns);
        ASSERT_EQ(bands.size(), std::size_t(columns));
        int nextRow = 1;
        for (int column = 0; column < columns; ++column) {
            const ColumnBand& band = bands[std::size_t(column)];
            ASSERT_EQ(band.firstRow, nextRow) << column;
            ASSERT_GE(band.lastRow, band.firstRow) << column;
            double low = std::numeric_limits<double>::infinity();
            double high = -low;
            for (int row = band.firstRow; row <= band.lastRow; ++row) {
                // Row 1 sits at place 0 and the last row at columns - 1; with 1000 rows, row 501
                // sits at about 299.8 and so belongs to column 300.
                const double place = (row - 1) * double(columns - 1) / (rows - 1);
                EXPECT_LE(std::abs(place - column), 0.5) << "row " << row;
                const double value = values[std::size_t(row - 1)];
                if (!std::isnan(value)) {
                    low = std::min(low, value);
                    high = std::max(high, value);
                }
            }
            if (low <= high) {
                EXPECT_EQ(band.low, low) << column;
                EXPECT_EQ(band.high, high) << column;
            } else {
                // A column whose rows are all in the gap has low above high, an empty band.
                EXPECT_GT(band.low, band.high) << "a column of the gap draws nothing";
            }
            nextRow = band.lastRow + 1;
        }
        // Together the bands cover every row exactly once.
        EXPECT_EQ(nextRow, rows + 1);
    }
    // One column, or a single row, gives no bands at all.
    EXPECT_TRUE(DecimateMinMax(std::vector<double>(10, 1.0), 1).empty());
    EXPECT_TRUE(DecimateMinMax(std::vector<double>(1, 1.0), 600).empty());
}

TEST(SeriesRange, SkipsRowsWithoutValueAndWidensAFlatSeries) {
    struct Case {
        const char* what;
        std::vector<double> values;
        ValueRange range;
    };
    // An empty series or one without values gives 0 to 1 with hasValues false; a flat series is
    // widened by 1 on each side.
    const Case cases[] = {
        {"empty", {}, {0, 1, false}},
        {"no values", {kNoValue, kNoValue}, {0, 1, false}},
        {"gap", {2, kNoValue, -4, 7}, {-4, 7, true}},
        {"flat", {10, 10}, {9, 11, true}},
        {"flat below zero", {-10}, {-11, -9, true}},
        {"flat zero", {0, kNoValue, 0}, {-1, 1, true}},
    };
    for (const Case& c : cases) {
        const ValueRange range = SeriesRange(c.values);
        EXPECT_EQ(range.hasValues, c.range.hasValues) << c.what;
        EXPECT_DOUBLE_EQ(range.low, c.range.low) << c.what;
        EXPECT_DOUBLE_EQ(range.high, c.range.high) << c.what;
    }
}

TEST(LayoutValueAxis, WidensTheRangeToNiceStepsWithATickAtEach) {
    // From 7.1 to 8.3 with about 4 ticks, the step is 0.5 and the range widens to 7.0 to 8.5, with
    // ticks at 7.0, 7.5, 8.0 and 8.5.
    const ValueAxis volts = LayoutValueAxis({7.1, 8.3, true}, 4);
    EXPECT_DOUBLE_EQ(volts.step, 0.5);
    EXPECT_DOUBLE_EQ(volts.min, 7.0);
    EXPECT_DOUBLE_EQ(volts.max, 8.5);
    EXPECT_EQ(volts.decimals, 1);
    ASSERT_EQ(volts.ticks.size(), 4u);
    EXPECT_DOUBLE_EQ(volts.ticks[3], 8.5);

    // With one step asked for, the range still gets at least two: steps of 1000 from -2000 to 1000
    // cover -1047.4 to 523.7.
    const ValueAxis current = LayoutValueAxis({-1047.4, 523.7, true}, 1);  // at least 2 steps
    EXPECT_DOUBLE_EQ(current.step, 1000);
    EXPECT_DOUBLE_EQ(current.min, -2000);
    EXPECT_DOUBLE_EQ(current.max, 1000);
    EXPECT_EQ(current.decimals, 0);

    // Zero and infinity fall back to 1; other sizes round up to a nicer step, 0.03 to 0.05 and 7
    // to 10.
    EXPECT_DOUBLE_EQ(NiceStep(0), 1);
    EXPECT_DOUBLE_EQ(NiceStep(INFINITY), 1);
    EXPECT_DOUBLE_EQ(NiceStep(0.03), 0.05);
    EXPECT_DOUBLE_EQ(NiceStep(7), 10);
}

TEST(TickText, WritesFixedDecimalsWithTheSeparatorAndNoMinusZero) {
    EXPECT_EQ(TickText(7.5, 1, "."), "7.5");
    EXPECT_EQ(TickText(7.5, 1, ","), "7,5");
    // A value that prints as zero, including -0.0 and tiny negatives, loses its minus sign.
    EXPECT_EQ(TickText(-0.0, 2, "."), "0.00");
    EXPECT_EQ(TickText(-1e-12, 1, "."), "0.0");
    EXPECT_EQ(TickText(-2000, 0, "."), "-2000");
}

TEST(RowTicks, LabelsRowsAtANiceStep) {
    EXPECT_TRUE(RowTicks(0, 5).empty());
    // No rows give no labels; 3 rows label every row; 101 rows with 5 wanted are labelled every
    // 20.
    EXPECT_EQ(RowTicks(3, 10), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(RowTicks(101, 5), (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_EQ(RowTicks(32767, 9).size(), 6u);  // every 5000th row
}

TEST(PlotScale, MapsRowsAndValuesToPixelsAndBack) {
    // As the checks below bear out, the fields read as left 40, top 10, width 600, height 200,
    // values -2 to 8, and 301 rows.
    const PlotScale scale{40, 10, 600, 200, -2, 8, 301};
    EXPECT_DOUBLE_EQ(scale.XOfRow(1), 40);
    EXPECT_DOUBLE_EQ(scale.XOfRow(301), 640);
    EXPECT_DOUBLE_EQ(scale.YOfValue(8), 10);
    EXPECT_DOUBLE_EQ(scale.YOfValue(-2), 210);
    // Each of the 300 steps is 2 pixels wide, so 0.9 pixels right of row 123 still picks row 123;
    // x outside the plot clamps to the first or last row.
    EXPECT_EQ(scale.RowAtX(scale.XOfRow(123) + 0.9), 123);
    EXPECT_EQ(scale.RowAtX(-100), 1);
    EXPECT_EQ(scale.RowAtX(1e6), 301);
    const PlotScale single{40, 10, 600, 200, -2, 8, 1};
    // A single row sits in the middle: 40 + 600 / 2 = 340.
    EXPECT_DOUBLE_EQ(single.XOfRow(1), 340);
    EXPECT_EQ(single.RowAtX(0), 1);
}

TEST(DoubtfulPoints, MarksFlaggedRowsWithAValueOnceAPixel) {
    const PlotScale scale{0, 0, 100, 100, 0, 10, 5};
    const std::vector<double> values = {1, 2, kNoValue, 4, 5};
    const std::vector<std::uint8_t> doubtful = {0, 1, 1, 1, 0};
    // Row 3 is doubtful but has no value, so only rows 2 and 4 are marked: row 2 at x = 1 × 100 /
    // 4 = 25 and y = 100 − 2 × 10 = 80.
    const std::vector<PlotPoint> points = DoubtfulPoints(values, doubtful, scale);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0].x, 25);
    EXPECT_DOUBLE_EQ(points[0].y, 80);
    EXPECT_DOUBLE_EQ(points[1].x, 75);

    const std::vector<double> dense(32767, 5.0);
    const std::vector<std::uint8_t> all(32767, 1);
    // 32767 doubtful rows across 100 pixels give at most one marker per pixel column.
    EXPECT_LE(DoubtfulPoints(dense, all, PlotScale{0, 0, 100, 100, 0, 10, 32767}).size(), 101u);
}

}  // namespace
}  // namespace vantrel
