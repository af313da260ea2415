// The settings file at start-up when it is anything but a settings file:
// reading it must always come back, with the defaults or what it could read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "form1.h"
#include "hostile_inputs.h"
#include "read_settings.h"
#include "startup_wiring.h"

#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTREL_UNDER_ASAN 1
#endif
#endif

namespace {

using vantrel::StartupSettings;

class SettingsStartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_programFolder.isValid());
        ASSERT_TRUE(m_userFolder.isValid());
    }

    QString ProgramFile() const { return QDir(m_programFolder.path()).filePath("conf.ini"); }

    void WriteProgramFile(const QByteArray& bytes) const {
        QFile file(ProgramFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    StartupSettings Read() const {
        return vantrel::ReadSettings(m_programFolder.path(), m_userFolder.path());
    }

    // For a child process: 0 when reading came back with the defaults. Root
    // reads any file, so a child running as root becomes nobody first.
    int ReadAsUnprivilegedUser() const {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            return 4;
        }
        const StartupSettings settings = Read();
        return settings.values.imagePath.empty() && settings.values.snapshotButtonVisible ? 0 : 3;
    }

    // For a child process: 0 when reading came back with the defaults.
    int ReadWithLittleMemory() const {
        const rlim_t bytes = rlim_t{2} << 30;
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_AS, &limit);
        alarm(60);
        const StartupSettings settings = Read();
        return settings.values.imagePath.empty() && settings.values.snapshotButtonVisible ? 0 : 3;
    }

    static void ExpectDefaults(const StartupSettings& settings) {
        EXPECT_TRUE(settings.values.imagePath.empty());
        EXPECT_TRUE(settings.values.snapshotButtonVisible);
    }

    QTemporaryDir m_programFolder;
    QTemporaryDir m_userFolder;
};

TEST_F(SettingsStartupTest, RandomBytesGiveAValueWithoutLineEnds) {
    WriteProgramFile(vantrel::hostile::RandomBytes(1u << 20, 7u));
    const StartupSettings settings = Read();
    EXPECT_EQ(settings.values.imagePath.find_first_of("\r\n"), std::string::npos);
}

TEST_F(SettingsStartupTest, ADirectoryNamedLikeTheFileChangesNothing) {
    ASSERT_TRUE(QDir(m_programFolder.path()).mkdir("conf.ini"));
    ExpectDefaults(Read());
}

// Opening succeeds and the first read fails (with EIO): the memory of the
// reading process at address 0. Works for root too.
TEST_F(SettingsStartupTest, AFileWhoseReadFailsChangesNothing) {
    ASSERT_EQ(symlink("/proc/self/mem", ProgramFile().toLocal8Bit().constData()), 0);
    ExpectDefaults(Read());
}

TEST_F(SettingsStartupTest, AFileOfFiftyMegabytesIsReadToItsLastLine) {
    QByteArray bytes(50 << 20, 'x');
    // One line of almost all of it, then the setting that must win.
    bytes += "\r\nSCREENSHOT=no\r\nIMAGE_PATH = /home/ham/Snaps/";
    WriteProgramFile(bytes);
    const StartupSettings settings = Read();
    EXPECT_EQ(settings.values.imagePath, "/home/ham/Snaps/");
    EXPECT_FALSE(settings.values.snapshotButtonVisible);
}

// A named pipe nobody writes to would block a plain open() for ever.
TEST_F(SettingsStartupTest, ANamedPipeWithoutWriterDoesNotBlockStartUp) {
    const QByteArray fifo = ProgramFile().toLocal8Bit();
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    auto reading = std::async(std::launch::async, [this] { return Read(); });
    const bool cameBack = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!cameBack) {
        // Release the reader so that the test can end: a writer that
        // closes at once gives it an empty file.
        const int writer = open(fifo.constData(), O_WRONLY);
        if (writer >= 0) {
            close(writer);
        }
    }
    const StartupSettings settings = reading.get();
    EXPECT_TRUE(cameBack) << "reading the settings waited for a writer of the pipe";
    ExpectDefaults(settings);
}

// The window's own start-up with each of these files: it completes, applies
// what the file could give, and the window then decodes a paste.
TEST(WindowStartup, CompletesWhateverTheSettingsFileIs) {
    const struct {
        const char* what;
        std::function<bool(const QString& path)> make;
        bool buttonVisible;
    } cases[] = {
        {"random bytes",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) &&
                    file.write(vantrel::hostile::RandomBytes(1u << 20, 11u)) == (1 << 20);
         },
         true},
        {"a directory", [](const QString& path) { return QDir().mkdir(path); }, true},
        {"a file whose read fails",
         [](const QString& path) {
             return symlink("/proc/self/mem", path.toLocal8Bit().constData()) == 0;
         },
         true},
        {"50 MB ending in a setting",
         [](const QString& path) {
             QFile file(path);
             QByteArray bytes(50 << 20, '#');
             bytes += "\nSCREENSHOT=No";
             return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir programFolder;
        QTemporaryDir userFolder;
        ASSERT_TRUE(c.make(QDir(programFolder.path()).filePath("conf.ini")));
        Form1 form;
        vantrel::StartupWiring wiring(
            form, [&] { return vantrel::ReadSettings(programFolder.path(), userFolder.path()); });
        form.show();
        EXPECT_EQ(!form.findChild<QPushButton*>("Command1")->isHidden(), c.buttonVisible);
        QGuiApplication::clipboard()->setText(
            QString::fromStdString(vantrel::hostile::BeaconWithVoltage(0x0250) + "\r\n"));
        form.findChild<QPlainTextEdit*>("Text8")->paste();
        EXPECT_EQ(form.session().frames.FrameCount(), 1);
    }
}

// Death tests run in a child process, which may give up privileges or
// memory without harm to the rest.
using SettingsStartupDeathTest = SettingsStartupTest;

TEST_F(SettingsStartupDeathTest, AFileWithoutReadPermissionChangesNothing) {
    WriteProgramFile("IMAGE_PATH=/secret/\r\nSCREENSHOT=NO\r\n");
    ASSERT_EQ(chmod(ProgramFile().toLocal8Bit().constData(), 0), 0);
    // The folder stays open to everyone: the file is seen, only not read.
    ASSERT_EQ(chmod(m_programFolder.path().toLocal8Bit().constData(), 0755), 0);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::_Exit(ReadAsUnprivilegedUser()), ::testing::ExitedWithCode(0), "");
}

// A device that never ends must not make start-up read for ever. The child
// has little address space, so that a reader that keeps all it reads fails
// fast instead of taking the machine's memory.

TEST_F(SettingsStartupDeathTest, AnEndlessDeviceDoesNotStopStartUp) {
#ifdef VANTREL_UNDER_ASAN
    GTEST_SKIP() << "the address space limit leaves AddressSanitizer no room for its shadow";
#else
    ASSERT_EQ(symlink("/dev/zero", ProgramFile().toLocal8Bit().constData()), 0);
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(std::_Exit(ReadWithLittleMemory()), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
