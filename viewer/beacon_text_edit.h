// Text8: the input box for the CW decoder's text.
#pragma once

#include <QPlainTextEdit>

// Takes pasted and typed text as usual but refuses text dropped from another
// program, so that a stray drag cannot change the decoded frames.
class BeaconTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit BeaconTextEdit(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isOwnDrag(const QDropEvent* event) const;
};
