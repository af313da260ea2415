// The main window's start-up, snapshot button and Info menu, end to end.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "form1.h"

namespace {

// Opens the file write-only, so an existing file is truncated, and writes the bytes as given, with
// no newline translation; the ASSERT can only leave this helper, so the calling test goes on after
// a failed open.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The settings file has spaces around '=', CRLF line ends and a '#' comment line; "screenshot=no"
// must hide command1, and the settings path is expected in the platform's native separators.
TEST(Form1Wiring, SettingsFileSetsThePrefixAndHidesTheButton) {
    QTemporaryDir programFolder;
    QTemporaryDir userFolder;
    WriteFile(programFolder.filePath("conf.ini"),
              "# snapshots\r\nIMAGE_PATH = /home/ham/Snaps/\r\nscreenshot=no");
    // Form1 gets its settings from a callable, so the test can point ReadSettings at temporary
    // program and user folders.
    Form1 form(nullptr,
               [&] { return vantrel::ReadSettings(programFolder.path(), userFolder.path()); });

    EXPECT_EQ(form.session().imagePath, "/home/ham/Snaps/");
    EXPECT_EQ(form.session().settingsPath,
              QDir::toNativeSeparators(programFolder.filePath("conf.ini")).toStdString());
    EXPECT_TRUE(form.command1()->isHidden());
}

TEST(Form1Wiring, InfoMenuKeepsOneAboutWindow) {
    QTemporaryDir empty;
    Form1 form(nullptr, [&] { return vantrel::ReadSettings(empty.path(), empty.path()); });
    auto* info = form.findChild<QAction*>("MnuInfo");
    ASSERT_NE(info, nullptr);
    info->trigger();
    info->trigger();

    // Counts only visible top-level widgets named "Info", so a second trigger must reuse or close
    // the first about window, not add one.
    int aboutWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "Info" && window->isVisible())
            ++aboutWindows;
    }
    EXPECT_EQ(aboutWindows, 1);
}

TEST(Form1Wiring, SnapshotButtonSavesTheClientAreaAndConvertsIt) {
    QTemporaryDir folder;
    const QString bin = folder.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    // A stand-in converter: keeps a copy of what it got, writes the PNG, deletes the BMP.
    WriteFile(bin + "/nconvert",
              "#!/bin/sh\n"
              "for last; do :; done\n"
              "cp \"$last\" \"" +
                  folder.filePath("seen.bmp").toUtf8() +
                  "\"\n"
                  "touch \"${last%.bmp}.png\" && rm \"$last\"\n");
    // Owner execute permission is needed, or the shell script named nconvert could not run.
    QFile::setPermissions(bin + "/nconvert",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // Prepending the temporary bin folder makes this nconvert the first one found on PATH.
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);

    const QString prefix = folder.path() + "/";
    WriteFile(folder.filePath("conf.ini"), "IMAGE_PATH=" + prefix.toUtf8() + "\n");
    Form1 form(nullptr, [&] { return vantrel::ReadSettings(folder.path(), folder.path()); });
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The snapshot is awaited by polling text7 for up to 10000 ms, and the button must still be
    // visible after the click.
    QTest::mouseClick(form.command1(), Qt::LeftButton);
    EXPECT_TRUE(form.command1()->isVisible());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return form.text7()->text().endsWith(" converted and saved"); }, 10000))
        << form.text7()->text().toStdString();
    qputenv("PATH", oldPath);

    const QImage seen(folder.filePath("seen.bmp"));
    // The bitmap handed to the converter must be exactly the size of the client area.
    EXPECT_EQ(seen.size(), form.clientArea()->size());
    EXPECT_TRUE(form.text7()->text().startsWith(prefix + "vantrel_"));
}

}  // namespace
