/*
 * Keeps one series as three parallel vectors (values, doubtful flags, labels) that SetRowCount
 * resizes together. Writes go to the row chosen by SetCurrentRow and are refused while none is
 * chosen. Values are read from text with the grid's decimal separator, and NaN marks a row without
 * a value.
 */
#include "chart_grid.h"

#include <cmath>
#include <limits>

#include "display_format.h"

namespace vantrel {

namespace {
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
}  // namespace

bool ChartGrid::SetRowCount(std::int16_t rows) {
    if (rows < 0) {
        return false;
    }
    m_values.resize(static_cast<std::size_t>(rows), kNoValue);
    m_doubtful.resize(static_cast<std::size_t>(rows), 0);
    m_labels.resize(static_cast<std::size_t>(rows));
    // A current row beyond the new end falls back to none (row 5 with the count cut to 3 gives 0),
    // so later writes are refused instead of indexing past the vectors.
    if (m_currentRow > rows) {
        m_currentRow = 0;
    }
    return true;
}

bool ChartGrid::SetCurrentRow(std::int16_t row) {
    if (row < 1 || row > RowCount()) {
        return false;
    }
    m_currentRow = row;
    return true;
}

bool ChartGrid::SetCurrentColumn(std::int16_t column) {
    return column == 1;
}

bool ChartGrid::SetData(std::string_view valueText) {
    if (m_currentRow < 1) {
        return false;
    }
    const std::optional<double> parsed = ParseNumberText(valueText, m_decimalSeparator);
    if (!parsed) {
        return false;
    }
    // An infinite reading is stored as NaN, the same mark an unwritten row has, so Value reports
    // it as missing.
    m_values[static_cast<std::size_t>(m_currentRow - 1)] =
        std::isfinite(*parsed) ? *parsed : kNoValue;
    return true;
}

bool ChartGrid::SetDataDoubtful(bool doubtful) {
    if (m_currentRow < 1) {
        return false;
    }
    m_doubtful[static_cast<std::size_t>(m_currentRow - 1)] = doubtful ? 1 : 0;
    return true;
}

bool ChartGrid::SetRowLabel(std::string_view label) {
    if (m_currentRow < 1) {
        return false;
    }
    m_labels[static_cast<std::size_t>(m_currentRow - 1)].assign(label);
    return true;
}

std::optional<double> ChartGrid::Value(int row) const {
    if (row < 1 || row > RowCount() || std::isnan(m_values[static_cast<std::size_t>(row - 1)])) {
        return std::nullopt;
    }
    return m_values[static_cast<std::size_t>(row - 1)];
}

std::string_view ChartGrid::RowLabel(int row) const {
    if (row < 1 || row > RowCount()) {
        return {};
    }
    return m_labels[static_cast<std::size_t>(row - 1)];
}

}  // namespace vantrel
