// Where the history chart puts things: the value range and its ticks, the
// row labels, the mapping of rows and values to pixels, and the min/max
// decimation that draws more rows than there are pixel columns. Plain C++,
// so that what the chart shows is tested without a display; the chart
// widget measures its text and paints what this works out.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The values' extent; rows without a value (NaN) count for nothing. A
// series of one value gets a margin around it, an empty one 0..1.
struct ValueRange {
    double low = 0;
    double high = 1;
    bool hasValues = false;
};
ValueRange SeriesRange(std::span<const double> values);

// 1, 2 or 5 times a power of ten, at least rough; 1 for what is no step.
double NiceStep(double rough);

// The value axis: the range widened to whole steps, with a tick at each.
struct ValueAxis {
    double min = 0;
    double max = 1;
    double step = 1;
    int decimals = 0;  // what the step needs to be written
    std::vector<double> ticks;
};
// About tickTarget steps (at least 2).
ValueAxis LayoutValueAxis(const ValueRange& range, int tickTarget);

// A tick's label: fixed decimals with the given separator, and no "-0"
// (a tick is a place, not a measured value).
std::string TickText(double value, int decimals, std::string_view separator);

// The rows (1..rows) that get a label, at a nice step, about tickTarget.
std::vector<int> RowTicks(int rows, int tickTarget);

// Rows and values to pixels in a plot area; row 1 at the left edge, the
// last row at the right edge, a single row in the middle.
struct PlotScale {
    double left = 0;
    double top = 0;
    double width = 1;
    double height = 1;
    double axisMin = 0;
    double axisMax = 1;
    int rows = 0;

    double XOfRow(double row) const;
    double YOfValue(double value) const;
    int RowAtX(double x) const;  // the nearest row, 1..rows; 0 without rows
};

// One pixel column of a decimated series: the rows it stands for, and
// their lowest and highest value. low > high: none of them has a value.
struct ColumnBand {
    int firstRow;
    int lastRow;
    double low;
    double high;
};

// Min/max decimation of rows 1..values.size() into columns pixel columns,
// for more rows than columns: each row belongs to the column nearest to its
// place on the axis, and every row belongs to exactly one, so a single
// spike among flat rows stays in the picture. No bands with no rows or
// fewer than two columns.
std::vector<ColumnBand> DecimateMinMax(std::span<const double> values, int columns);

struct PlotPoint {
    double x;
    double y;
};

// Where the weakly heard values are marked: the rows flagged in doubtful
// (same order as values) that have a value, at most one a pixel.
std::vector<PlotPoint> DoubtfulPoints(std::span<const double> values,
                                      std::span<const std::uint8_t> doubtful,
                                      const PlotScale& scale);

}  // namespace vantrel
