// The history chart MSChart1: draws the series of a ChartGrid against its
// row labels.
#pragma once

#include <QImage>
#include <QPolygonF>
#include <QString>
#include <QWidget>
#include <span>
#include <vector>

#include "chart_layout.h"

namespace vantrel {
class ChartGrid;
}

// Only draws: axes, the series decimated to the pixels it covers, and a
// callout for the point under the pointer. The grid is filled elsewhere;
// the plot is built once on the next paint after seriesChanged(), so
// filling 32767 rows costs no drawing at all.
class HistoryChart : public QWidget {
    Q_OBJECT

public:
    explicit HistoryChart(QWidget* parent = nullptr);

    // Not owned; it must stay alive while the chart can paint. Null: no series.
    void setSeries(const vantrel::ChartGrid* grid);
    const vantrel::ChartGrid* series() const { return m_grid; }
    // The grid's rows, values or labels changed. Cheap enough for every row.
    void seriesChanged() {
        if (!m_stale) {
            m_stale = true;
            update();
        }
    }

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

    std::span<const double> values() const;
    QString rowLabelText(int row) const;
    QString numberText(double value, int decimals) const;
    double xOfRow(double row) const;
    double yOfValue(double value) const;

    void rebuildPlot();
    void layoutValueAxis();
    void layoutRowAxis();
    // The series image's pixels and the shading under the series.
    struct Raster;
    void buildSeries();
    void buildSeriesLines(const Raster& raster);
    void buildSeriesBands(const Raster& raster);
    void buildDoubtfulPoints();

    void drawAxes(class QPainter& painter) const;
    void drawSeries(QPainter& painter) const;
    void drawCallout(QPainter& painter) const;

    const vantrel::ChartGrid* m_grid = nullptr;

    // The plot as last built; rebuilt only when the series or the size changed.
    bool m_stale = true;
    bool m_hasValues = false;
    QRectF m_plotArea;
    vantrel::PlotScale m_scale;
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
    // Values heard weakly, drawn hollow over the series; one a pixel.
    std::vector<QPointF> m_doubtfulPoints;
    int m_hoveredRow = 0;
};
