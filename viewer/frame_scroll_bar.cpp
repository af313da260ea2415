#include "frame_scroll_bar.h"

#include <QKeyEvent>

FrameScrollBar::FrameScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setRange(1, m_maximum);
    setValue(1);
    setSingleStep(1);
    setPageStep(1);
    setFocusPolicy(Qt::StrongFocus);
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

void FrameScrollBar::keyPressEvent(QKeyEvent* event) {
    // QScrollBar inverts its controls for the mouse wheel, which would turn
    // the arrow keys around as well.
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_Home:
            triggerAction(SliderToMinimum);
            break;
        case Qt::Key_End:
            triggerAction(SliderToMaximum);
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
    }
    event->accept();
}
