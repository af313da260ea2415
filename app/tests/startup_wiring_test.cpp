// The main window's start-up, snapshot button, Info menu and Exit, end to
// end: one test per path from the window to another layer.
#include "startup_wiring.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "form1.h"

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Settings from the given folder only, never the user's own.
vantrel::StartupWiring::SettingsSource SettingsIn(const QTemporaryDir& folder) {
    return [&folder] { return vantrel::ReadSettings(folder.path(), folder.path()); };
}

TEST(StartupWiring, SettingsFileSetsThePrefixAndHidesTheButton) {
    QTemporaryDir folder;
    WriteFile(folder.filePath("conf.ini"),
              "# snapshots\r\nIMAGE_PATH = /home/ham/Snaps/\r\nscreenshot=no");
    Form1 form;
    vantrel::StartupWiring wiring(form, SettingsIn(folder));

    EXPECT_EQ(form.session().imagePath, "/home/ham/Snaps/");
    EXPECT_TRUE(form.findChild<QPushButton*>("Command1")->isHidden());
    EXPECT_TRUE(form.findChild<QLabel*>("Picture2")->isHidden());
}

// The file is in the system's encoding (UTF-8 here); a byte invalid there becomes a
// replacement character rather than ending the prefix.
TEST(StartupWiring, ThePrefixIsDecodedFromTheSystemEncoding) {
    QTemporaryDir folder;
    WriteFile(folder.filePath("conf.ini"), "IMAGE_PATH=/\xC3\x89t\xE9/Snaps/\n");
    Form1 form;
    vantrel::StartupWiring wiring(form, SettingsIn(folder));

    EXPECT_EQ(form.session().imagePath, "/\xC3\x89t\xEF\xBF\xBD/Snaps/");
}

TEST(StartupWiring, InfoMenuKeepsOneAboutWindow) {
    QTemporaryDir empty;
    Form1 form;
    vantrel::StartupWiring wiring(form, SettingsIn(empty));
    auto* info = form.findChild<QAction*>("MnuInfo");
    ASSERT_NE(info, nullptr);
    info->trigger();
    info->trigger();

    int aboutWindows = 0;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() == "Info" && window->isVisible()) {
            ++aboutWindows;
        }
    }
    EXPECT_EQ(aboutWindows, 1);
}

TEST(StartupWiring, ExitEndsTheProgramWhileTheAboutWindowIsOpen) {
    QTemporaryDir empty;
    Form1 form;
    vantrel::StartupWiring wiring(form, SettingsIn(empty));
    form.show();
    form.findChild<QAction*>("MnuInfo")->trigger();

    QTimer::singleShot(0, form.findChild<QAction*>("MenuFileExit"), &QAction::trigger);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // only if Exit failed
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST(StartupWiring, SnapshotButtonSavesTheClientAreaAndConvertsIt) {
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
    QFile::setPermissions(bin + "/nconvert",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", bin.toUtf8() + ":" + oldPath);

    const QString prefix = folder.path() + "/";
    WriteFile(folder.filePath("conf.ini"), "IMAGE_PATH=" + prefix.toUtf8() + "\n");
    Form1 form;
    vantrel::StartupWiring wiring(form, SettingsIn(folder));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto* command1 = form.findChild<QPushButton*>("Command1");
    auto* text7 = form.findChild<QLineEdit*>("Text7");

    QTest::mouseClick(command1, Qt::LeftButton);
    EXPECT_TRUE(command1->isVisible());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return text7->text().endsWith(" converted and saved"); }, 10000))
        << text7->text().toStdString();
    qputenv("PATH", oldPath);

    // The buffer took the client area's size when the window was first shown.
    const QImage seen(folder.filePath("seen.bmp"));
    EXPECT_EQ(seen.size(), form.centralWidget()->size());
    EXPECT_TRUE(text7->text().startsWith(prefix + "vantrel_"));
}

}  // namespace
