#include "form1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "beacon_decoder.h"
#include "beacon_fixture.h"
#include "display_format.h"
#include "history_chart.h"

namespace {

using vantrel::testing::Beacon;

const QColor kPaleYellow(255, 255, 192);
const QColor kWhite(255, 255, 255);

class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        form = std::make_unique<Form1>();
    }
    void TearDown() override {
        form.reset();
        QLocale::setDefault(QLocale::system());
    }

    template <typename T>
    T* control(const QString& name) const {
        T* found = form->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QLineEdit* valueBox(int channel) const {
        return control<QLineEdit>(QStringLiteral("Text1(%1)").arg(channel));
    }
    QRadioButton* option(int channel) const {
        return control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
    }
    QPlainTextEdit* text8() const { return control<QPlainTextEdit>("Text8"); }
    QScrollBar* scrollBar() const { return control<QScrollBar>("HScroll1"); }
    QString positionText() const { return control<QLineEdit>("Text2")->text(); }
    HistoryChart* chart() const { return control<HistoryChart>("MSChart1"); }
    QString chartTitle() const { return control<QGroupBox>("Frame1")->title(); }

    // Pasted the way a user pastes: through the clipboard, CR LF line ends.
    void paste(const std::vector<std::string>& lines) const {
        std::string text;
        for (const std::string& line : lines) {
            text += line + "\r\n";
        }
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        text8()->selectAll();
        text8()->paste();
    }

    std::unique_ptr<Form1> form;
};

TEST_F(Form1Test, ControlsStandAtTheirPlacesWithTheirStartSettings) {
    EXPECT_EQ(form->objectName(), "Form1");
    EXPECT_EQ(form->windowTitle(), "VantrelSat-1 CW Telemetry Decoder (QZ9XR)");
    EXPECT_EQ(form->clientArea()->size(), QSize(663, 558));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowIcon().pixmap(32).isNull());

    struct Place {
        const char* name;
        const char* parent;
        QRect geometry;  // pixels: twips / 15
    };
    const Place places[] = {
        {"Text8", nullptr, {8, 0, 649, 89}},
        {"Frame2", nullptr, {8, 96, 649, 129}},
        {"Frame1", nullptr, {8, 232, 649, 289}},
        {"MSChart1", "Frame1", {8, 16, 633, 265}},
        {"Command1", nullptr, {8, 528, 33, 17}},
        {"Text7", nullptr, {48, 528, 433, 17}},
        {"Text2", nullptr, {488, 528, 89, 19}},
        {"HScroll1", nullptr, {584, 528, 73, 25}},
        {"Picture2", nullptr, {712, 24, 57, 33}},
        {"Option1(0)", "Frame2", {8, 24, 121, 17}},
        {"Text1(0)", "Frame2", {136, 24, 41, 19}},
        {"Label2(0)", "Frame2", {184, 24, 25, 17}},
        {"Option1(11)", "Frame2", {224, 104, 121, 17}},
        {"Text1(13)", "Frame2", {568, 24, 41, 19}},
        {"Option1(12)", "Frame2", {440, 88, 121, 17}},  // below channel 16, not above 13
        {"Text1(12)", "Frame2", {568, 88, 41, 19}},
        {"Label2(12)", "Frame2", {616, 88, 25, 17}},
        {"Option1(16)", "Frame2", {440, 72, 121, 17}},
    };
    for (const Place& place : places) {
        const auto* widget = control<QWidget>(place.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), place.geometry) << place.name;
        const QWidget* expectedParent =
            place.parent ? control<QWidget>(place.parent) : form->clientArea();
        EXPECT_EQ(widget->parentWidget(), expectedParent) << place.name;
    }
    EXPECT_TRUE(control<QLabel>("Picture2")->isHidden());
    EXPECT_EQ(control<QGroupBox>("Frame2")->title(), "Telemetry");
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "S");
    EXPECT_EQ(chart()->toolTip(), "graphical value");
    EXPECT_EQ(scrollBar()->minimum(), 1);
    EXPECT_EQ(scrollBar()->maximum(), 32767);
    EXPECT_EQ(scrollBar()->value(), 1);

    // Start: captions written, every box, the position text and the chart title empty.
    EXPECT_EQ(option(5)->text(), "Battery 1 Volt ");
    EXPECT_EQ(control<QLabel>("Label2(11)")->text(), "mA");
    EXPECT_EQ(control<QLabel>("Label2(12)")->text(), "");
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        EXPECT_TRUE(valueBox(channel)->text().isEmpty());
        EXPECT_TRUE(valueBox(channel)->isReadOnly());
        EXPECT_FALSE(option(channel)->isChecked());
        const QColor expectedText =
            channel == 8 ? QColor(192, 192, 192) : form->palette().color(QPalette::Text);
        EXPECT_EQ(valueBox(channel)->palette().color(QPalette::Text), expectedText) << channel;
    }
    EXPECT_TRUE(positionText().isEmpty());
    EXPECT_TRUE(chartTitle().isEmpty());
    EXPECT_TRUE(text8()->toPlainText().isEmpty());

    form->show();
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
}

TEST_F(Form1Test, MenusOpenNothingShowInfoAndExitEndsTheProgram) {
    auto* file = form->findChild<QMenu*>("MnuFile");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "File");
    auto* open = form->findChild<QAction*>("MenuFileOpen");
    auto* exit = form->findChild<QAction*>("MenuFileExit");
    auto* info = form->findChild<QAction*>("MnuInfo");
    ASSERT_TRUE(open && exit && info);
    EXPECT_EQ(file->actions(), (QList<QAction*>{open, exit}));
    EXPECT_TRUE(form->menuBar()->actions().contains(info));
    EXPECT_EQ(info->menu(), nullptr);

    const auto windowsBefore = QApplication::topLevelWidgets().size();
    open->trigger();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windowsBefore);

    QSignalSpy infoSpy(form.get(), &Form1::infoRequested);
    info->trigger();
    EXPECT_EQ(infoSpy.count(), 1);

    QTimer::singleShot(0, exit, &QAction::trigger);
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });  // only if Exit failed
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(Form1Test, PastingThreeBeaconsFillsTheView) {
    option(2)->click();  // chosen before the paste; the paste chooses channel 5 again
    paste({Beacon(), "some noise", Beacon({{vantrel::testing::kBattery1VoltField, "0100"}}),
           Beacon({{vantrel::testing::kBattery1VoltField, "0200"}})});

    EXPECT_EQ(scrollBar()->minimum(), 1);
    EXPECT_EQ(scrollBar()->maximum(), 3);
    EXPECT_EQ(positionText(), "#1 / 3");
    EXPECT_EQ(chartTitle(), "Battery 1 Volt [V]");
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        EXPECT_EQ(option(channel)->isChecked(), channel == 5) << channel;
        EXPECT_EQ(valueBox(channel)->palette().color(QPalette::Base),
                  channel == 5 ? kPaleYellow : kWhite)
            << channel;
    }
    const char* frameOne[] = {"NORM", "0x0",   "25.02", "0x1A", "0x2B", "8.21",
                              "4.97", "3.32",  "7.66",  "0x3C", "0x0",  "-523.70",
                              "0xF3", "25.13", "22.98", "0x7E", "0x1"};
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        EXPECT_EQ(valueBox(channel)->text(), frameOne[channel]) << channel;
    }
    ASSERT_EQ(chart()->rowCount(), 3);
    EXPECT_NEAR(chart()->value(1).value_or(0), 592 * 0.01386, 1e-12);
    EXPECT_NEAR(chart()->value(2).value_or(0), 256 * 0.01386, 1e-12);
    EXPECT_NEAR(chart()->value(3).value_or(0), 512 * 0.01386, 1e-12);
    EXPECT_EQ(chart()->rowLabel(3), "3");
}

TEST_F(Form1Test, ScrollCountsFramesAndChangeCountsTheMaximum) {
    QScrollBar* bar = scrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(7);
    EXPECT_EQ(positionText(), "#7 / 0");
    bar->setSliderDown(false);
    EXPECT_EQ(positionText(), "#7 / 32767");
    EXPECT_EQ(valueBox(5)->text(), "0.00");
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(positionText(), "#8 / 32767");
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // a click on the left arrow
    EXPECT_EQ(positionText(), "#7 / 32767");

    // A new maximum below the value moves it, which runs the change handler.
    paste({Beacon(), Beacon(), Beacon({{vantrel::testing::kModeField, "6"}})});
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(positionText(), "#3 / 3");
    EXPECT_EQ(valueBox(0)->text(), "SAFE");
}

TEST_F(Form1Test, FirstKeystrokeWithoutABeaconReadsOneOfZero) {
    QTest::keyClicks(text8(), "x");
    EXPECT_EQ(positionText(), "#1 / 0");
    EXPECT_EQ(scrollBar()->value(), 1);
    EXPECT_TRUE(option(5)->isChecked());
    EXPECT_EQ(chart()->rowCount(), 0);

    // The positions offered are now 0 and 1.
    QTest::keyClick(scrollBar(), Qt::Key_Left);
    EXPECT_EQ(positionText(), "#0 / 0");
    QTest::keyClick(scrollBar(), Qt::Key_Left);
    EXPECT_EQ(scrollBar()->value(), 0);
    QTest::keyClick(scrollBar(), Qt::Key_Right);
    EXPECT_EQ(positionText(), "#1 / 0");

    paste({Beacon(), Beacon(), Beacon()});
    EXPECT_EQ(scrollBar()->minimum(), 1);
    EXPECT_EQ(scrollBar()->maximum(), 3);
    EXPECT_EQ(positionText(), "#1 / 3");
}

TEST_F(Form1Test, ChoosingAChannelKeepsTheFrameOnDisplay) {
    paste({Beacon(), Beacon({{vantrel::testing::kCmdRxField, "02"}}), Beacon()});
    scrollBar()->setValue(2);
    EXPECT_EQ(positionText(), "#2 / 3");
    EXPECT_EQ(valueBox(3)->text(), "0x2");

    QTest::mouseClick(option(3), Qt::LeftButton);

    EXPECT_TRUE(option(3)->isChecked());
    EXPECT_FALSE(option(5)->isChecked());
    EXPECT_EQ(valueBox(3)->palette().color(QPalette::Base), kPaleYellow);
    EXPECT_EQ(valueBox(5)->palette().color(QPalette::Base), kWhite);
    EXPECT_EQ(valueBox(3)->text(), "0x2");
    EXPECT_EQ(valueBox(5)->text(), "8.21");
    EXPECT_EQ(positionText(), "#2 / 3");
    EXPECT_EQ(chartTitle(), "Last Exec Cmd RX");
    EXPECT_EQ(chart()->value(2), 2.0);
}

TEST_F(Form1Test, ClickOnAStatusBoxExplainsTheFrameOnDisplay) {
    paste({Beacon({{vantrel::testing::kModeErrorField, "03"}}),
           Beacon({{vantrel::testing::kModeErrorField, "0F"}})});
    QTest::mouseClick(valueBox(1), Qt::LeftButton);
    EXPECT_EQ(valueBox(1)->toolTip(), "Battery Voltage is not read properly");

    scrollBar()->setValue(2);
    EXPECT_EQ(valueBox(1)->toolTip(), "Battery Voltage is not read properly");  // only a click
    QTest::mouseClick(valueBox(1), Qt::LeftButton);
    EXPECT_EQ(valueBox(1)->toolTip(), "");

    QTest::mouseClick(valueBox(2), Qt::LeftButton);
    EXPECT_EQ(valueBox(2)->toolTip(), "");
}

TEST_F(Form1Test, TextDroppedFromAnotherProgramIsNotInserted) {
    QMimeData mime;
    mime.setText(QString::fromStdString(Beacon()));
    QWidget* target = text8()->viewport();
    const QPoint point(20, 20);
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(text8()->toPlainText().isEmpty());
    EXPECT_TRUE(positionText().isEmpty());
}

TEST(Form1Locale, DecimalCommaReachesBoxesAndChart) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        Form1 form;
        QGuiApplication::clipboard()->setText(QString::fromStdString(Beacon() + "\r\n"));
        form.findChild<QPlainTextEdit*>("Text8")->paste();
        EXPECT_EQ(form.findChild<QLineEdit*>("Text1(5)")->text(), "8,21");
        EXPECT_EQ(form.findChild<QLineEdit*>("Text1(11)")->text(), "-523,70");
        const auto* chart = form.findChild<HistoryChart*>("MSChart1");
        EXPECT_NEAR(chart->value(1).value_or(0), 592 * 0.01386, 1e-12);
    }
    QLocale::setDefault(QLocale::system());
}

#ifdef VANTREL_EXAMPLE_BEACONS
TEST_F(Form1Test, ExampleLogShowsEveryFrameAndPlotsEveryChannel) {
    QFile file(VANTREL_EXAMPLE_BEACONS);
    if (!file.open(QIODevice::ReadOnly)) {
        GTEST_SKIP() << "no example log at " << VANTREL_EXAMPLE_BEACONS;
    }
    const QByteArray bytes = file.readAll();
    vantrel::FrameStore expected;
    vantrel::DecodeBeaconText(std::string_view(bytes.constData(), std::size_t(bytes.size())),
                              expected);
    ASSERT_GT(expected.FrameCount(), 1);

    QGuiApplication::clipboard()->setText(QString::fromUtf8(bytes));
    text8()->paste();
    const int frames = expected.FrameCount();
    EXPECT_EQ(scrollBar()->maximum(), frames);
    for (int position = 1; position <= frames; ++position) {
        scrollBar()->setValue(position);
        EXPECT_EQ(positionText(), QStringLiteral("#%1 / %2").arg(position).arg(frames));
        EXPECT_EQ(valueBox(12)->text().toStdString(),
                  vantrel::HexText(*expected.Value(position, 12)).value());
    }
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        QTest::mouseClick(option(channel), Qt::LeftButton);
        const auto& info = vantrel::ChannelTable[std::size_t(channel)];
        EXPECT_EQ(chartTitle().toStdString(), vantrel::ChartTitle(info.caption, info.unit));
        ASSERT_EQ(chart()->rowCount(), frames);
        const double value = *expected.Value(frames, channel);
        EXPECT_NEAR(chart()->value(frames).value_or(-1e9), value, std::abs(value) * 1e-13);
    }
}
#endif

}  // namespace
