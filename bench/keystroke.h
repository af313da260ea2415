// One keystroke at the end of the input box, undone by the next call, so
// that a benchmark loop types into a text that stays the same size.
#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>

namespace vantrel::bench {

inline void ToggleLastKeystroke(QPlainTextEdit* text8, bool& typed) {
    QTextCursor cursor(text8->document());
    cursor.movePosition(QTextCursor::End);
    if (typed) {
        cursor.deletePreviousChar();
    } else {
        cursor.insertText("x");
    }
    typed = !typed;
}

}  // namespace vantrel::bench
