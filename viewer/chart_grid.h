// The data grid behind the history chart MSChart1: one series of values in
// rows counted from 1, reached by the six operations the viewer logic uses.
// Plain C++, so that the grid's rules are tested without a display; the
// chart widget only draws what the grid holds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class ChartGrid {
public:
    // UTF-8; "." until set. Values arrive as text written with it.
    void SetDecimalSeparator(std::string separator) { m_decimalSeparator = std::move(separator); }
    const std::string& DecimalSeparator() const { return m_decimalSeparator; }

    // A negative count is refused. Rows kept keep their values and labels;
    // new rows have neither until they are written.
    bool SetRowCount(std::int16_t rows);
    std::int16_t RowCount() const { return static_cast<std::int16_t>(m_values.size()); }
    bool SetCurrentRow(std::int16_t row);        // 1..RowCount()
    bool SetCurrentColumn(std::int16_t column);  // the grid has column 1 only
    // Refused unless the text reads as a number; one the axes cannot hold
    // (infinite) counts as no value.
    bool SetData(std::string_view valueText);
    bool SetRowLabel(std::string_view label);
    // The current row's value was heard weakly. A new row is not doubtful.
    bool SetDataDoubtful(bool doubtful);

    std::optional<double> Value(int row) const;
    std::string_view RowLabel(int row) const;  // empty outside the grid
    // The values of rows 1..RowCount(), NaN where a row has none: one
    // compact column for the drawing to scan.
    std::span<const double> Values() const { return m_values; }
    // Nonzero for each doubtful row, in the same order as Values().
    std::span<const std::uint8_t> DoubtfulRows() const { return m_doubtful; }

private:
    std::vector<double> m_values;
    std::vector<std::uint8_t> m_doubtful;
    std::vector<std::string> m_labels;  // short labels stay inside the string: no allocation
    int m_currentRow = 0;               // 0: none
    std::string m_decimalSeparator = ".";
};

}  // namespace vantrel
