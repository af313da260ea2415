#include "history_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <array>
#include <charconv>
#include <cmath>

namespace {

TEST(HistoryChart, RefusesRowsColumnsAndTextsOutsideItsGrid) {
    HistoryChart chart;
    EXPECT_FALSE(chart.setRowCount(-1));
    EXPECT_TRUE(chart.setRowCount(0));
    EXPECT_FALSE(chart.setCurrentRow(1));
    EXPECT_FALSE(chart.setData("1"));

    ASSERT_TRUE(chart.setRowCount(2));
    EXPECT_EQ(chart.rowCount(), 2);
    EXPECT_FALSE(chart.setCurrentRow(0));
    EXPECT_FALSE(chart.setCurrentRow(3));
    EXPECT_TRUE(chart.setCurrentRow(2));
    EXPECT_FALSE(chart.setCurrentColumn(2));
    EXPECT_TRUE(chart.setCurrentColumn(1));
    EXPECT_FALSE(chart.setData("volts"));
    EXPECT_FALSE(chart.value(2));
    EXPECT_TRUE(chart.setData("-2.5"));
    EXPECT_TRUE(chart.setRowLabel("2"));
    EXPECT_EQ(chart.value(2), -2.5);
    EXPECT_EQ(chart.rowLabel(2), "2");
}

TEST(HistoryChart, ReadsValuesWithItsDecimalSeparatorAndKeepsRowsOnResize) {
    HistoryChart chart;
    chart.setDecimalSeparator(",");
    ASSERT_TRUE(chart.setRowCount(1));
    ASSERT_TRUE(chart.setCurrentRow(1));
    EXPECT_FALSE(chart.setData("8.5"));
    EXPECT_TRUE(chart.setData("8,5"));
    chart.setRowLabel("1");
    ASSERT_TRUE(chart.setRowCount(3));
    EXPECT_EQ(chart.value(1), 8.5);
    EXPECT_EQ(chart.rowLabel(1), "1");
    EXPECT_FALSE(chart.value(3));  // new rows hold nothing until written
}

// Rows 1..32767 rising from 0 to 100: the whole series must reach the image,
// drawn as one envelope, not clipped to its first pixels.
TEST(HistoryChart, DrawsAFullSeriesAndCalloutsThePointUnderThePointer) {
    HistoryChart chart;
    chart.resize(633, 265);
    constexpr int kRows = 32767;
    ASSERT_TRUE(chart.setRowCount(kRows));
    std::array<char, 32> text;
    for (int row = 1; row <= kRows; ++row) {
        chart.setCurrentRow(static_cast<std::int16_t>(row));
        auto end = std::to_chars(text.data(), text.data() + text.size(), row * 100.0 / kRows).ptr;
        ASSERT_TRUE(chart.setData(std::string_view(text.data(), std::size_t(end - text.data()))));
        end = std::to_chars(text.data(), text.data() + text.size(), row).ptr;
        chart.setRowLabel(std::string_view(text.data(), std::size_t(end - text.data())));
    }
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

}  // namespace
