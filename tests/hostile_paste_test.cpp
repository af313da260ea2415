// Pastes that would break a careless window, on the real window: it must
// survive each, keep the frames, the scroll bar and the position text in
// agreement, and still decode a normal paste afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <memory>

#include "beacon_decoder.h"
#include "chart_grid.h"
#include "form1.h"
#include "frame_scroll_bar.h"
#include "history_chart.h"
#include "hostile_inputs.h"

namespace {

using vantrel::hostile::HostileText;

class HostilePasteTest : public ::testing::TestWithParam<HostileText (*)()> {
protected:
    void SetUp() override {
        m_form = std::make_unique<Form1>();
        m_form->show();
        m_text8 = m_form->findChild<QPlainTextEdit*>("Text8");
        m_text2 = m_form->findChild<QLineEdit*>("Text2");
        m_hscroll1 = m_form->findChild<FrameScrollBar*>("HScroll1");
        m_chart = m_form->findChild<HistoryChart*>("MSChart1");
        ASSERT_TRUE(m_text8 && m_text2 && m_hscroll1 && m_chart);
    }

    // The way a user pastes: through the clipboard, replacing what the box holds.
    void Paste(const QByteArray& bytes) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(bytes));
        m_text8->selectAll();
        m_text8->paste();
        QApplication::processEvents();
    }

    // Frames, scroll bar, position text and chart tell the same story.
    void ExpectConsistent() const {
        const auto& frames = m_form->session().frames;
        const int count = frames.FrameCount();
        EXPECT_GE(count, 0);
        EXPECT_LE(count, vantrel::FrameStore::kSlotCount);
        EXPECT_EQ(m_hscroll1->maximumPosition(), count);
        EXPECT_EQ(m_text2->text(), QStringLiteral("#%1 / %2").arg(m_hscroll1->value()).arg(count));
        if (count > 0) {
            EXPECT_GE(m_hscroll1->value(), 1);
            EXPECT_LE(m_hscroll1->value(), count);
            EXPECT_EQ(m_chart->series()->RowCount(), count);
        }
    }

    std::unique_ptr<Form1> m_form;
    QPlainTextEdit* m_text8 = nullptr;
    QLineEdit* m_text2 = nullptr;
    FrameScrollBar* m_hscroll1 = nullptr;
    HistoryChart* m_chart = nullptr;
};

TEST_P(HostilePasteTest, WindowSurvivesAndStaysConsistent) {
    const HostileText hostile = GetParam()();
    Paste(hostile.bytes);
    if (hostile.beaconLines >= 0) {
        EXPECT_EQ(m_form->session().frames.FrameCount(), hostile.beaconLines) << hostile.name;
    }
    ExpectConsistent();

    // Walking to the last frame shows that frame, wherever it is.
    const int count = m_form->session().frames.FrameCount();
    if (count > 0) {
        m_hscroll1->setValue(count);
        QApplication::processEvents();
        EXPECT_EQ(m_text2->text(), QStringLiteral("#%1 / %1").arg(count));
        ExpectConsistent();
    }

    // A keystroke at the end, then the same text cleared: still all in step.
    m_text8->moveCursor(QTextCursor::End);
    m_text8->insertPlainText("x");
    ExpectConsistent();
    m_text8->clear();
    EXPECT_EQ(m_form->session().frames.FrameCount(), 0);
    ExpectConsistent();

    // And the window still does its job.
    const QByteArray beacons =
        QByteArray::fromStdString(vantrel::hostile::BeaconWithVoltage(0x0250) + "\r\n" +
                                  vantrel::hostile::BeaconWithVoltage(0x0251) + "\r\n" +
                                  vantrel::hostile::BeaconWithVoltage(0x0252) + "\r\n");
    Paste(beacons);
    EXPECT_EQ(m_form->session().frames.FrameCount(), 3);
    ExpectConsistent();
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, HostilePasteTest,
    ::testing::Values(&vantrel::hostile::RandomNoise, &vantrel::hostile::ManyLines,
                      &vantrel::hostile::OneHugeLine, &vantrel::hostile::OneHugeWord,
                      &vantrel::hostile::NulAndInvalidUtf8, &vantrel::hostile::BeyondTheStore),
    [](const auto& info) { return std::string(info.param().name); });

// Beyond the store's capacity, slot k still holds the k-th beacon line, and
// the frame shown under a position is that frame, up to the last slot.
TEST_F(HostilePasteTest, KeepsTheFirstBeaconsBeyondTheStoreInOrder) {
    Paste(vantrel::hostile::BeyondTheStore().bytes);
    const auto& frames = m_form->session().frames;
    ASSERT_EQ(frames.FrameCount(), vantrel::FrameStore::kSlotCount);
    for (const int slot : {1, 2, 16384, 32766, 32767}) {
        const auto expected =
            vantrel::DecodeBeaconLine(vantrel::hostile::BeaconWithVoltage(unsigned(slot - 1)));
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(frames.Frame(slot)->values, expected->frame.values) << "slot " << slot;
    }
    auto* battery1 = m_form->findChild<QLineEdit*>("Text1(5)");
    ASSERT_NE(battery1, nullptr);
    m_hscroll1->setValue(1);
    const QString first = battery1->text();
    m_hscroll1->setValue(32767);
    // 32766 * 0.01386 V, written in the "0.00" form.
    EXPECT_NE(battery1->text(), first);
    EXPECT_EQ(battery1->text(),
              QLocale::system().toString(double(std::int16_t(32766)) * 0.01386, 'f', 2));
}

}  // namespace
