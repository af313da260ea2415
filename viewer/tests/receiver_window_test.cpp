// The receiver window fed by hand: spectrum rows scroll down the waterfall at
// their tone, followed signals are marked, lines and the level show.
#include "receiver_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "receiver_feed.h"
#include "waterfall_view.h"

namespace {

// A row with one tone standing levelDb over the floor.
vantrel::cw::SpectrumRow ToneRow(double toneHz, float levelDb) {
    vantrel::cw::SpectrumRow row;
    row.firstHz = 0;
    row.binHz = 7.8125;
    row.levelDb.assign(512, 0.0f);
    row.levelDb[std::size_t(toneHz / row.binHz + 0.5)] = levelDb;
    row.inputDbfs = -30;
    return row;
}

class ReceiverWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    QImage waterfallImage() const { return window.waterfall()->grab().toImage(); }

    ReceiverWindow window;
};

TEST_F(ReceiverWindowTest, ARowIsDrawnAtItsToneAndScrollsDown) {
    WaterfallView* waterfall = window.waterfall();
    const int x = int(WaterfallView::toneX(1000, waterfall->width()));
    const QColor floor = waterfallImage().pixelColor(x, 0);
    window.addSpectrumRow(ToneRow(1000, WaterfallView::kBrightestDb));
    QImage image = waterfallImage();
    EXPECT_NE(image.pixelColor(x, 0), floor);
    EXPECT_EQ(image.pixelColor(x + 20, 0), floor);  // the floor beside the tone

    for (int i = 0; i < 5; ++i) {
        window.addSpectrumRow(ToneRow(2000, WaterfallView::kBrightestDb));
    }
    image = waterfallImage();
    EXPECT_EQ(image.pixelColor(x, 0), floor);
    EXPECT_NE(image.pixelColor(x, 5), floor);  // five rows further down
    EXPECT_EQ(waterfall->rowCount(), 6);
}

// Regression: a recording decoded before the window took its final size lost
// its waterfall.
TEST_F(ReceiverWindowTest, RowsStayWhenTheWindowIsResized) {
    for (int i = 0; i < 40; ++i) {
        window.addSpectrumRow(ToneRow(1000, WaterfallView::kBrightestDb));
    }
    window.resize(window.width() + 200, window.height() + 100);
    QApplication::processEvents();
    const QImage image = waterfallImage();
    const QColor floor = image.pixelColor(image.width() - 5, 0);
    const int x = int(WaterfallView::toneX(1000, image.width()));
    EXPECT_NE(image.pixelColor(x, 20), floor);
}

// A tone below the band or a row without bins draws nothing and breaks nothing.
TEST_F(ReceiverWindowTest, RowsOutsideTheBandOrEmptyAreHarmless) {
    const QImage before = waterfallImage();
    vantrel::cw::SpectrumRow empty;
    window.addSpectrumRow(empty);
    window.addSpectrumRow(ToneRow(100, WaterfallView::kBrightestDb));
    const QImage after = waterfallImage();
    EXPECT_EQ(after.pixelColor(0, 0), before.pixelColor(0, 0));
    EXPECT_EQ(after.pixelColor(after.width() - 1, 0), before.pixelColor(before.width() - 1, 0));
}

TEST_F(ReceiverWindowTest, FollowedSignalsAreMarkedWithToneSnrAndSpeed) {
    const struct {
        vantrel::cw::FollowedSignal signal;
        const char* label;
    } cases[] = {
        {{1, 712.4, -7.46, 22.2}, "712 Hz  -7.5 dB  22 WPM"},
        {{2, 2650, 12, 0}, "2650 Hz  12.0 dB"},  // speed not yet known
    };
    QList<vantrel::cw::FollowedSignal> followed;
    for (const auto& c : cases) {
        EXPECT_EQ(WaterfallView::signalLabel(c.signal), c.label);
        followed.append(c.signal);
    }
    const QImage before = waterfallImage();
    window.setFollowedSignals(followed);
    EXPECT_EQ(window.waterfall()->followedSignals().size(), 2);
    const QImage after = waterfallImage();
    const int x = int(WaterfallView::toneX(712.4, after.width()));
    EXPECT_NE(after.pixelColor(x, after.height() / 2), before.pixelColor(x, after.height() / 2));
}

TEST_F(ReceiverWindowTest, LinesLevelAndProgressShow) {
    window.appendLine("00:01:07.3\t-7.5\t712\tQX1ZNVVANTREL");
    const auto* lines = window.findChild<QPlainTextEdit*>("ReceiverLines");
    EXPECT_EQ(lines->toPlainText(), "00:01:07.3  -7.5  712  QX1ZNVVANTREL");

    window.setInputLevel(-23.4f);
    EXPECT_EQ(window.findChild<QProgressBar*>("InputLevel")->value(), -23);
    window.setInputLevel(-500);
    EXPECT_EQ(window.findChild<QProgressBar*>("InputLevel")->value(),
              int(ReceiverWindow::kLowestLevelDbfs));

    auto* progress = window.findChild<QProgressBar*>("DecodeProgress");
    auto* cancel = window.findChild<QPushButton*>("CancelDecoding");
    EXPECT_FALSE(progress->isVisible());
    window.showProgress("/tmp/pass.ogg");
    window.setProgress(0.25);
    EXPECT_TRUE(progress->isVisible() && cancel->isVisible());
    EXPECT_EQ(progress->text(), "pass.ogg: 25%");
    QSignalSpy cancelled(&window, &ReceiverWindow::cancelRequested);
    cancel->click();
    EXPECT_EQ(cancelled.count(), 1);
    window.hideProgress();
    EXPECT_FALSE(progress->isVisible());
}

// A recording's rows are gathered into rows of a fixed stretch of audio, each
// bin at its loudest: a tone keyed in one row of ten still shows.
TEST(ReceiverFeed, ARecordingsRowsAreGatheredAtTheirLoudest) {
    vantrel::ReceiverFeed feed;
    QList<vantrel::cw::SpectrumRow> passed;
    QObject::connect(&feed, &vantrel::ReceiverFeed::spectrumRowReady,
                     [&](const vantrel::cw::SpectrumRow& row) { passed.append(row); });
    feed.setSecondsPerRow(1.0);
    for (int i = 0; i < 25; ++i) {
        vantrel::cw::SpectrumRow row = ToneRow(1000, i == 13 ? 20.0f : 0.0f);
        row.seconds = i * 0.1;
        feed.SpectrumRowReady(row);
    }
    feed.flushRows();
    ASSERT_EQ(passed.size(), 3);  // 0-1 s, 1-2 s, and the half second left
    const auto toneBin = std::size_t(1000 / passed[0].binHz + 0.5);
    EXPECT_EQ(passed[0].levelDb[toneBin], 0.0f);
    EXPECT_EQ(passed[1].levelDb[toneBin], 20.0f);
    EXPECT_EQ(passed[2].levelDb[toneBin], 0.0f);
}

}  // namespace
