// Listening end to end against a real sound server: a PulseAudio of the
// test's own with a null sink and its monitor, examples/pass.ogg played into it with paplay,
// and the window listening to the sink's monitor until it shows the three
// frames. Prints how long after each beacon's last element its frame showed.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <vector>

#include "example_pass.h"
#include "form1.h"
#include "receiver_wiring.h"

namespace {

const QString kPass = QStringLiteral(VANTREL_EXAMPLES_DIR "/pass.ogg");
const QString kSink = QStringLiteral("vantrel_test");
// Qt lists no monitor among its inputs, so the monitor is offered again as a
// source of its own.
const QString kMonitor = QStringLiteral("vantrel_test_monitor");
constexpr int kServerStartMs = 20000;

// A sound server that lives as long as the test: its runtime folder, its
// cookie and its socket all in a temporary folder, so neither a user's own
// server nor a system one is touched. Root may run it as a user-mode server.
class SoundServer {
public:
    bool start(const QString& pulseaudio) {
        if (!m_folder.isValid() || !QDir().mkpath(m_folder.filePath("pulse"))) {
            return false;
        }
        m_socket = m_folder.filePath("pulse/native");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", m_folder.path());
        environment.insert("XDG_RUNTIME_DIR", m_folder.path());
        environment.insert("PULSE_RUNTIME_PATH", m_folder.filePath("pulse"));
        environment.remove("PULSE_SERVER");
        m_server.setProcessEnvironment(environment);
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start(
            pulseaudio,
            {"-n", "--daemonize=no", "--system=no", "--exit-idle-time=-1", "--use-pid-file=no",
             "--log-level=error", "--disable-shm=yes", "-L", "module-null-sink sink_name=" + kSink,
             "-L", "module-remap-source master=" + kSink + ".monitor source_name=" + kMonitor, "-L",
             "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket});
        if (!m_server.waitForStarted()) {
            return false;
        }
        // Clients of this process and its children find it by this.
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        return QTest::qWaitFor([this] { return QFile::exists(m_socket) || !running(); },
                               kServerStartMs) &&
               running();
    }
    bool running() const { return m_server.state() == QProcess::Running; }
    ~SoundServer() {
        qunsetenv("PULSE_SERVER");
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished();
        }
    }

private:
    QTemporaryDir m_folder;
    QString m_socket;
    QProcess m_server;
};

int FrameCount(const QString& positionText) {
    return positionText.section('/', 1).trimmed().toInt();
}

// When, from its start, each frame count was first shown, and when the first
// sound reached the window: the sound server's own delay, from paplay through
// the null sink and its monitor, ends there. The level meter moves 20 times a
// second at most, so that point may be up to 50 ms late.
class FrameClock {
public:
    FrameClock(const Form1& form, const vantrel::ReceiverWiring& wiring) {
        auto* position = form.findChild<QLineEdit*>("Text2");
        QObject::connect(position, &QLineEdit::textChanged, [this](const QString& text) {
            while (int(shownSeconds.size()) < FrameCount(text)) {
                shownSeconds.push_back(now());
            }
        });
        auto* level = wiring.receiverWindow()->findChild<QProgressBar*>("InputLevel");
        QObject::connect(level, &QProgressBar::valueChanged, [this, level](int dbfs) {
            if (firstSoundSeconds < 0 && dbfs > level->minimum()) {
                firstSoundSeconds = now();
            }
        });
    }
    void start() { m_clock.start(); }

    std::vector<double> shownSeconds;
    double firstSoundSeconds = -1;

private:
    double now() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    QElapsedTimer m_clock;
};

void PrintDelays(const vantrel::testing::ExamplePass& pass, const FrameClock& clock) {
    std::printf("first sound of the pass reached the window %.2f s after paplay started\n",
                clock.firstSoundSeconds);
    for (std::size_t i = 0; i < pass.sent.size(); ++i) {
        const double end = pass.sent[i].endSeconds;
        const double shown = clock.shownSeconds[i];
        std::printf(
            "beacon %zu: last element at %.2f s of the pass; frame on screen %.2f s after "
            "paplay played it, %.2f s after the window heard it\n",
            i + 1, end, shown - end, shown - clock.firstSoundSeconds - end);
    }
}

TEST(LiveListening, TheWindowShowsTheFramesOfAPassPlayedIntoTheSoundServer) {
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    if (pulseaudio.isEmpty()) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    const QString paplay = QStandardPaths::findExecutable("paplay");
    ASSERT_FALSE(paplay.isEmpty()) << "paplay (pulseaudio-utils) is not installed";
    SoundServer server;
    ASSERT_TRUE(server.start(pulseaudio));

    QTemporaryDir preferences;
    Form1 form;
    vantrel::ReceiverWiring wiring(form, preferences.filePath("preferences.ini").toStdString());
    form.show();
    wiring.startListening(kMonitor);
    ASSERT_TRUE(wiring.isListening());
    EXPECT_TRUE(form.findChild<QAction*>("MenuFileListen")->isChecked());

    // The receiver is on before the pass begins, as it is before the
    // satellite rises: a sound server that sets up its streams while the
    // pass plays holds the sound back seconds longer.
    auto* source = wiring.receiverWindow()->findChild<QLabel*>("ReceiverSource");
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->text().startsWith("Listening to"); }, 10000));
    QTest::qWait(1000);

    FrameClock clock(form, wiring);
    QProcess player;
    player.setProcessChannelMode(QProcess::ForwardedChannels);
    clock.start();
    player.start(paplay, {"--device=" + kSink, kPass});
    ASSERT_TRUE(player.waitForStarted());

    const vantrel::testing::ExamplePass pass = vantrel::testing::MakeExamplePass();
    const int playMs = int(double(pass.audio.size()) / pass.kRate * 1000);
    auto* position = form.findChild<QLineEdit*>("Text2");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock.shownSeconds.size() >= 3; }, playMs + 30000))
        << "frames shown: " << position->text().toStdString();
    EXPECT_EQ(position->text(), "#1 / 3");
    player.waitForFinished(30000);
    ASSERT_GE(clock.firstSoundSeconds, 0);
    PrintDelays(pass, clock);

    // Stopping keeps the frames.
    wiring.stopListening();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wiring.isListening(); }, 10000));
    EXPECT_FALSE(form.findChild<QAction*>("MenuFileListen")->isChecked());
    EXPECT_EQ(position->text(), "#1 / 3");
}

// The input pulled away while listening, as a USB sound card would be: the
// window says so, stops listening and keeps its frames. (Each test of this
// file needs a process of its own, as ctest runs them: Qt keeps to the first
// sound server it reached.)
TEST(LiveListening, AnInputThatGoesAwayIsToldAndTheFramesStay) {
    const QString pulseaudio = QStandardPaths::findExecutable("pulseaudio");
    if (pulseaudio.isEmpty()) {
        GTEST_SKIP() << "pulseaudio is not installed";
    }
    const QString pactl = QStandardPaths::findExecutable("pactl");
    ASSERT_FALSE(pactl.isEmpty()) << "pactl (pulseaudio-utils) is not installed";
    SoundServer server;
    ASSERT_TRUE(server.start(pulseaudio));

    QTemporaryDir preferences;
    Form1 form;
    vantrel::ReceiverWiring wiring(form, preferences.filePath("preferences.ini").toStdString());
    QFile log(QStringLiteral(VANTREL_EXAMPLES_DIR "/beacons.txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    form.appendToText8(QString::fromUtf8(log.readAll()));
    auto* position = form.findChild<QLineEdit*>("Text2");
    const QString framesBefore = position->text();
    ASSERT_TRUE(framesBefore.startsWith("#1 / "));

    QSignalSpy messages(&wiring, &vantrel::ReceiverWiring::messageShown);
    wiring.startListening(kMonitor);
    auto* source = wiring.receiverWindow()->findChild<QLabel*>("ReceiverSource");
    ASSERT_TRUE(QTest::qWaitFor([&] { return source->text().startsWith("Listening to"); }, 10000))
        << source->text().toStdString();
    ASSERT_EQ(QProcess::execute(pactl, {"unload-module", "module-remap-source"}), 0);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !wiring.isListening(); }, 10000));
    ASSERT_EQ(messages.count(), 1);
    const QString message = messages.at(0).at(0).toString();
    EXPECT_TRUE(message.startsWith("Listening stopped: the sound input")) << message.toStdString();
    EXPECT_FALSE(form.findChild<QAction*>("MenuFileListen")->isChecked());
    EXPECT_EQ(position->text(), framesBefore);
}

}  // namespace
