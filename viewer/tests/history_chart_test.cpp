#include "history_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <array>
#include <charconv>

#include "chart_grid.h"

namespace {

// Rows 1..32767 rising from 0 to 100: the whole series must reach the image,
// drawn as one envelope, not clipped to its first pixels.
TEST(HistoryChart, DrawsAFullSeriesAndCalloutsThePointUnderThePointer) {
    vantrel::ChartGrid grid;
    constexpr int kRows = 32767;
    ASSERT_TRUE(grid.SetRowCount(kRows));
    std::array<char, 32> text;
    for (int row = 1; row <= kRows; ++row) {
        grid.SetCurrentRow(static_cast<std::int16_t>(row));
        auto end = std::to_chars(text.data(), text.data() + text.size(), row * 100.0 / kRows).ptr;
        ASSERT_TRUE(grid.SetData(std::string_view(text.data(), std::size_t(end - text.data()))));
        end = std::to_chars(text.data(), text.data() + text.size(), row).ptr;
        grid.SetRowLabel(std::string_view(text.data(), std::size_t(end - text.data())));
    }
    HistoryChart chart;
    chart.resize(633, 265);
    chart.setSeries(&grid);
    const QImage image = chart.grab().toImage();
    ASSERT_FALSE(image.isNull());
    auto seriesPixelsInColumn = [&](int x) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            const QColor pixel = image.pixelColor(x, y);
            count += pixel.blue() > 150 && pixel.red() < 90;
        }
        return count;
    };
    EXPECT_GT(seriesPixelsInColumn(image.width() / 4), 0);
    EXPECT_GT(seriesPixelsInColumn(image.width() * 3 / 4), 0);

    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    QTest::mouseMove(&chart, QPoint(image.width() - 30, image.height() / 2));
    EXPECT_GT(chart.hoveredRow(), kRows * 3 / 4);
    EXPECT_LT(chart.hoveredRow(), kRows);
    QTest::mouseMove(&chart, QPoint(2, 2));
    EXPECT_EQ(chart.hoveredRow(), 0);
}

// The plot is built once and kept: a change of the grid must reach the
// next picture, and so must taking the series away.
TEST(HistoryChart, RedrawsWhenTheSeriesChanges) {
    vantrel::ChartGrid grid;
    ASSERT_TRUE(grid.SetRowCount(4));
    for (std::int16_t row : {1, 2, 4}) {
        grid.SetCurrentRow(row);
        ASSERT_TRUE(grid.SetData(row == 4 ? "-3" : "5"));
    }
    HistoryChart chart;
    chart.resize(633, 265);
    chart.setSeries(&grid);
    const QImage before = chart.grab().toImage();

    grid.SetCurrentRow(1);
    ASSERT_TRUE(grid.SetData("-3"));
    chart.seriesChanged();
    EXPECT_NE(chart.grab().toImage(), before);

    chart.setSeries(nullptr);
    EXPECT_NE(chart.grab().toImage(), before);  // an empty chart, not the last picture
}

// A weak value is drawn hollow: a ring around the plot's background where a
// clear value has a filled dot; with the doubt gone the picture is as before.
TEST(HistoryChart, DrawsAWeakValueHollow) {
    vantrel::ChartGrid grid;
    ASSERT_TRUE(grid.SetRowCount(5));
    for (std::int16_t row = 1; row <= 5; ++row) {
        grid.SetCurrentRow(row);
        ASSERT_TRUE(grid.SetData(row % 2 ? "2" : "3"));
    }
    HistoryChart chart;
    chart.resize(633, 265);
    chart.setSeries(&grid);
    const QImage clear = chart.grab().toImage();

    grid.SetCurrentRow(3);
    ASSERT_TRUE(grid.SetDataDoubtful(true));
    chart.seriesChanged();
    const QImage weak = chart.grab().toImage();
    ASSERT_EQ(weak.size(), clear.size());
    QRect changed;
    for (int y = 0; y < weak.height(); ++y) {
        for (int x = 0; x < weak.width(); ++x) {
            if (weak.pixel(x, y) != clear.pixel(x, y)) {
                changed |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(changed.isEmpty());
    EXPECT_LT(changed.width(), 12);  // one point, not the series
    EXPECT_LT(changed.height(), 12);
    const QColor centreClear = clear.pixelColor(changed.center());
    const QColor centreWeak = weak.pixelColor(changed.center());
    EXPECT_GT(centreClear.blue() - centreClear.red(), 100);  // a filled dot
    EXPECT_GT(centreWeak.red(), 230);                        // the background shows through
    EXPECT_GT(centreWeak.green(), 230);

    ASSERT_TRUE(grid.SetDataDoubtful(false));
    chart.seriesChanged();
    EXPECT_EQ(chart.grab().toImage(), clear);
}

}  // namespace
