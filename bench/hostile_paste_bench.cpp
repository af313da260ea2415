// How long the window takes for one change of its input box when the text
// is hostile: the paste itself, and a keystroke typed after it. Either
// includes decoding, the view's refresh and one paint of the whole window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QPlainTextEdit>

#include "form1.h"
#include "hostile_inputs.h"
#include "keystroke.h"

namespace {

using vantrel::hostile::HostileText;

// main registers two benchmarks for each function here, named after the name field of the text
// that function returns.
constexpr HostileText (*kHostileTexts[])() = {
    &vantrel::hostile::RandomNoise,       &vantrel::hostile::ManyLines,
    &vantrel::hostile::OneHugeLine,       &vantrel::hostile::OneHugeWord,
    &vantrel::hostile::NulAndInvalidUtf8, &vantrel::hostile::BeyondTheStore,
};

void Repaint(Form1& form) {
    // grab renders the whole form into a pixmap, which stands in for one full paint; reading the
    // image's bits keeps that work from being dropped.
    const QImage image = form.grab().toImage();
    benchmark::DoNotOptimize(image.constBits());
}

void BM_HostilePaste(benchmark::State& state, HostileText (*make)()) {
    const HostileText hostile = make();
    Form1 form;
    form.show();
    auto* text8 = form.findChild<QPlainTextEdit*>("Text8");
    // The clipboard is set once, and every iteration pastes the same text.
    QGuiApplication::clipboard()->setText(QString::fromUtf8(hostile.bytes));
    for (auto _ : state) {
        // Clearing the box and handling the events this causes are left out of the timing, so each
        // timed paste starts from an empty box.
        state.PauseTiming();
        text8->clear();
        QApplication::processEvents();
        state.ResumeTiming();
        text8->paste();
        Repaint(form);
    }
    state.counters["frames"] = form.session().frames.FrameCount();
    state.counters["bytes"] = benchmark::Counter(
        double(hostile.bytes.size()), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
}

void BM_KeystrokeAfterHostilePaste(benchmark::State& state, HostileText (*make)()) {
    const HostileText hostile = make();
    Form1 form;
    form.show();
    auto* text8 = form.findChild<QPlainTextEdit*>("Text8");
    QGuiApplication::clipboard()->setText(QString::fromUtf8(hostile.bytes));
    // The hostile text is pasted once, outside the loop; each iteration then adds or removes one
    // character at its end.
    text8->paste();
    QApplication::processEvents();
    bool typed = false;
    for (auto _ : state) {
        vantrel::bench::ToggleLastKeystroke(text8, typed);
        Repaint(form);
    }
    state.counters["frames"] = form.session().frames.FrameCount();
}

}  // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, because the platform plugin is chosen at
    // construction.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    for (const auto make : kHostileTexts) {
        const std::string name = make().name;
        // Paste runs are held to three iterations each, while keystroke runs continue for at least
        // 0.5 s.
        benchmark::RegisterBenchmark(("BM_HostilePaste/" + name).c_str(), BM_HostilePaste, make)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3)
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
        benchmark::RegisterBenchmark(("BM_KeystrokeAfterHostilePaste/" + name).c_str(),
                                     BM_KeystrokeAfterHostilePaste, make)
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    }
    // QApplication has already removed its own options from argc and argv, so the benchmark
    // library parses only what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
