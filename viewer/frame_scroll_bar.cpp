#include "frame_scroll_bar.h"

FrameScrollBar::FrameScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(1, m_maximum);
    setValue(1);
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QScrollBar::valueChanged, this, &FrameScrollBar::onValueChanged);
    connect(this, &QScrollBar::sliderPressed, this, &FrameScrollBar::onSliderPressed);
    connect(this, &QScrollBar::sliderReleased, this, &FrameScrollBar::onSliderReleased);
}

void FrameScrollBar::setMaximumPosition(std::int16_t maximum) {
    // Recorded first: a value that setRange moves emits positionChanged at
    // once, and its handler reads the new maximum.
    m_maximum = maximum;
    if (maximum >= 1) {
        setRange(1, maximum);
    } else {
        setRange(maximum, 1);
    }
}

void FrameScrollBar::onValueChanged(int position) {
    if (isSliderDown()) {
        emit thumbDragged(position);
    } else {
        emit positionChanged(position);
    }
}

void FrameScrollBar::onSliderPressed() {
    m_positionAtPress = value();
}

void FrameScrollBar::onSliderReleased() {
    if (value() != m_positionAtPress) {
        emit positionChanged(value());
    }
}
