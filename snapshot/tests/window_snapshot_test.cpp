/*
 * Drives WindowSnapshot against real widgets and real child processes: SetUp builds a client area
 * with a button, a status line, a coloured marker and the hidden buffer, fixes the date, and
 * records calls to the missing-converter report instead of showing a box. Each test writes a shell
 * script named nconvert into a temporary bin folder placed first on PATH, calls SaveSnapshot, then
 * checks the status text, the files in "my snaps" and the arguments the script logged. TearDown
 * destroys the client area, which also ends any converter still running, before restoring PATH.
 */
#include "window_snapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <signal.h>

namespace vantrel {
namespace {

const QDate kFifthOfMarch(2019, 3, 5);
// The buffer must take this size and so must the written BMP; every widget sits inside it except
// the buffer, placed outside until FitSnapshotBuffer moves it.
const QSize kClientSize(663, 558);
// Distinct from the button's red, and checked at the marker's centre in the written picture.
const QColor kMarkerColour(0, 160, 0);

// Stand-in converters. Each records its arguments one per line; $last is the BMP name.
constexpr const char* kConverts = R"(cp "$last" "${last%.bmp}.png" && rm "$last")";
constexpr const char* kFailsKeepingBmp = "exit 1";
constexpr const char* kFailsAfterDeletingBmp = R"(rm "$last"; exit 1)";
constexpr const char* kSucceedsWithoutPng = "exit 0";
// exec keeps the shell's process id, so the recorded pid is the sleeping process; it keeps running
// for 30 seconds, leaving the BMP untouched.
constexpr const char* kKeepsRunning = R"(echo $$ > "$here/pid"; exec sleep 30)";

// Taken inside the report callback, so it shows the status line, button and BMP at the moment the
// report is made.
struct MissingConverterCall {
    QString statusText;
    bool buttonVisible;
    bool bmpExists;
};

// A client area like the main window's bottom row, a hidden buffer, a marker that must show in
// the picture, and a temporary folder whose bin/ comes first on PATH.
class WindowSnapshotTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("bin"));
        ASSERT_TRUE(QDir(m_dir.path()).mkpath("my snaps"));
        m_savedPath = qgetenv("PATH");
        // The bin folder goes first so the script named nconvert is found before any other
        // converter on PATH.
        qputenv("PATH", QFile::encodeName(BinFolder()) + ':' + m_savedPath);

        m_clientArea = std::make_unique<QWidget>();
        m_clientArea->setFixedSize(kClientSize);
        m_button = new QPushButton("S", m_clientArea.get());
        m_button->setObjectName("Command1");
        m_button->setGeometry(8, 528, 33, 17);
        m_button->setStyleSheet("background: red; border: none");
        m_statusLine = new QLineEdit(m_clientArea.get());
        m_statusLine->setObjectName("Text7");
        m_statusLine->setGeometry(48, 528, 433, 17);
        m_marker = new QWidget(m_clientArea.get());
        m_marker->setGeometry(300, 300, 40, 40);
        m_marker->setAutoFillBackground(true);
        m_marker->setPalette(QPalette(kMarkerColour));
        m_buffer = new QLabel(m_clientArea.get());
        m_buffer->setObjectName("Picture2");
        m_buffer->setGeometry(712, 24, 57, 33);

        // Parented to the client area, so resetting m_clientArea deletes the snapshot object and
        // its converter processes.
        m_snapshot = new WindowSnapshot(m_clientArea.get(), m_button, m_statusLine, m_buffer,
                                        m_clientArea.get());
        // A fixed date keeps every expected name at 05032019.
        m_snapshot->setDateSource([] { return kFifthOfMarch; });
        m_snapshot->setConverterMissingReport([this](QWidget*) {
            m_missingConverterCalls.push_back(
                {m_statusLine->text(), m_button->isVisible(), QFile::exists(PrefixedName())});
        });
        // Hidden before the window shows and fitted afterwards, so the buffer ends at (0, 0) with
        // kClientSize.
        m_snapshot->PrepareSnapshotBuffer();
        m_clientArea->show();
        m_snapshot->FitSnapshotBuffer();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_clientArea.get()));
    }

    void TearDown() override {
        m_clientArea.reset();
        qputenv("PATH", m_savedPath);
    }

    QString BinFolder() const { return m_dir.filePath("bin"); }
    QString Prefix() const { return m_dir.filePath("my snaps") + '/'; }
    QString PrefixedName(const QString& name = "vantrel_05032019.bmp") const {
        return Prefix() + name;
    }

    void InstallConverter(const char* body) {
        QFile script(QDir(BinFolder()).filePath("nconvert"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.write("here='" + QFile::encodeName(BinFolder()) + "'\n");
        // Writes one argument per line to args, replaced on each run; after the loop $last still
        // holds the final argument, the BMP name, for the body line.
        script.write("for last; do printf '%s\\n' \"$last\"; done > \"$here/args\"\n");
        script.write(body);
        script.write("\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // Empty when the script never ran, which is how tests show that no conversion was started.
    std::optional<QStringList> ConverterArguments() const {
        QFile file(QDir(BinFolder()).filePath("args"));
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    bool WaitForStatus(const QString& text) {
        // Polls while processing events, since the converter's end arrives through a signal; gives
        // up after 10000 ms.
        return QTest::qWaitFor([&] { return m_statusLine->text() == text; }, 10000);
    }

    QTemporaryDir m_dir;
    QByteArray m_savedPath;
    std::unique_ptr<QWidget> m_clientArea;
    QPushButton* m_button = nullptr;
    QLineEdit* m_statusLine = nullptr;
    QWidget* m_marker = nullptr;
    QLabel* m_buffer = nullptr;
    WindowSnapshot* m_snapshot = nullptr;
    std::vector<MissingConverterCall> m_missingConverterCalls;
};

TEST_F(WindowSnapshotTest, BufferIsHiddenAndCoversTheClientArea) {
    EXPECT_FALSE(m_buffer->isVisible());
    EXPECT_EQ(m_buffer->geometry(), QRect(QPoint(0, 0), kClientSize));
}

TEST_F(WindowSnapshotTest, ConvertedSnapshotIsReportedOnlyOnceThePngExists) {
    InstallConverter(kConverts);
    const QString bmpName = PrefixedName();
    const QString pngName = PrefixedName("vantrel_05032019.png");

    m_snapshot->SaveSnapshot(Prefix());

    // Back at once: nothing waits for the converter.
    EXPECT_TRUE(m_button->isVisible());
    EXPECT_EQ(m_statusLine->text(), bmpName + " saved");
    // The script copies and then deletes the BMP, so the final status requires the PNG to exist,
    // and that PNG holds BMP data.
    ASSERT_TRUE(WaitForStatus(pngName + " converted and saved"))
        << m_statusLine->text().toStdString();

    // One argument for the name, although it holds a blank.
    const QStringList expectedArguments{"-out",    "png", "-transpcolor", "240", "240",  "240",
                                        "-colors", "256", "-quiet",       "-D",  bmpName};
    EXPECT_EQ(ConverterArguments(), expectedArguments);
    EXPECT_FALSE(QFile::exists(bmpName));

    // The stand-in copied the BMP as written: the client area with its controls, but without
    // the button, which is hidden while the copy is taken.
    const QImage written(pngName, "BMP");
    ASSERT_EQ(written.size(), kClientSize);
    EXPECT_EQ(written.pixelColor(m_marker->geometry().center()), kMarkerColour);
    // Two pixels in from the corner keeps the check inside the button's area, which would be red
    // had the button been captured.
    EXPECT_NE(written.pixelColor(m_button->geometry().topLeft() + QPoint(2, 2)), QColor(Qt::red));
    // The buffer keeps the grabbed pixmap at full client size because it was fitted before the
    // grab.
    EXPECT_EQ(m_buffer->pixmap().size(), kClientSize);
    EXPECT_TRUE(m_missingConverterCalls.empty());
}

struct FailedConversionCase {
    const char* name;
    const char* converter;
    bool bmpKept;
};

void PrintTo(const FailedConversionCase& c, std::ostream* os) {
    *os << c.name;
}

class FailedConversionTest : public WindowSnapshotTest,
                             public testing::WithParamInterface<FailedConversionCase> {};

TEST_P(FailedConversionTest, IsReportedAsFailed) {
    InstallConverter(GetParam().converter);
    const QString bmpName = PrefixedName();

    m_snapshot->SaveSnapshot(Prefix());

    EXPECT_TRUE(m_button->isVisible());
    // The wording depends only on whether the BMP still exists when the process ends, not on which
    // script ran.
    const QString failure = GetParam().bmpKept ? "Conversion to PNG failed, " + bmpName + " kept"
                                               : "Conversion of " + bmpName + " to PNG failed";
    EXPECT_TRUE(WaitForStatus(failure)) << m_statusLine->text().toStdString();
    EXPECT_EQ(QFile::exists(bmpName), GetParam().bmpKept);
}

// SucceedsWithoutPng exits with 0 but writes no PNG, so it must still end in the kept-BMP failure
// text.
INSTANTIATE_TEST_SUITE_P(
    Converters, FailedConversionTest,
    testing::Values(FailedConversionCase{"FailsKeepingBmp", kFailsKeepingBmp, true},
                    FailedConversionCase{"FailsAfterDeletingBmp", kFailsAfterDeletingBmp, false},
                    FailedConversionCase{"SucceedsWithoutPng", kSucceedsWithoutPng, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowSnapshotTest, MissingConverterIsReportedAndTheBmpStays) {
    qputenv("PATH", QFile::encodeName(BinFolder()));  // empty: no converter anywhere
    const QString bmpName = PrefixedName();

    m_snapshot->SaveSnapshot(Prefix());

    // The report comes during SaveSnapshot, after the saved status is set and before the button is
    // shown again, with the BMP already on disk.
    ASSERT_EQ(m_missingConverterCalls.size(), 1u);
    EXPECT_EQ(m_missingConverterCalls[0].statusText, bmpName + " saved");
    EXPECT_FALSE(m_missingConverterCalls[0].buttonVisible);
    EXPECT_TRUE(m_missingConverterCalls[0].bmpExists);
    EXPECT_TRUE(m_button->isVisible());
    EXPECT_EQ(m_statusLine->text(), bmpName + " saved");
    // Nothing converted or removed the BMP, so it still holds the full client-area picture.
    EXPECT_EQ(QImage(bmpName, "BMP").size(), kClientSize);
}

TEST_F(WindowSnapshotTest, UnwritableBmpIsReportedAndNotConverted) {
    InstallConverter(kConverts);
    // The folder "missing" is never created, so creating the new file fails.
    const QString bmpName = m_dir.filePath("missing") + "/vantrel_05032019.bmp";

    m_snapshot->SaveSnapshot(m_dir.filePath("missing") + '/');

    EXPECT_EQ(m_statusLine->text(), bmpName + " could not be saved");
    EXPECT_TRUE(m_button->isVisible());
    // Gives a wrongly started converter time to write its args file before the check.
    QTest::qWait(100);
    EXPECT_EQ(ConverterArguments(), std::nullopt);
    EXPECT_TRUE(m_missingConverterCalls.empty());
}

struct EarlierSnapshotCase {
    const char* name;
    QStringList existing;
    QString expected;
};

void PrintTo(const EarlierSnapshotCase& c, std::ostream* os) {
    *os << c.name;
}

class EarlierSnapshotTest : public WindowSnapshotTest,
                            public testing::WithParamInterface<EarlierSnapshotCase> {};

TEST_P(EarlierSnapshotTest, IsNeverReplaced) {
    for (const QString& name : GetParam().existing) {
        QFile file(PrefixedName(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    InstallConverter(kKeepsRunning);  // a still running conversion leaves the BMP in place

    m_snapshot->SaveSnapshot(Prefix());

    // Each earlier file, BMP or PNG, pushes the name to the next sequence, and its content must
    // still read "earlier".
    EXPECT_EQ(m_statusLine->text(), PrefixedName(GetParam().expected) + " saved");
    for (const QString& name : GetParam().existing) {
        QFile file(PrefixedName(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier") << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EarlierSnapshotTest,
    testing::Values(EarlierSnapshotCase{"Bmp", {"vantrel_05032019.bmp"}, "vantrel_05032019_2.bmp"},
                    EarlierSnapshotCase{"Png", {"vantrel_05032019.png"}, "vantrel_05032019_2.bmp"},
                    EarlierSnapshotCase{"BmpAndSecondPng",
                                        {"vantrel_05032019.bmp", "vantrel_05032019_2.png"},
                                        "vantrel_05032019_3.bmp"}),
    [](const auto& info) { return std::string(info.param.name); });

// Regression: past the last sequence the last name was written again, over an earlier snapshot.
TEST_F(WindowSnapshotTest, EveryNameTakenIsReportedLikeAnyFailedSave) {
    const QStringList existing{"vantrel_05032019.bmp", "vantrel_05032019_2.png",
                               "vantrel_05032019_3.bmp"};
    for (const QString& name : existing) {
        QFile file(PrefixedName(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("earlier");
    }
    InstallConverter(kConverts);
    // With three sequences allowed and all taken, the failure message names sequence 3, the last
    // one tried.
    m_snapshot->setLastSequence(3);

    m_snapshot->SaveSnapshot(Prefix());

    EXPECT_EQ(m_statusLine->text(), PrefixedName("vantrel_05032019_3.bmp") + " could not be saved");
    EXPECT_TRUE(m_button->isVisible());
    QTest::qWait(100);
    EXPECT_EQ(ConverterArguments(), std::nullopt);
    EXPECT_TRUE(m_missingConverterCalls.empty());
    // QDir sorts by name by default, so the folder must hold exactly these three files in this
    // order, with nothing new or half-written.
    EXPECT_EQ(QDir(Prefix()).entryList(QDir::Files), existing);
    for (const QString& name : existing) {
        QFile file(PrefixedName(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), "earlier") << name.toStdString();
    }
}

TEST_F(WindowSnapshotTest, DanglingLinkIsSkippedNotWrittenThrough) {
    const QString target = m_dir.filePath("elsewhere.bmp");
    // The link's target does not exist, so exists() alone would call the name free and writing
    // would create the target.
    ASSERT_TRUE(QFile::link(target, PrefixedName()));
    InstallConverter(kKeepsRunning);

    m_snapshot->SaveSnapshot(Prefix());

    EXPECT_EQ(m_statusLine->text(), PrefixedName("vantrel_05032019_2.bmp") + " saved");
    EXPECT_FALSE(QFile::exists(target));
}

TEST_F(WindowSnapshotTest, SecondSnapshotOfTheDayGetsItsOwnName) {
    InstallConverter(kConverts);
    m_snapshot->SaveSnapshot(Prefix());
    ASSERT_TRUE(WaitForStatus(PrefixedName("vantrel_05032019.png") + " converted and saved"));
    // A second save the same day finds the first PNG and moves to sequence 2, leaving that PNG in
    // place.
    m_snapshot->SaveSnapshot(Prefix());
    ASSERT_TRUE(WaitForStatus(PrefixedName("vantrel_05032019_2.png") + " converted and saved"));
    EXPECT_TRUE(QFile::exists(PrefixedName("vantrel_05032019.png")));
}

TEST_F(WindowSnapshotTest, ClosingTheWindowEndsARunningConversion) {
    InstallConverter(kKeepsRunning);
    m_snapshot->SaveSnapshot(Prefix());
    QFile pidFile(QDir(BinFolder()).filePath("pid"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pidFile.exists() && pidFile.size() > 0; }, 10000));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // The script's exec kept the shell's pid, so this is the sleeping process itself.
    const pid_t pid = pid_t(pidFile.readAll().trimmed().toLongLong());
    ASSERT_GT(pid, 0);

    // Deletes the WindowSnapshot child, whose destructor kills the converter and waits for it.
    m_clientArea.reset();

    // Signal 0 only tests whether the process exists; -1 shows none remains.
    EXPECT_EQ(kill(pid, 0), -1) << "converter " << pid << " still running";
}

TEST(ConverterMissingMessageTest, IsAnInformationBoxWithOk) {
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // exec blocks in the box's own event loop, where this timer fires, reads the box and clicks Ok
    // to end it; with no box found, closing all windows keeps the test from hanging.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no message box";
            QApplication::closeAllWindows();
            return;
        }
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    ShowConverterMissingMessage(nullptr);
    EXPECT_EQ(text, "nconvert.exe not found");
    EXPECT_EQ(title, "Error");
    EXPECT_EQ(icon, QMessageBox::Information);
    EXPECT_EQ(buttons, QMessageBox::Ok);
}

}  // namespace
}  // namespace vantrel
