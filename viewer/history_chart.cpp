/*
 * Draws the values of a ChartGrid as a line with shading below it, value ticks to the left, row
 * labels below, hollow rings on doubtful rows and a callout for the row under the mouse. Layout is
 * cached: a resize sets m_stale, and paintEvent then rebuilds the value axis (plot area and
 * m_scale), the row axis and the series, in that order, because each step uses what the one before
 * it set. Rows are numbered from 1, and a hovered row of 0 means none. Shading is written pixel by
 * pixel into m_seriesImage; the line, dots and rings are painted with QPainter over it.
 */
#include "history_chart.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "chart_grid.h"
#include "chart_layout.h"
#include "display_format.h"

namespace {

const QColor kBackground(0xff, 0xff, 0xff);
const QColor kPlotBackground(0xf8, 0xfa, 0xfc);
const QColor kGridLine(0xe2, 0xe7, 0xee);
const QColor kZeroLine(0xb8, 0xc1, 0xcc);
const QColor kAxisText(0x5b, 0x66, 0x75);
const QColor kSeries(0x1f, 0x6f, 0xd1);
const QColor kCalloutBackground(0x24, 0x2c, 0x38);

// Gaps in pixels between the widget's edges and the plot area or its labels.
constexpr double kLeftPad = 8;
constexpr double kTopPad = 10;
constexpr double kRightPad = 14;
constexpr double kBottomPad = 6;

// Premultiplied ARGB of a colour at an alpha of 0..255.
QRgb Premultiplied(const QColor& color, int alpha) {
    return qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
}

// source over destination, source covering coverage/255 of the pixel.
QRgb Over(QRgb source, QRgb destination, int coverage) {
    const auto mix = [&](int shift) {
        const int s = int((source >> shift) & 0xFF);
        const int d = int((destination >> shift) & 0xFF);
        return static_cast<QRgb>((s * coverage + d * (255 - coverage) + 127) / 255) << shift;
    };
    return mix(24) | mix(16) | mix(8) | mix(0);
}

QFont ChartFont() {
    QFont font;
    font.setFamilies({"Arial", "Liberation Sans", "Helvetica", "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(7.5);
    font.setBold(false);  // not inherited from the bold frame caption
    return font;
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// Direct access to the pixels of m_seriesImage; pixel checks no bounds, so callers keep column
// within the image width and y within 0..height-1.
struct HistoryChart::Raster {
    uchar* bits;
    qsizetype bytesPerLine;
    int height;
    std::vector<QRgb> shadeOfRow;  // shading colour of each image row
    double base;                   // image row of the value 0, or the nearest edge

    QRgb& pixel(int column, int y) const {
        return reinterpret_cast<QRgb*>(bits + y * bytesPerLine)[column];
    }
    // Shades a column from the series down (or up) to the base.
    void shade(int column, double upper, double lower) const {
        const int first = std::clamp(static_cast<int>(std::min(upper, base)), 0, height - 1);
        const int last = std::clamp(static_cast<int>(std::max(lower, base)), 0, height - 1);
        for (int y = first; y <= last; ++y) {
            pixel(column, y) = shadeOfRow[static_cast<std::size_t>(y)];
        }
    }
};

HistoryChart::HistoryChart(QWidget* parent) : QWidget(parent) {
    // Mouse tracking delivers moves without a pressed button, which the hover callout needs;
    // drawAxes fills the whole widget, so an opaque paint is enough.
    setMouseTracking(true);
    setFont(ChartFont());
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void HistoryChart::setSeries(const vantrel::ChartGrid* grid) {
    m_grid = grid;
    // A new grid may have other rows, so any hover is dropped.
    m_hoveredRow = 0;
    seriesChanged();
}

void HistoryChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The plot area and ticks depend on the size, so the next paint rebuilds them.
    m_stale = true;
}

std::span<const double> HistoryChart::values() const {
    // Without a grid the series is empty, which gives the "no frames" text.
    return m_grid ? m_grid->Values() : std::span<const double>{};
}

QString HistoryChart::rowLabelText(int row) const {
    const std::string_view label = m_grid ? m_grid->RowLabel(row) : std::string_view{};
    // A row without a label shows its number: row 7 shows "7".
    return label.empty() ? QString::number(row) : FromUtf8(label);
}

QString HistoryChart::numberText(double value, int decimals) const {
    // With no grid yet, "." is the separator.
    return FromUtf8(vantrel::TickText(value, decimals, m_grid ? m_grid->DecimalSeparator() : "."));
}

double HistoryChart::xOfRow(double row) const {
    return m_scale.XOfRow(row);
}

double HistoryChart::yOfValue(double value) const {
    return m_scale.YOfValue(value);
}

void HistoryChart::rebuildPlot() {
    m_stale = false;
    // Rows are 1-based, so a hovered row equal to the count is still valid; anything beyond it is
    // dropped once the series has shrunk.
    if (m_hoveredRow > static_cast<int>(values().size())) {
        m_hoveredRow = 0;
    }
    layoutValueAxis();
    layoutRowAxis();
    buildSeries();
}

// The value range with its ticks, and the plot area left of them.
void HistoryChart::layoutValueAxis() {
    const vantrel::ValueRange range = vantrel::SeriesRange(values());
    m_hasValues = range.hasValues;
    const QFontMetricsF metrics(font());
    const double textHeight = metrics.height();
    // An estimate made before the label width is known; it allows one tick per 2.6 text heights,
    // so 260 pixels with 13-pixel text ask for 260/33.8, that is 7 ticks.
    const double roughPlotHeight = height() - kTopPad - kBottomPad - textHeight - 4;
    const vantrel::ValueAxis axis =
        vantrel::LayoutValueAxis(range, static_cast<int>(roughPlotHeight / (textHeight * 2.6)));

    std::vector<QString> texts;
    double widest = 0;
    // The texts are made first, to find the widest label, which sets the plot's left edge.
    for (const double value : axis.ticks) {
        texts.push_back(numberText(value, axis.decimals));
        widest = std::max(widest, metrics.horizontalAdvance(texts.back()));
    }
    // Whole pixels, so that image columns and plot columns coincide.
    m_plotArea =
        QRectF(QPointF(std::ceil(kLeftPad + widest + 6), kTopPad),
               QPointF(width() - kRightPad, std::floor(height() - kBottomPad - textHeight - 4)));
    m_scale = {m_plotArea.left(),
               m_plotArea.top(),
               m_plotArea.width(),
               m_plotArea.height(),
               axis.min,
               axis.max,
               static_cast<int>(values().size())};
    // Placed after m_scale is set, because yOfValue reads it.
    m_valueTicks.clear();
    for (std::size_t tick = 0; tick < axis.ticks.size(); ++tick) {
        m_valueTicks.push_back({yOfValue(axis.ticks[tick]), std::move(texts[tick])});
    }
}

// As many row labels as fit below the plot, at a nice step.
void HistoryChart::layoutRowAxis() {
    m_rowTicks.clear();
    const auto rows = static_cast<int>(values().size());
    const QFontMetricsF metrics(font());
    // Room per label is the width of the total row count as digits plus 24 pixels: about 39 pixels
    // for 350 rows, so a 600-pixel plot shows at most 15 labels.
    const double labelWidth = metrics.horizontalAdvance(QString::number(rows)) + 24;
    for (const int row :
         vantrel::RowTicks(rows, static_cast<int>(m_plotArea.width() / labelWidth))) {
        m_rowTicks.push_back({xOfRow(row), rowLabelText(row)});
    }
}

void HistoryChart::buildSeries() {
    m_lines.clear();
    // One column and one row more than the plot area, so points on its right and bottom edges
    // still land inside the image; it is allocated again only when that size changes.
    const int columns = std::max(1, static_cast<int>(m_plotArea.width()));
    const int imageHeight = std::max(1, static_cast<int>(m_plotArea.height()) + 1);
    if (m_seriesImage.size() != QSize(columns + 1, imageHeight)) {
        m_seriesImage = QImage(columns + 1, imageHeight, QImage::Format_ARGB32_Premultiplied);
    }
    m_seriesImage.fill(Qt::transparent);
    // Dots mark the points only with at least 8 pixel columns per value: up to 75 values on 600
    // columns.
    m_markPoints = static_cast<int>(values().size()) <= columns / 8;

    // Base is the row of value 0 clamped into the axis range, relative to the plot top, so an axis
    // that lies wholly above zero shades down to its bottom edge.
    Raster raster{m_seriesImage.bits(), m_seriesImage.bytesPerLine(), imageHeight,
                  std::vector<QRgb>(static_cast<std::size_t>(imageHeight)),
                  yOfValue(std::clamp(0.0, m_scale.axisMin, m_scale.axisMax)) - m_plotArea.top()};
    // Shading fades from the top of the plot to its bottom.
    for (int y = 0; y < imageHeight; ++y) {
        raster.shadeOfRow[static_cast<std::size_t>(y)] =
            Premultiplied(kSeries, 70 - 62 * y / imageHeight);
    }
    // Up to one value per pixel column draws lines; more values draw a min-max band per column.
    if (static_cast<int>(values().size()) <= columns) {
        buildSeriesLines(raster);
    } else {
        buildSeriesBands(raster);
    }
    buildDoubtfulPoints();
}

void HistoryChart::buildDoubtfulPoints() {
    m_doubtfulPoints.clear();
    // Without a grid there are no doubtful rows to mark.
    if (m_grid == nullptr) {
        return;
    }
    for (const vantrel::PlotPoint& point :
         vantrel::DoubtfulPoints(values(), m_grid->DoubtfulRows(), m_scale)) {
        m_doubtfulPoints.emplace_back(point.x, point.y);
    }
}

// One polyline per stretch of rows with values, shaded pixel column by
// pixel column under the line.
void HistoryChart::buildSeriesLines(const Raster& raster) {
    const std::span<const double> series = values();
    const int columns = m_seriesImage.width() - 1;
    const double top = m_plotArea.top();
    QPolygonF line;
    // Closes the current stretch: shades every whole pixel x from its first to its last point at
    // the height interpolated on the segment there, then keeps the polyline for drawSeries.
    auto endLine = [&] {
        if (line.isEmpty()) {
            return;
        }
        qsizetype segment = 0;
        for (double x = std::ceil(line.first().x()); x <= line.last().x(); x += 1) {
            // The segment+2 test keeps segment+1 a valid point.
            while (segment + 2 < line.size() && line[segment + 1].x() < x) {
                ++segment;
            }
            double y = line[segment].y();
            // A single point keeps its own height.
            if (line.size() > 1) {
                const QPointF a = line[segment];
                const QPointF b = line[segment + 1];
                // Two points at the same x take the first point's height, avoiding a division by
                // zero.
                y = b.x() > a.x() ? a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()) : a.y();
            }
            const int column = static_cast<int>(x - m_plotArea.left());
            if (column >= 0 && column <= columns) {
                // Upper and lower are equal, so the column is shaded from the line to the base.
                raster.shade(column, y - top, y - top);
            }
        }
        m_lines.push_back(std::move(line));
        // Starts the next stretch from an empty polygon.
        line = QPolygonF();
    };
    for (std::size_t index = 0; index < series.size(); ++index) {
        // A NaN row is a gap that ends the stretch; a run of NaNs ends nothing more, because
        // endLine returns on an empty line.
        if (std::isnan(series[index])) {
            endLine();
            continue;
        }
        // index+1 because chart rows are numbered from 1.
        line.append(QPointF(xOfRow(static_cast<double>(index + 1)), yOfValue(series[index])));
    }
    endLine();
}

// More rows than pixel columns: each column draws the band from its lowest
// to its highest value.
void HistoryChart::buildSeriesBands(const Raster& raster) {
    const int columns = m_seriesImage.width() - 1;
    const double top = m_plotArea.top();
    const QRgb bandColor = Premultiplied(kSeries, 255);
    const std::vector<vantrel::ColumnBand> bands = vantrel::DecimateMinMax(values(), columns);
    for (std::size_t column = 0; column < bands.size(); ++column) {
        const vantrel::ColumnBand& band = bands[column];
        // A low above high marks a column that received no value, which stays empty.
        if (band.low > band.high) {
            continue;
        }
        // Image y grows downward, so the high value gives the upper row.
        double upper = yOfValue(band.high) - top;
        double lower = yOfValue(band.low) - top;
        raster.shade(static_cast<int>(column), upper, lower);
        // Never thinner than the line drawn for fewer rows; partly covered
        // pixels at both ends keep the edge smooth.
        const double grow = std::max(0.0, 1.6 - (lower - upper)) / 2;
        upper = std::max(0.0, upper - grow);
        lower = std::min(double(raster.height), lower + grow);
        for (int y = static_cast<int>(upper); y < raster.height && y < lower; ++y) {
            const double covered = std::min(lower, y + 1.0) - std::max(upper, double(y));
            QRgb& pixel = raster.pixel(static_cast<int>(column), y);
            // Partly covered pixels are blended over what the shading left there.
            pixel = covered >= 1 ? bandColor : Over(bandColor, pixel, int(covered * 255 + 0.5));
        }
    }
}

void HistoryChart::paintEvent(QPaintEvent*) {
    if (m_stale) {
        rebuildPlot();
    }
    QPainter painter(this);
    drawAxes(painter);
    // The axes are drawn even with no values, with a centred notice in the plot area.
    if (!m_hasValues) {
        painter.setPen(kAxisText);
        painter.drawText(m_plotArea, Qt::AlignCenter, tr("No frames decoded yet"));
        return;
    }
    drawSeries(painter);
    drawCallout(painter);
}

void HistoryChart::drawAxes(QPainter& painter) const {
    painter.fillRect(rect(), kBackground);
    painter.fillRect(m_plotArea, kPlotBackground);

    const QFontMetricsF metrics(font());
    painter.setPen(QPen(kGridLine, 1));
    for (const Tick& tick : m_valueTicks) {
        painter.drawLine(QPointF(m_plotArea.left(), tick.position),
                         QPointF(m_plotArea.right(), tick.position));
    }
    // The zero line is drawn only when the axis crosses zero.
    if (m_scale.axisMin < 0 && m_scale.axisMax > 0) {
        painter.setPen(QPen(kZeroLine, 1));
        painter.drawLine(QPointF(m_plotArea.left(), yOfValue(0)),
                         QPointF(m_plotArea.right(), yOfValue(0)));
    }

    painter.setPen(kAxisText);
    for (const Tick& tick : m_valueTicks) {
        // Labels are right-aligned 6 pixels left of the plot, centred on their tick.
        const QRectF box(0, tick.position - metrics.height() / 2, m_plotArea.left() - 6,
                         metrics.height());
        painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, tick.text);
    }
    for (const Tick& tick : m_rowTicks) {
        painter.setPen(QPen(kGridLine, 1));
        // A 3-pixel mark below the plot, with the label centred under it in an 80-pixel box.
        painter.drawLine(QPointF(tick.position, m_plotArea.bottom()),
                         QPointF(tick.position, m_plotArea.bottom() + 3));
        painter.setPen(kAxisText);
        const QRectF box(tick.position - 40, m_plotArea.bottom() + 4, 80, metrics.height());
        painter.drawText(box, Qt::AlignHCenter | Qt::AlignTop, tick.text);
    }
}

void HistoryChart::drawSeries(QPainter& painter) const {
    painter.save();
    // The clip reaches 3 pixels past the plot so that round caps, dots and rings on its edge are
    // not cut.
    painter.setClipRect(m_plotArea.adjusted(-3, -3, 3, 3));
    painter.drawImage(m_plotArea.topLeft(), m_seriesImage);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kSeries, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const QPolygonF& line : m_lines) {
        // Short pieces keep each stroke simple: the smoothing rasteriser slows
        // down badly on one long zigzag. Round caps hide the seams.
        constexpr qsizetype kPiece = 24;
        // Each piece has up to 25 points, and the next one starts on its last point, so the pieces
        // join: 60 points draw 0..24, 24..48 and 48..59. A single-point line draws no stroke.
        for (qsizetype first = 0; first + 1 < line.size(); first += kPiece) {
            const qsizetype count = std::min(kPiece + 1, line.size() - first);
            painter.drawPolyline(line.constData() + first, static_cast<int>(count));
        }
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(kSeries);
    for (const QPolygonF& line : m_lines) {
        // A one-point stretch draws no stroke, so it always gets a dot.
        if (m_markPoints || line.size() == 1) {
            for (const QPointF& point : line) {
                painter.drawEllipse(point, 2.2, 2.2);
            }
        }
    }
    // Hollow: the plot's background shows through where a dot would be filled.
    painter.setPen(QPen(kSeries, 1.4));
    painter.setBrush(kPlotBackground);
    for (const QPointF& point : m_doubtfulPoints) {
        painter.drawEllipse(point, 3.0, 3.0);
    }
    painter.restore();
}

void HistoryChart::drawCallout(QPainter& painter) const {
    // The callout shows only when the grid gives a value for the hovered row.
    const std::optional<double> hovered = m_grid ? m_grid->Value(m_hoveredRow) : std::nullopt;
    if (!hovered) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QPointF point(xOfRow(m_hoveredRow), yOfValue(*hovered));
    painter.setPen(QPen(kZeroLine, 1, Qt::DashLine));
    painter.drawLine(QPointF(point.x(), m_plotArea.top()), QPointF(point.x(), m_plotArea.bottom()));
    painter.setPen(QPen(kSeries, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(point, 4, 4);

    std::array<char, vantrel::kGeneralTextCapacity> digits;
    // The buffer has the capacity GeneralText requires; the returned length marks the end of the
    // text.
    const std::size_t length =
        vantrel::GeneralText(*hovered, m_grid->DecimalSeparator(), digits.data());
    const QString frameText = tr("Frame %1").arg(rowLabelText(m_hoveredRow));
    const QString valueText = QString::fromUtf8(digits.data(), qsizetype(length));

    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF plain(font());
    const QFontMetricsF strong(bold);
    const double boxWidth =
        std::max(plain.horizontalAdvance(frameText), strong.horizontalAdvance(valueText)) + 14;
    const double boxHeight = plain.height() + strong.height() + 8;
    // Above and right of the point; flipped to the left when it would pass the right edge, and
    // below the point when it would pass the top.
    QRectF box(point.x() + 10, point.y() - boxHeight - 8, boxWidth, boxHeight);
    if (box.right() > width() - 2) {
        box.moveRight(point.x() - 10);
    }
    if (box.top() < 2) {
        box.moveTop(point.y() + 10);
    }
    painter.setPen(Qt::NoPen);
    // Alpha 225 lets the plot show faintly through the box.
    painter.setBrush(QColor(kCalloutBackground.red(), kCalloutBackground.green(),
                            kCalloutBackground.blue(), 225));
    painter.drawRoundedRect(box, 4, 4);
    painter.setPen(QColor(0xc9, 0xd3, 0xe0));
    painter.drawText(QRectF(box.left() + 7, box.top() + 4, boxWidth, plain.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, frameText);
    painter.setFont(bold);
    painter.setPen(Qt::white);
    painter.drawText(
        QRectF(box.left() + 7, box.top() + 4 + plain.height(), boxWidth, strong.height()),
        Qt::AlignLeft | Qt::AlignVCenter, valueText);
    // Restores the widget font after the bold value text.
    painter.setFont(font());
}

void HistoryChart::mouseMoveEvent(QMouseEvent* event) {
    int row = 0;
    // Hovering counts up to 6 pixels outside the plot and needs values; anywhere else row 0 clears
    // the hover, and a repaint happens only when the row changes.
    if (m_plotArea.adjusted(-6, -6, 6, 6).contains(event->position()) && !values().empty()) {
        row = m_scale.RowAtX(event->position().x());
    }
    if (row != m_hoveredRow) {
        m_hoveredRow = row;
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void HistoryChart::leaveEvent(QEvent* event) {
    // Leaving the widget clears any hover callout.
    if (m_hoveredRow != 0) {
        m_hoveredRow = 0;
        update();
    }
    QWidget::leaveEvent(event);
}
