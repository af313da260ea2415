// One change of the input box as a user makes it: a keystroke at the end of a
// text of N beacon lines, which decodes the whole text, refreshes the view
// (two fills of the chart) and paints the chart once. Medians of 9 runs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <string>

#include "chart_grid.h"
#include "form1.h"
#include "history_chart.h"
#include "keystroke.h"
#include "worked_example.h"

namespace {

// lines beacons, one per line (LF); offset shifts every battery voltage.
std::string BeaconLines(int lines, int offset = 0, const char* lineEnd = "\n") {
    std::string text;
    text.reserve(std::size_t(lines) * 62);
    const char* const digits = "0123456789ABCDEF";
    for (int line = 0; line < lines; ++line) {
        // Battery 1 voltage wanders so that the chart has something to draw.
        const int raw = 0x200 + (line * 37 + offset) % 0x100;
        std::string voltage = {digits[(raw >> 12) & 15], digits[(raw >> 8) & 15],
                               digits[(raw >> 4) & 15], digits[raw & 15]};
        text += vantrel::testing::Spaced(vantrel::testing::WithField(5, voltage));
        text += lineEnd;
    }
    return text;
}

void BM_KeystrokeInText8(benchmark::State& state) {
    Form1 form;
    form.show();
    auto* text8 = form.findChild<QPlainTextEdit*>("Text8");
    auto* chart = form.findChild<HistoryChart*>("MSChart1");
    text8->setPlainText(QString::fromStdString(BeaconLines(static_cast<int>(state.range(0)))));
    QApplication::processEvents();

    bool typed = false;
    for (auto _ : state) {
        vantrel::bench::ToggleLastKeystroke(text8, typed);
        QImage image = chart->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["frames"] = chart->series()->RowCount();
}
BENCHMARK(BM_KeystrokeInText8)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// The same path without the text box, alternating between two texts whose
// beacons all differ: no text written for the chart last time can be reused.
void BM_EveryBeaconChanged(benchmark::State& state) {
    Form1 form;
    form.show();
    auto* chart = form.findChild<HistoryChart*>("MSChart1");
    const int lines = static_cast<int>(state.range(0));
    const std::string texts[2] = {BeaconLines(lines, 0, "\r\n"), BeaconLines(lines, 1, "\r\n")};
    int which = 0;
    for (auto _ : state) {
        form.logic().Text8Changed(texts[which]);
        which ^= 1;
        QImage image = chart->grab().toImage();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["frames"] = chart->series()->RowCount();
}
BENCHMARK(BM_EveryBeaconChanged)
    ->Arg(32767)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
