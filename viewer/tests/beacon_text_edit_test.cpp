#include "beacon_text_edit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// What the decoder must get: the text the user sees, its lines joined by CR LF.
std::string Expected(const QPlainTextEdit& edit) {
    return edit.toPlainText().replace(QLatin1Char('\n'), QLatin1String("\r\n")).toStdString();
}

TEST(BeaconTextEdit, DecoderTextFollowsEveryKindOfEdit) {
    BeaconTextEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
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
        EXPECT_EQ(std::string(edit.decoderText()), Expected(edit)) << "after " << name;
    }
}

}  // namespace
