// The history chart MSChart1: one series of values against row labels.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>
#include <QPolygonF>
#include <QString>

// A data grid of one column, reached by six operations, and a plot of it.
// The operations only record; the plot is built once on the next paint, so
// filling 32767 rows costs no drawing at all. Values arrive as text written
// with the user's decimal separator and are read back here.
class HistoryChart : public QWidget {
    Q_OBJECT

public:
    explicit HistoryChart(QWidget* parent = nullptr);

    // UTF-8; "." until set.
    void setDecimalSeparator(std::string separator);

    // A negative count is refused. Rows kept keep their values and labels;
    // new rows have neither until they are written.
    bool setRowCount(std::int16_t rows);
    std::int16_t rowCount() const;
    bool setCurrentRow(std::int16_t row);        // 1..rowCount()
    bool setCurrentColumn(std::int16_t column);  // the grid has column 1 only
    bool setData(std::string_view valueText);    // refused unless it reads as a number
    bool setRowLabel(std::string_view label);

    std::optional<double> value(int row) const;
    std::string_view rowLabel(int row) const;
    // The row whose point the pointer callout shows; 0 for none.
    int hoveredRow() const { return m_hoveredRow; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct Tick {
        double position;  // pixels
        QString text;
    };

    void markStale();
    void rebuildPlot();
    void buildSeries();
    double xOfRow(double row) const;
    double yOfValue(double value) const;
    int rowAtX(double x) const;
    QString numberText(double value, int decimals) const;
    void drawCallout(class QPainter& painter);

    // Column by column, so that the plot scans a compact array of values.
    std::vector<double> m_values;  // NaN: no value
    std::vector<std::string>
        m_labels;  // short labels stay inside the string: no allocation per row
    int m_currentRow = 0;
    std::string m_decimalSeparator = ".";

    // The plot as last built; rebuilt only when data or size changed.
    bool m_stale = true;
    bool m_hasValues = false;
    QRectF m_plotArea;
    double m_axisMin = 0;
    double m_axisMax = 1;
    std::vector<Tick> m_valueTicks;
    std::vector<Tick> m_rowTicks;
    // The series as pixels. With no more rows than pixel columns it is a
    // polyline per stretch of rows with values; with more, each column shows
    // a band from its lowest to its highest value, which draws the same
    // picture as every row would. Bands and the shading under the series are
    // written straight into an image of the plot area, one column at a time:
    // the painter's polygon fills slow down badly on noisy data.
    std::vector<QPolygonF> m_lines;
    QImage m_seriesImage;
    bool m_markPoints = false;
    int m_hoveredRow = 0;
};
