#include "beacon_text_edit.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

BeaconTextEdit::BeaconTextEdit(QWidget* parent) : QPlainTextEdit(parent) {}

bool BeaconTextEdit::isOwnDrag(const QDropEvent* event) const {
    // Drags from another program have no source object in this process.
    const auto* source = qobject_cast<const QWidget*>(event->source());
    return source != nullptr && (source == this || isAncestorOf(source));
}

void BeaconTextEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (isOwnDrag(event)) {
        QPlainTextEdit::dragEnterEvent(event);
    } else {
        event->ignore();
    }
}

void BeaconTextEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (isOwnDrag(event)) {
        QPlainTextEdit::dragMoveEvent(event);
    } else {
        event->ignore();
    }
}

void BeaconTextEdit::dropEvent(QDropEvent* event) {
    if (isOwnDrag(event)) {
        QPlainTextEdit::dropEvent(event);
    } else {
        event->ignore();
    }
}
