/*
 * Drives a shown BeaconTextEdit through real key presses, clipboard pastes and programmatic edits.
 * After each step it checks that decoderText equals the visible text with CR LF line ends, and it
 * checks which wrap mode the box has chosen. Each test runs its steps in order on one widget, so
 * every step starts from the text, selection and undo history left by the steps before it.
 */
#include "beacon_text_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTextCursor>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the decoder must get: the text the user sees, its lines joined by CR LF.
std::string Expected(const QPlainTextEdit& edit) {
    // toPlainText joins lines with a bare newline; for example, "a\nb" becomes "a\r\nb".
    return edit.toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

TEST(BeaconTextEdit, DecoderTextFollowsEveryKindOfEdit) {
    BeaconTextEdit edit;
    // Key events reach the box only once it is on screen, so the test stops if the window is never
    // exposed.
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // The order matters: undo and redo act on the select-and-type-over step, and backspace removes
    // the last character of the long lines.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"typing", [&] { QTest::keyClicks(&edit, "qx1z nvv"); }},
        {"return", [&] { QTest::keyClick(&edit, Qt::Key_Return); }},
        {"shift return",
         [&] {
             QTest::keyClicks(&edit, "line");
             QTest::keyClick(&edit, Qt::Key_Return, Qt::ShiftModifier);
         }},
        {"paste with CR LF",
         [&] {
             // The box shows CR LF as plain line breaks, and the empty middle line must survive in
             // the decoder text as one CR LF pair after another.
             QGuiApplication::clipboard()->setText("first\r\nsecond\r\n\r\nlast");
             edit.paste();
         }},
        {"non-ASCII",
         [&] { edit.insertPlainText(QString::fromUtf8("é\u00A0x \U0001F6F0 \u00DF")); }},
        {"long lines",
         [&] {
             edit.insertPlainText(QString(37, 'a') + QString::fromUtf8("é") + QString(30, 'b') +
                                  "\n" + QString(33, 'c'));
         }},
        {"backspace", [&] { QTest::keyClick(&edit, Qt::Key_Backspace); }},
        {"select and type over",
         [&] {
             QTextCursor cursor = edit.textCursor();
             // Selects positions 3 to 12, which the typed Z then replaces.
             cursor.setPosition(3);
             cursor.setPosition(12, QTextCursor::KeepAnchor);
             edit.setTextCursor(cursor);
             QTest::keyClicks(&edit, "Z");
         }},
        {"undo", [&] { edit.undo(); }},
        {"redo", [&] { edit.redo(); }},
        {"cut everything",
         [&] {
             edit.selectAll();
             edit.cut();
         }},
        {"replace all", [&] { edit.setPlainText("one\ntwo"); }},
        {"clear", [&] { edit.clear(); }},
    };
    for (const auto& [name, action] : edits) {
        action();
        // The failure message names the step after which the two texts differed.
        EXPECT_EQ(std::string(edit.decoderText()), Expected(edit)) << "after " << name;
    }
}

// Word-boundary wrapping slows down with the square of a run it cannot
// break, so such a run switches the box to wrapping anywhere, for as long as
// the run is there.
TEST(BeaconTextEdit, WrapsAnywhereOnlyWhileALongUnbrokenRunIsThere) {
    BeaconTextEdit edit;
    const QTextOption::WrapMode words = QTextOption::WrapAtWordBoundaryOrAnywhere;
    // A run with no blank, long enough to switch the wrap mode.
    const QString longRun(5000, QLatin1Char('E'));
    struct Step {
        const char* name;
        std::function<void()> edit;
        QTextOption::WrapMode expected;
    };
    const std::vector<Step> steps = {
        {"log lines", [&] { edit.setPlainText("QX1Z NVV\nTEST 5NN"); }, words},
        {"pasted long run",
         [&] {
             QTextCursor cursor(edit.document());
             cursor.movePosition(QTextCursor::End);
             cursor.insertText("\n" + longRun + "\nnext line");
         },
         QTextOption::WrapAnywhere},
        {"typing elsewhere",
         [&] {
             edit.moveCursor(QTextCursor::Start);
             QTest::keyClicks(&edit, "x");
         },
         QTextOption::WrapAnywhere},
        {"run broken by a space",
         [&] {
             QTextCursor cursor(edit.document());
             // A blank halfway through leaves two runs of 2500, short enough for word wrapping
             // again.
             cursor.setPosition(edit.toPlainText().indexOf(longRun) + 2500);
             cursor.insertText(" ");
         },
         words},
        {"a word of 4096", [&] { edit.setPlainText(QString(4096, QLatin1Char('T'))); }, words},
        {"typed up to one character too long",
         [&] {
             // A run of exactly 4096 keeps word wrapping; the x typed at its start makes it 4097
             // and switches the box.
             edit.setPlainText(QString(4096, QLatin1Char('T')) + " tail");
             edit.moveCursor(QTextCursor::Start);
             QTest::keyClicks(&edit, "x");
         },
         QTextOption::WrapAnywhere},
        {"cleared", [&] { edit.clear(); }, words},
    };
    for (const Step& step : steps) {
        step.edit();
        EXPECT_EQ(edit.wordWrapMode(), step.expected) << "after " << step.name;
        // The decoder text must still match however the box is wrapped.
        EXPECT_EQ(std::string(edit.decoderText()), Expected(edit)) << "after " << step.name;
    }
}

}  // namespace
