/*
 * Turns a series into chart geometry: SeriesRange finds the extent, LayoutValueAxis widens it to
 * NiceStep multiples, PlotScale maps rows and values to pixels, and DecimateMinMax and
 * DoubtfulPoints thin the rows to what the pixel columns can show. The functions share no state;
 * the caller passes each result on.
 */
#include "chart_layout.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel {

ValueRange SeriesRange(std::span<const double> values) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const double value : values) {
        low = value < low ? value : low;  // NaN compares false: it never takes part
        high = value > high ? value : high;
    }
    // When no value took part (an empty or all-NaN series), low stays above high and the default
    // 0..1 without values comes back.
    if (!(low <= high)) {
        return {};
    }
    if (low == high) {
        // For example, a flat 50 gives 45..55 and a flat 0 gives -1..1.
        const double margin = low == 0 ? 1 : std::abs(low) * 0.1;
        return {low - margin, high + margin, true};
    }
    return {low, high, true};
}

double NiceStep(double rough) {
    if (!(rough > 0) || !std::isfinite(rough)) {
        return 1;
    }
    // For example, 0.37 gives magnitude 0.1 and fraction 3.7, so the step is 0.5.
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / magnitude;
    const double nice = fraction <= 1 ? 1 : fraction <= 2 ? 2 : fraction <= 5 ? 5 : 10;
    return nice * magnitude;
}

ValueAxis LayoutValueAxis(const ValueRange& range, int tickTarget) {
    ValueAxis axis;
    // For example, range 3..47 with target 5 gives rough 8.8, step 10 and axis 0..50.
    axis.step = NiceStep((range.high - range.low) / std::max(2, tickTarget));
    axis.min = std::floor(range.low / axis.step) * axis.step;
    axis.max = std::ceil(range.high / axis.step) * axis.step;
    if (axis.max <= axis.min) {
        axis.max = axis.min + axis.step;
    }
    // A step of 0.5 gives 1 decimal and a step of 10 gives 0. The small nudge keeps a log10 that
    // comes out just under a whole number from adding a decimal.
    axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
    // Rounding keeps a quotient such as 4.9999999 steps from losing the last tick.
    const auto count = static_cast<int>(std::lround((axis.max - axis.min) / axis.step));
    axis.ticks.reserve(static_cast<std::size_t>(count) + 1);
    for (int tick = 0; tick <= count; ++tick) {
        axis.ticks.push_back(axis.min + tick * axis.step);
    }
    return axis;
}

std::string TickText(double value, int decimals, std::string_view separator) {
    std::array<char, 400> digits;  // the largest double has 309 digits before the point
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                         std::chars_format::fixed, decimals);
    if (ec != std::errc()) {
        return {};
    }
    std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    // For example, -0.004 at two decimals writes "-0.00", which becomes "0.00".
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string_view::npos) {
        text.remove_prefix(1);
    }
    std::string result;
    result.reserve(text.size() + separator.size());
    for (const char c : text) {
        if (c == '.') {
            result += separator;
        } else {
            result += c;
        }
    }
    return result;
}

std::vector<int> RowTicks(int rows, int tickTarget) {
    std::vector<int> ticks;
    if (rows <= 0) {
        return ticks;
    }
    // For example, 100 rows with target 5 gives 99 / 5 = 19.8 and step 20, so labels fall on
    // 20..100 by 20. A step of 1 starts at row 1, so a single row still gets a label.
    const int step =
        std::max(1, static_cast<int>(NiceStep(double(rows - 1) / std::max(1, tickTarget))));
    for (int row = step == 1 ? 1 : step; row <= rows; row += step) {
        ticks.push_back(row);
    }
    return ticks;
}

double PlotScale::XOfRow(double row) const {
    if (rows <= 1) {
        return left + width / 2;
    }
    return left + (row - 1) * width / (rows - 1);
}

double PlotScale::YOfValue(double value) const {
    // axisMin sits on the bottom edge and axisMax on the top edge, since pixel y grows downward.
    return top + height - (value - axisMin) * height / (axisMax - axisMin);
}

int PlotScale::RowAtX(double x) const {
    if (rows <= 1) {
        return rows;
    }
    const double fraction = (x - left) / width;
    // x is rounded to the nearest row and then clamped, so an x outside the plot gives row 1 or
    // the last row.
    const int row = static_cast<int>(std::lround(fraction * (rows - 1))) + 1;
    return std::clamp(row, 1, rows);
}

std::vector<ColumnBand> DecimateMinMax(std::span<const double> values, int columns) {
    std::vector<ColumnBand> bands;
    const auto rows = static_cast<int>(values.size());
    if (columns < 2 || rows < 2) {
        return bands;
    }
    bands.reserve(static_cast<std::size_t>(columns));
    // Row r sits at (r - 1) * columnsPerRow; it belongs to the column that
    // place rounds to. The last row lands in the last column.
    const double columnsPerRow = double(columns - 1) / double(rows - 1);
    int row = 1;
    for (int column = 0; column < columns && row <= rows; ++column) {
        // A band starts empty (lastRow below firstRow, low above high). A column that no row
        // rounds to, or whose rows are all NaN, keeps it that way.
        ColumnBand band{row, row - 1, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
        // Adding 0.5 before truncating rounds the place half up. For example, 5 rows into 3
        // columns have places 0, 0.5, 1, 1.5, 2, which go to columns 0, 1, 1, 2, 2.
        for (; row <= rows && static_cast<int>((row - 1) * columnsPerRow + 0.5) <= column; ++row) {
            const double value = values[static_cast<std::size_t>(row - 1)];
            band.low = value < band.low ? value : band.low;
            band.high = value > band.high ? value : band.high;
            band.lastRow = row;
        }
        bands.push_back(band);
    }
    return bands;
}

std::vector<PlotPoint> DoubtfulPoints(std::span<const double> values,
                                      std::span<const std::uint8_t> doubtful,
                                      const PlotScale& scale) {
    std::vector<PlotPoint> points;
    const std::size_t rows = std::min(values.size(), doubtful.size());
    for (std::size_t index = 0; index < rows; ++index) {
        if (doubtful[index] == 0 || std::isnan(values[index])) {
            continue;
        }
        const PlotPoint point{scale.XOfRow(static_cast<double>(index + 1)),
                              scale.YOfValue(values[index])};
        // A point within one pixel (x distance plus y distance) of the last kept point is dropped.
        if (points.empty() ||
            std::abs(points.back().x - point.x) + std::abs(points.back().y - point.y) >= 1) {
            points.push_back(point);
        }
    }
    return points;
}

}  // namespace vantrel
