/*
 * Draws a scrolling spectrogram with markers for the signals being followed. Each addRow maps the
 * spectrum bins onto one line of m_history, a ring image whose m_top row is the newest, so a new
 * row overwrites the oldest line and the others stay where they are. paintEvent draws the ring
 * from m_top down, then its wrapped part, so the newest row lands on top, and then adds the
 * frequency scale and the signal markers. resizeEvent swaps in a ring of the new size that holds
 * the old rows stretched, and resets m_top to 0. Until the first resize the image is null, and
 * addRow only counts rows.
 */
#include "waterfall_view.h"

#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Room at the bottom for the frequency scale.
constexpr int kScaleHeight = 16;

// Dark blue through cyan and yellow to white: weak signals stay visible
// against the floor without the floor's speckle standing out.
QRgb PaletteColour(int index) {
    // t runs from 0 to 1. Index 0 gives red 0, green 0 and blue 64; index 255 gives red 255, green
    // 255 and blue 179.
    const double t = index / 255.0;
    const auto channel = [](double v) { return std::clamp(int(std::lround(v * 255)), 0, 255); };
    const double r = std::clamp(2.0 * t - 0.6, 0.0, 1.0);
    const double g = std::clamp(2.2 * t - 0.3, 0.0, 1.0);
    // Above t = 0.7, blue falls off in a straight line.
    const double b = std::clamp(0.25 + 1.5 * t, 0.0, 1.0) * (t < 0.7 ? 1.0 : 1.0 - (t - 0.7));
    return qRgb(channel(r), channel(g), channel(b));
}

}  // namespace

WaterfallView::WaterfallView(QWidget* parent) : QWidget(parent) {
    setObjectName("Waterfall");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(320, 120);
    for (int i = 0; i < 256; ++i) {
        m_palette[static_cast<std::size_t>(i)] = PaletteColour(i);
    }
}

// A straight-line map from the band onto the width; for example, 1600 Hz in a 700-pixel view gives
// 1400 / 2800 * 700 = 350. Tones outside the band fall outside 0..width.
double WaterfallView::toneX(double hz, int width) {
    return (hz - kLowestHz) / (kHighestHz - kLowestHz) * width;
}

QString WaterfallView::signalLabel(const vantrel::cw::FollowedSignal& followed) {
    QString label = QStringLiteral("%1 Hz  %2 dB")
                        .arg(std::lround(followed.toneHz))
                        .arg(followed.snrDb, 0, 'f', 1);
    // Speed is shown only when it is positive.
    if (followed.wpm > 0) {
        label += QStringLiteral("  %1 WPM").arg(std::lround(followed.wpm));
    }
    return label;
}

void WaterfallView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The scale strip is taken off the height, and each side is at least 1 pixel, so the ring
    // never becomes a null image.
    const QSize size(std::max(1, width()), std::max(1, height() - kScaleHeight));
    // At the same size the ring and m_top stay as they are.
    if (m_history.size() == size) {
        return;
    }
    // The rows drawn so far stay, stretched to the new size: a recording
    // may be decoded before the window has taken its final size.
    QImage resized(size, QImage::Format_RGB32);
    // Palette entry 0 is the colour of a level at or below the noise floor.
    resized.fill(m_palette[0]);
    if (!m_history.isNull()) {
        QPainter painter(&resized);
        const QImage newestFirst = unrolledHistory();
        painter.drawImage(QRect(QPoint(0, 0), size), newestFirst);
    }
    m_history = resized;
    m_top = 0;
}

QImage WaterfallView::unrolledHistory() const {
    QImage unrolled(m_history.size(), QImage::Format_RGB32);
    const int h = m_history.height();
    const auto bytes = static_cast<std::size_t>(m_history.bytesPerLine());
    for (int y = 0; y < h; ++y) {
        std::memcpy(unrolled.scanLine(y), m_history.constScanLine((m_top + y) % h), bytes);
    }
    return unrolled;
}

void WaterfallView::clear() {
    m_history.fill(m_palette[0]);
    m_rows = 0;
    m_signals.clear();
    update();
}

void WaterfallView::addRow(const vantrel::cw::SpectrumRow& row) {
    // The count includes rows that cannot be drawn, so rowCount counts every row received.
    ++m_rows;
    // A bin width of 0 or less would leave the bin mapping below without a meaning; it divides by
    // binHz.
    if (m_history.isNull() || row.binHz <= 0) {
        return;
    }
    // Stepping m_top back by one, from 0 to h - 1, turns the oldest line into the newest.
    m_top = (m_top + m_history.height() - 1) % m_history.height();
    auto* line = reinterpret_cast<QRgb*>(m_history.scanLine(m_top));
    const int width = m_history.width();
    const double hzPerPixel = (kHighestHz - kLowestHz) / width;
    const auto bins = static_cast<int>(row.levelDb.size());
    for (int x = 0; x < width; ++x) {
        // The strongest bin under the pixel, so that a narrow tone is never
        // lost between pixels.
        const double low = kLowestHz + x * hzPerPixel;
        // Bins are rounded to the nearest; with firstHz 0, binHz 10 and a pixel covering 200 to
        // 204 Hz, first is floor(20.5) = 20 and last is floor(20.9) = 20.
        const int first = std::max(0, int(std::floor((low - row.firstHz) / row.binHz + 0.5)));
        const int last =
            std::min(bins - 1, int(std::floor((low + hzPerPixel - row.firstHz) / row.binHz + 0.5)));
        // With no bin under the pixel, -1000 clamps to palette index 0.
        float level = -1000;
        // Bin first is read even when last falls below it, and bin < bins stops a first that lies
        // past the end.
        for (int bin = first; bin <= std::max(first, last) && bin < bins; ++bin) {
            level = std::max(level, row.levelDb[static_cast<std::size_t>(bin)]);
        }
        // 0 dB maps to index 0 and kBrightestDb (30 dB) to 255; 15 dB gives 127.
        const int index = std::clamp(int(level * (255.0f / kBrightestDb)), 0, 255);
        line[x] = m_palette[static_cast<std::size_t>(index)];
    }
    update();
}

void WaterfallView::setFollowedSignals(const QList<vantrel::cw::FollowedSignal>& followed) {
    m_signals = followed;
    update();
}

void WaterfallView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!m_history.isNull()) {
        // The ring from its newest row down, then its wrapped part.
        const int h = m_history.height();
        const int upper = h - m_top;
        painter.drawImage(QPoint(0, 0), m_history, QRect(0, m_top, m_history.width(), upper));
        if (m_top > 0) {
            painter.drawImage(QPoint(0, upper), m_history, QRect(0, 0, m_history.width(), m_top));
        }
    }
    drawScale(painter);
    drawSignals(painter);
}

void WaterfallView::drawScale(QPainter& painter) const {
    const QRect scale(0, height() - kScaleHeight, width(), kScaleHeight);
    painter.fillRect(scale, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    QFont font = painter.font();
    font.setPointSizeF(7.5);
    painter.setFont(font);
    for (int hz = 500; hz <= 2500; hz += 500) {
        const int x = int(toneX(hz, width()));
        painter.drawLine(x, scale.top(), x, scale.top() + 3);
        painter.drawText(QRect(x - 30, scale.top() + 2, 60, kScaleHeight - 2), Qt::AlignCenter,
                         QStringLiteral("%1").arg(hz));
    }
}

void WaterfallView::drawSignals(QPainter& painter) const {
    QFont font = painter.font();
    font.setPointSizeF(8);
    font.setBold(true);
    painter.setFont(font);
    const int rowHeight = painter.fontMetrics().height() + 4;
    int row = 0;
    for (const auto& followed : m_signals) {
        const int x = int(toneX(followed.toneHz, width()));
        painter.setPen(QPen(QColor(255, 80, 80), 1, Qt::DashLine));
        painter.drawLine(x, 0, x, height() - kScaleHeight);
        const QString label = signalLabel(followed);
        const int textWidth = painter.fontMetrics().horizontalAdvance(label) + 8;
        // The label sits to the right of its line but is pushed left where it would run past the
        // view's edge.
        const int left = std::clamp(x + 4, 0, std::max(0, width() - textWidth));
        // Labels cycle over four heights, so the labels of signals close in tone are less likely
        // to cover each other.
        const QRect box(left, 4 + rowHeight * (row++ % 4), textWidth, rowHeight - 2);
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(box, Qt::AlignCenter, label);
    }
}
