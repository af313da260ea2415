// Opening a long recording in the window: a 40-minute 48 kHz pass with a
// beacon every 80 s, decoded by File, Open while a keystroke goes into Text8
// every 50 ms. Prints how many times faster than real time it decodes and
// how long each keystroke took (median, 95th percentile, worst); with its
// time the keystroke includes the decoding pass it starts.
//   open_bench [MINUTES]     (40 by default)
#include <sndfile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "cw_synth.h"
#include "form1.h"
#include "receiver_wiring.h"

namespace {

namespace synth = vantrel::cw::synth;

constexpr int kRate = 48000;
constexpr double kChunkSeconds = 80;
constexpr int kKeystrokeIntervalMs = 50;

// Written piece by piece, so that the 40 minutes never sit in memory at once.
bool WriteLongPass(const QString& path, int minutes) {
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_WRITE, &info);
    if (file == nullptr) {
        return false;
    }
    synth::Keying keying;
    keying.wpm = 22;
    keying.jitter = 0.05;
    synth::Tone tone;
    tone.hz = 700;
    tone.amplitude = 0.3;
    const int chunks = int(minutes * 60 / kChunkSeconds);
    for (int i = 0; i < chunks; ++i) {
        std::vector<float> audio;
        const auto seed = std::uint64_t(100 + i);
        const synth::Transmission sent =
            synth::AddCw(audio, kRate, synth::RandomBeacon(seed), 2, keying, tone, seed);
        audio.resize(std::size_t(kChunkSeconds * kRate), 0.0f);
        synth::AddNoise(audio, kRate, sent.keyDownPower, 15, seed + 1000);
        sf_writef_float(file, audio.data(), sf_count_t(audio.size()));
    }
    return sf_close(file) == 0;
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(fraction * double(values.size())))];
}

// One key typed at the start of the text every 50 ms, then deleted, through
// the widget's own key handling. The time a key waits for the event loop
// shows as the timer's lateness.
class Typist {
public:
    explicit Typist(QPlainTextEdit* text8) : m_text8(text8) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kKeystrokeIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { type(); });
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }

    std::vector<double> keystrokeMs;
    std::vector<double> latenessMs;

private:
    void type() {
        if (m_sinceLast.isValid()) {
            latenessMs.push_back(
                std::max(0.0, double(m_sinceLast.nsecsElapsed()) / 1e6 - kKeystrokeIntervalMs));
        }
        m_sinceLast.start();
        QElapsedTimer keystroke;
        keystroke.start();
        m_text8->moveCursor(QTextCursor::Start);
        QTest::keyClick(m_text8, m_typed ? Qt::Key_Delete : Qt::Key_X);
        m_typed = !m_typed;
        keystrokeMs.push_back(double(keystroke.nsecsElapsed()) / 1e6);
    }

    QPlainTextEdit* m_text8;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    bool m_typed = false;
};

struct OpenFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // all threads
    QString frames;
};

void PrintTable(int minutes, const OpenFigures& figures, const Typist& typist) {
    const double audioSeconds = minutes * 60.0;
    std::printf("Opening a %d-minute %d Hz recording in the window (platform %s)\n", minutes, kRate,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-34s %12s\n", "figure", "value");
    std::printf("%-34s %12.2f\n", "decoding, wall seconds", figures.wallSeconds);
    std::printf("%-34s %12.0f\n", "times real time", audioSeconds / figures.wallSeconds);
    // On a shared machine the wall time depends on the other load; the CPU
    // time does much less.
    std::printf("%-34s %12.2f\n", "CPU seconds, all threads", figures.cpuSeconds);
    std::printf("%-34s %12.0f\n", "times real time per CPU second",
                audioSeconds / figures.cpuSeconds);
    std::printf("%-34s %12s\n", "frames shown", qPrintable(figures.frames));
    const auto& keys = typist.keystrokeMs;
    std::printf("%-34s %12zu\n", "keystrokes while decoding", keys.size());
    std::printf("%-34s %12.2f\n", "keystroke median, ms", Percentile(keys, 0.5));
    std::printf("%-34s %12.2f\n", "keystroke 95th percentile, ms", Percentile(keys, 0.95));
    std::printf("%-34s %12.2f\n", "keystroke worst, ms", Percentile(keys, 1.0));
    std::printf("%-34s %12.2f\n", "key's wait for the loop, median ms",
                Percentile(typist.latenessMs, 0.5));
    std::printf("%-34s %12.2f\n", "key's wait for the loop, worst ms",
                Percentile(typist.latenessMs, 1.0));
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int minutes = argc > 1 ? std::max(2, std::atoi(argv[1])) : 40;
    QTemporaryDir folder;
    const QString path = folder.filePath("long-pass.wav");
    if (!WriteLongPass(path, minutes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    Form1 form;
    vantrel::ReceiverWiring wiring(form, folder.filePath("preferences.ini").toStdString());
    form.show();
    auto* text8 = form.findChild<QPlainTextEdit*>("Text8");
    text8->setPlainText("typed before opening\n");
    Typist typist(text8);

    QSignalSpy done(&wiring, &vantrel::ReceiverWiring::openingFinished);
    QElapsedTimer wall;
    const double cpuStart = ProcessCpuSeconds();
    wall.start();
    typist.start();
    wiring.openFiles({path});
    done.wait(3600 * 1000);
    typist.stop();
    OpenFigures figures;
    figures.wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    figures.cpuSeconds = ProcessCpuSeconds() - cpuStart;
    figures.frames = form.findChild<QLineEdit*>("Text2")->text();
    PrintTable(minutes, figures, typist);
    return 0;
}
