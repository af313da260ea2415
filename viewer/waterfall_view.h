// The receiver window's waterfall: the band from 200 to 3000 Hz across, the
// newest spectrum row on top, each followed signal marked with its tone, SNR
// and speed.
#pragma once

#include <QImage>
#include <QList>
#include <QWidget>
#include <array>

#include "receiver_feed.h"

class WaterfallView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kLowestHz = 200;
    static constexpr double kHighestHz = 3000;
    // 0 dB is the noise floor; a signal this far above it is drawn brightest.
    static constexpr float kBrightestDb = 30;

    explicit WaterfallView(QWidget* parent = nullptr);

    // Scrolls by one row: drawing it costs one line of pixels, the repaint
    // two blits, whatever the history.
    void addRow(const vantrel::cw::SpectrumRow& row);
    void setFollowedSignals(const QList<vantrel::cw::FollowedSignal>& followed);
    void clear();

    int rowCount() const { return m_rows; }
    const QList<vantrel::cw::FollowedSignal>& followedSignals() const { return m_signals; }
    // The text that marks a signal, e.g. "712 Hz  -7.5 dB  22 WPM".
    static QString signalLabel(const vantrel::cw::FollowedSignal& followed);
    // The x of a tone in a view of the given width.
    static double toneX(double hz, int width);

    QSize sizeHint() const override { return {640, 300}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The history with its newest row on top.
    QImage unrolledHistory() const;
    void drawScale(class QPainter& painter) const;
    void drawSignals(QPainter& painter) const;

    QImage m_history;  // a ring of rows; m_top is the newest
    int m_top = 0;
    int m_rows = 0;  // rows added since the last clear
    QList<vantrel::cw::FollowedSignal> m_signals;
    std::array<QRgb, 256> m_palette{};
};
