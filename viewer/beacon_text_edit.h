// Text8: the input box for the CW decoder's text.
#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <cstddef>
#include <memory>
#include <string_view>

// Takes pasted and typed text as usual but refuses text dropped from another
// program, so that a stray drag cannot change the decoded frames.
//
// It also hands out its text the way the decoder reads it, fast enough for
// every keystroke in a text of tens of thousands of lines: it keeps a copy
// of the document's characters that each edit patches, instead of asking
// the document for its whole text every time.
//
// Lines wrap at word boundaries, except while the text holds a run of
// characters too long to wrap that way quickly: Qt's word-boundary wrapping
// takes time that grows with the square of such a run (a day of beacons
// without spaces or line ends would stall every keystroke for seconds), so
// the box then wraps anywhere.
class BeaconTextEdit : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit BeaconTextEdit(QWidget* parent = nullptr);
    ~BeaconTextEdit() override;

    // The text as UTF-8 with CR LF between its lines (what the user sees as
    // a line is one line), non-breaking spaces as spaces, like
    // toPlainText(). Valid until the next call or edit.
    std::string_view decoderText();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool isOwnDrag(const QDropEvent* event) const;
    void onContentsChange(int position, int charsRemoved, int charsAdded);
    void chooseWrapMode(int position, int charsAdded);

    QString m_characters;  // the document's characters, blocks separated by U+2029
    std::unique_ptr<char[]> m_utf8;
    std::size_t m_utf8Capacity = 0;
};
