// What the receiver window's waterfall costs to draw: rows of a spectrum
// with three followed signals, each row drawn and the waterfall repainted as
// it would be live, at window sizes from the default to a large screen.
// Prints the CPU time per row and the share of one core at 20 rows a second.
// Runs under any Qt platform; QT_QPA_PLATFORM=offscreen paints into memory as
// the X11 and Wayland raster back ends do, without the final copy to screen.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "receiver_window.h"
#include "waterfall_view.h"

namespace {

constexpr double kRowsPerSecond = 20;
constexpr int kRows = 600;

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A noisy floor with three keyed tones, like a band with three beacons.
std::vector<vantrel::cw::SpectrumRow> MakeRows(int count) {
    std::mt19937 random(7);
    std::exponential_distribution<float> noise(1.0f);
    std::vector<vantrel::cw::SpectrumRow> rows(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto& row = rows[static_cast<std::size_t>(i)];
        row.seconds = i / kRowsPerSecond;
        row.firstHz = 0;
        row.binHz = 8000.0 / 1024;
        row.levelDb.resize(513);
        for (float& level : row.levelDb) {
            level = 10.0f * std::log10(noise(random) + 1e-3f);
        }
        for (const double tone : {640.0, 1210.0, 2240.0}) {
            if ((i / 3 + int(tone)) % 2 == 0) {
                row.levelDb[std::size_t(tone / row.binHz)] = 24;
            }
        }
        row.inputDbfs = -32;
    }
    return rows;
}

struct Cost {
    double cpuMsPerRow;
    double coreShare;  // at kRowsPerSecond, in percent
};

// Each row added and painted at once, as fast as it goes.
Cost DrawBackToBack(ReceiverWindow& window, const std::vector<vantrel::cw::SpectrumRow>& rows) {
    const double start = ProcessCpuSeconds();
    for (const auto& row : rows) {
        window.addSpectrumRow(row);
        window.waterfall()->repaint();
    }
    const double perRow = (ProcessCpuSeconds() - start) / double(rows.size());
    return {perRow * 1000, perRow * kRowsPerSecond * 100};
}

// Rows at 20 a second through the event loop, as live input brings them;
// the CPU of the whole process over that time, idle loop included.
Cost DrawPaced(ReceiverWindow& window, const std::vector<vantrel::cw::SpectrumRow>& rows,
               int count) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(int(1000 / kRowsPerSecond));
    int next = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        window.addSpectrumRow(rows[static_cast<std::size_t>(next % int(rows.size()))]);
        if (++next == count) {
            timer.stop();
            QCoreApplication::quit();
        }
    });
    QElapsedTimer wall;
    const double start = ProcessCpuSeconds();
    wall.start();
    timer.start();
    QCoreApplication::exec();
    const double cpu = ProcessCpuSeconds() - start;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    return {cpu / count * 1000, cpu / seconds * 100};
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const auto rows = MakeRows(kRows);
    const QList<vantrel::cw::FollowedSignal> followed = {
        {1, 640, 14.5, 22}, {2, 1210, 3.2, 18}, {3, 2240, -4.1, 0}};
    std::printf("Receiver window: waterfall drawing cost at %.0f rows/s (platform %s)\n",
                kRowsPerSecond, qPrintable(QGuiApplication::platformName()));
    std::printf("%-12s %-22s %12s %16s\n", "window", "how", "CPU ms/row", "% of one core");
    for (const QSize size : {QSize(720, 520), QSize(1280, 800), QSize(1920, 1080)}) {
        ReceiverWindow window;
        window.resize(size);
        window.show();
        window.setFollowedSignals(followed);
        QCoreApplication::processEvents();
        DrawBackToBack(window, rows);  // warm-up
        const Cost direct = DrawBackToBack(window, rows);
        const Cost paced = DrawPaced(window, rows, int(kRowsPerSecond * 5));
        const QString name = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        std::printf("%-12s %-22s %12.3f %15.2f%%\n", qPrintable(name), "row + repaint",
                    direct.cpuMsPerRow, direct.coreShare);
        std::printf("%-12s %-22s %12.3f %15.2f%%\n", qPrintable(name), "paced 20/s, 5 s",
                    paced.cpuMsPerRow, paced.coreShare);
    }
    return 0;
}
