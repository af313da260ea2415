// HScroll1: the scroll bar that picks the frame on display.
#pragma once

#include <QScrollBar>
#include <cstdint>

// Keeps the classic scroll bar's rules on top of QScrollBar: the minimum
// stays 1 even when the maximum drops below it (no frame yet), and two
// events, thumbDragged for every position a drag passes and
// positionChanged for every other change of the value, including one that
// a new maximum forces and the end of a drag. It takes the keyboard focus
// like the classic control: left and up step back, right and down forward.
class FrameScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit FrameScrollBar(QWidget* parent = nullptr);

    std::int16_t maximumPosition() const { return m_maximum; }
    // Below 1 the positions offered are the maximum and 1; the value moves
    // only when it falls outside them.
    void setMaximumPosition(std::int16_t maximum);

signals:
    void thumbDragged(int position);
    void positionChanged(int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onValueChanged(int position);
    void onSliderPressed();
    void onSliderReleased();

    std::int16_t m_maximum = 32767;
    int m_positionAtPress = 0;
};
