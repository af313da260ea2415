/*
 * Tests the Qt side that finds conf.ini and reads it into StartupSettings: which folder's file is
 * chosen, that values keep the file's bytes, and how unreadable files and read errors end. The
 * fixture gives each test a fresh temporary root holding "program" and "config" folders, and
 * Read() passes both to ReadSettings, so no real settings folder is consulted. The expectations
 * encode one rule: when the program folder has a conf.ini, that file alone is read and reported as
 * settingsPath, even if it cannot be opened. ReadSettingsFrom is tested on its own with a device
 * that fails partway through.
 */
#include "read_settings.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// An ASSERT here returns only from this helper; gtest still records the failure, but the calling
// test carries on.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A program folder and a user configuration folder of our own, so the tests never read the
// user's real settings.
class ReadSettingsTest : public testing::Test {
protected:
    void SetUp() override {
        // QTemporaryDir makes its folder when constructed and removes it with its contents when
        // destroyed, so the fixture needs no TearDown.
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir(m_root.path()).mkpath("program"));
        ASSERT_TRUE(QDir(m_root.path()).mkpath("config"));
    }
    QString ProgramFolder() const { return m_root.filePath("program"); }
    QString ConfigFolder() const { return m_root.filePath("config"); }
    StartupSettings Read() const { return ReadSettings(ProgramFolder(), ConfigFolder()); }

    QTemporaryDir m_root;
};

TEST(SettingsPathTest, AlwaysAddsSeparator) {
    const QString sep = QDir::separator();
    EXPECT_EQ(SettingsPath("/opt/vantrel"), "/opt/vantrel" + sep + "conf.ini");
    // The expected result for "/" has two separators in a row: the separator is added without
    // looking for one already at the end.
    EXPECT_EQ(SettingsPath("/"), "/" + sep + "conf.ini");
}

TEST_F(ReadSettingsTest, NoFileAnywhereKeepsDefaults) {
    const StartupSettings settings = Read();
    // Even with no file anywhere, settingsPath is expected to name the program folder's location.
    EXPECT_EQ(settings.settingsPath, SettingsPath(ProgramFolder()));
    EXPECT_EQ(settings.values.imagePath, "");
    EXPECT_TRUE(settings.values.snapshotButtonVisible);
}

TEST_F(ReadSettingsTest, ProgramFolderFileIsTheOnlyOneRead) {
    WriteFile(SettingsPath(ProgramFolder()), "IMAGE_PATH=/program/\r\n");
    // The config file sets both keys, yet SCREENSHOT is expected to keep its default, so nothing
    // of the config file is merged in.
    WriteFile(QDir(ConfigFolder()).filePath("conf.ini"), "IMAGE_PATH=/config/\r\nSCREENSHOT=NO");
    const StartupSettings settings = Read();
    EXPECT_EQ(settings.settingsPath, SettingsPath(ProgramFolder()));
    EXPECT_EQ(settings.values.imagePath, "/program/");
    EXPECT_TRUE(settings.values.snapshotButtonVisible);
}

TEST_F(ReadSettingsTest, UserConfigFileIsReadWhenProgramFolderHasNone) {
    const QString userFile = QDir(ConfigFolder()).filePath("conf.ini");
    WriteFile(userFile, "image_path = /home/Ham/Snaps/\r\nscreenshot=no");
    const StartupSettings settings = Read();
    EXPECT_EQ(settings.settingsPath, userFile);
    EXPECT_EQ(settings.values.imagePath, "/home/Ham/Snaps/");
    EXPECT_FALSE(settings.values.snapshotButtonVisible);
}

TEST_F(ReadSettingsTest, FileThatCannotBeOpenedKeepsDefaults) {
    // A folder named conf.ini makes the program folder's file exist but fail to open; SCREENSHOT
    // keeping its default shows the config file is not tried instead.
    ASSERT_TRUE(QDir(ProgramFolder()).mkdir("conf.ini"));
    WriteFile(QDir(ConfigFolder()).filePath("conf.ini"), "SCREENSHOT=NO");
    const StartupSettings settings = Read();
    EXPECT_EQ(settings.values.imagePath, "");
    EXPECT_TRUE(settings.values.snapshotButtonVisible);
}

// Decoding is left to where the text is used: the window's start-up.
TEST_F(ReadSettingsTest, ValueKeepsTheBytesOfTheFile) {
    // The expected value is byte for byte what was written, so no text decoding happens while
    // reading.
    WriteFile(SettingsPath(ProgramFolder()), "IMAGE_PATH=/\xC3\x89t\xE9/\r\n");
    EXPECT_EQ(Read().values.imagePath, "/\xC3\x89t\xE9/");
}

// Regression: a conf.ini saved as UTF-8 by a Windows editor lost its first line.
TEST_F(ReadSettingsTest, FileStartingWithByteOrderMarkReadsItsFirstLine) {
    WriteFile(SettingsPath(ProgramFolder()), "\xEF\xBB\xBFIMAGE_PATH=/Été/\r\nSCREENSHOT=NO\r\n");
    const StartupSettings settings = Read();
    EXPECT_EQ(settings.values.imagePath, "/Été/");
    EXPECT_FALSE(settings.values.snapshotButtonVisible);
}

TEST_F(ReadSettingsTest, HugeFileOfRandomBytesIsReadToTheEnd) {
    // The 50 MiB array is divisible by four, so size / 4 quint32 words fill it exactly.
    QByteArray bytes(50 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator random(4711);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    // The CR LF ends whatever line the random bytes left open, so IMAGE_PATH starts a line of its
    // own; that last line has no line end and still counts.
    bytes += "\r\nIMAGE_PATH=/end/";
    WriteFile(SettingsPath(ProgramFolder()), bytes);
    EXPECT_EQ(Read().values.imagePath, "/end/");
}

// Yields its data and then fails, like a medium that goes away while it is read.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(QByteArray data) : m_data(std::move(data)) {
        // Unbuffered, so every read reaches readData directly rather than through a buffer that
        // could hide where the failure comes.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* target, qint64 maxSize) override {
        if (m_data.isEmpty()) {
            return -1;
        }
        // At most 7 bytes per call, so lines straddle chunks; the -1 once the data is used up is a
        // read error, not end of file.
        const qint64 count = std::min<qint64>(maxSize, 7);
        std::copy_n(m_data.constData(), count, target);
        m_data.remove(0, count);
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
};

TEST(ReadSettingsFromTest, ReadErrorKeepsWhatWasReadBeforeIt) {
    // Read 7 bytes at a time, the first two lines arrive whole and apply; "IMAGE_PATH=/half" has
    // no line end when the error comes, so the expected "/a/" shows the cut line is dropped.
    FailingDevice device("IMAGE_PATH=/a/\r\nSCREENSHOT=NO\r\nIMAGE_PATH=/half");
    SettingsValues values;
    ReadSettingsFrom(device, values);
    EXPECT_EQ(values.imagePath, "/a/");
    EXPECT_FALSE(values.snapshotButtonVisible);
}

}  // namespace
}  // namespace vantrel
