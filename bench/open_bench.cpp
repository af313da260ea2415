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

    // One key typed at the start of the text, then deleted, through the
    // widget's own key handling. The time a key waits for the event loop
    // shows as the timer's lateness.
    std::vector<double> keystrokeMs;
    std::vector<double> latenessMs;
    bool typed = false;
    QTimer typing;
    typing.setTimerType(Qt::PreciseTimer);
    typing.setInterval(kKeystrokeIntervalMs);
    QElapsedTimer sinceLast;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        if (sinceLast.isValid()) {
            latenessMs.push_back(
                std::max(0.0, double(sinceLast.nsecsElapsed()) / 1e6 - kKeystrokeIntervalMs));
        }
        sinceLast.start();
        QElapsedTimer keystroke;
        keystroke.start();
        text8->moveCursor(QTextCursor::Start);
        QTest::keyClick(text8, typed ? Qt::Key_Delete : Qt::Key_X);
        typed = !typed;
        keystrokeMs.push_back(double(keystroke.nsecsElapsed()) / 1e6);
    });
    QSignalSpy done(&wiring, &vantrel::ReceiverWiring::openingFinished);
    QElapsedTimer wall;
    const double cpuStart = ProcessCpuSeconds();
    wall.start();
    typing.start();
    wiring.openFiles({path});
    done.wait(3600 * 1000);
    typing.stop();
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    const double audioSeconds = minutes * 60.0;

    std::printf("Opening a %d-minute %d Hz recording in the window (platform %s)\n", minutes, kRate,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-34s %12s\n", "figure", "value");
    std::printf("%-34s %12.2f\n", "decoding, wall seconds", seconds);
    std::printf("%-34s %12.0f\n", "times real time", audioSeconds / seconds);
    // On a shared machine the wall time depends on the other load; the CPU
    // time (both threads) does much less.
    std::printf("%-34s %12.2f\n", "CPU seconds, all threads", cpuSeconds);
    std::printf("%-34s %12.0f\n", "times real time per CPU second", audioSeconds / cpuSeconds);
    std::printf("%-34s %12s\n", "frames shown",
                qPrintable(form.findChild<QLineEdit*>("Text2")->text()));
    std::printf("%-34s %12zu\n", "keystrokes while decoding", keystrokeMs.size());
    std::printf("%-34s %12.2f\n", "keystroke median, ms", Percentile(keystrokeMs, 0.5));
    std::printf("%-34s %12.2f\n", "keystroke 95th percentile, ms", Percentile(keystrokeMs, 0.95));
    std::printf("%-34s %12.2f\n", "keystroke worst, ms", Percentile(keystrokeMs, 1.0));
    std::printf("%-34s %12.2f\n", "key's wait for the loop, median ms",
                Percentile(latenessMs, 0.5));
    std::printf("%-34s %12.2f\n", "key's wait for the loop, worst ms", Percentile(latenessMs, 1.0));
    return 0;
}
