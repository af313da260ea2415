// The real window: its layout, and one test per path from a widget to the
// logic and back. What the logic does with each event is tested against a
// fake window in viewer_logic_test.cpp.
#include "form1.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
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
#include <QTextDocument>
#include <QUrl>
#include <memory>
#include <string>
#include <vector>

#include "beacon_fixture.h"
#include "chart_grid.h"
#include "history_chart.h"

namespace {

using vantrel::testing::Beacon;

// The Base colour expected behind the chosen channel's box (pale yellow) and behind every other
// box (white). kButtonFace is the grey window face.
const QColor kPaleYellow(255, 255, 192);
const QColor kWhite(255, 255, 255);
const QColor kButtonFace(240, 240, 240);

// Each test builds a fresh Form1 under the en-US locale, so decimals read as "8.21".
class Form1Test : public ::testing::Test {
protected:
    void SetUp() override {
        // The locale is set before the form is built, so the form formats numbers with it.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        form = std::make_unique<Form1>();
    }
    void TearDown() override {
        // The form is destroyed before the system locale comes back, so it never formats numbers
        // under the restored locale.
        form.reset();
        QLocale::setDefault(QLocale::system());
    }

    // Finds a child by objectName. EXPECT rather than ASSERT records a miss and returns null.
    // Callers that dereference the result crash on a miss, while the ASSERT in the layout loop
    // stops the test cleanly.
    template <typename T>
    T* control(const QString& name) const {
        T* found = form->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Channel 5 gives "Text1(5)", the indexed name the window uses for its value boxes.
    QLineEdit* valueBox(int channel) const {
        return control<QLineEdit>(QStringLiteral("Text1(%1)").arg(channel));
    }
    QRadioButton* option(int channel) const {
        return control<QRadioButton>(QStringLiteral("Option1(%1)").arg(channel));
    }
    QPlainTextEdit* text8() const { return control<QPlainTextEdit>("Text8"); }
    QScrollBar* scrollBar() const { return control<QScrollBar>("HScroll1"); }
    QString positionText() const { return control<QLineEdit>("Text2")->text(); }
    const vantrel::ChartGrid& chart() const { return *control<HistoryChart>("MSChart1")->series(); }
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
    EXPECT_EQ(form->centralWidget()->size(), QSize(663, 558));
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(form->windowIcon().pixmap(32).isNull());

    struct Place {
        const char* name;
        const char* parent;
        QRect geometry;  // pixels: twips / 15
    };
    // Only a sample of the channel controls is checked. Geometry is relative to the parent, and a
    // null parent stands for the central widget.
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
            place.parent ? control<QWidget>(place.parent) : form->centralWidget();
        EXPECT_EQ(widget->parentWidget(), expectedParent) << place.name;
    }
    EXPECT_EQ(control<QGroupBox>("Frame2")->title(), "Telemetry");
    EXPECT_EQ(control<QPushButton>("Command1")->text(), "S");
    EXPECT_EQ(control<HistoryChart>("MSChart1")->toolTip(), "graphical value");
    // The scroll bar starts at its minimum of 1, with the largest int16 value as its maximum.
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
        // At start, channel 8's box is drawn in dimmed grey (192, 192, 192). Every other box uses
        // the form's own text colour.
        const QColor expectedText =
            channel == 8 ? QColor(192, 192, 192) : form->palette().color(QPalette::Text);
        EXPECT_EQ(valueBox(channel)->palette().color(QPalette::Text), expectedText) << channel;
    }
    EXPECT_TRUE(positionText().isEmpty());
    EXPECT_TRUE(chartTitle().isEmpty());
    EXPECT_TRUE(text8()->toPlainText().isEmpty());

    // Minimum size equal to maximum size after show fixes the window's size, along with the
    // missing minimise and maximise buttons.
    form->show();
    EXPECT_EQ(form->minimumSize(), form->maximumSize());
}

// The snapshot converter makes (240, 240, 240) transparent: under a dark
// theme the window must still be that grey, or its PNG keeps a background.
TEST(Form1Colours, ButtonFaceIsLightGreyWhateverTheTheme) {
    // The theme palette is saved and replaced by a dark one for Window, Button and Base. The inner
    // scope destroys the form before the palette is restored.
    const QPalette themePalette = QApplication::palette();
    QPalette dark = themePalette;
    for (const auto role : {QPalette::Window, QPalette::Button, QPalette::Base}) {
        dark.setColor(role, QColor(30, 30, 30));
    }
    QApplication::setPalette(dark);
    {
        Form1 form;
        form.show();
        // Waiting for exposure means grab() paints real content rather than an unshown widget.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QWidget* client = form.centralWidget();
        // Left of every control, between the input box and the channel panel.
        EXPECT_EQ(client->grab().toImage().pixelColor(3, 92), kButtonFace);
        // Both boxes must keep the grey in their palette and in a painted pixel just inside the
        // top-right corner.
        for (const char* name : {"Text7", "Text2"}) {
            auto* box = form.findChild<QLineEdit*>(name);
            EXPECT_EQ(box->palette().color(QPalette::Base), kButtonFace) << name;
            EXPECT_EQ(box->grab().toImage().pixelColor(box->width() - 2, 2), kButtonFace) << name;
        }
    }
    // Restored, so later tests see the theme palette.
    QApplication::setPalette(themePalette);
}

TEST_F(Form1Test, MenusAskToOpenListenShowTheReceiverInfoAndExit) {
    auto* file = form->findChild<QMenu*>("MnuFile");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->title(), "File");
    auto* open = form->findChild<QAction*>("MenuFileOpen");
    auto* listen = form->findChild<QAction*>("MenuFileListen");
    auto* receiver = form->findChild<QAction*>("MenuFileReceiver");
    auto* exit = form->findChild<QAction*>("MenuFileExit");
    auto* info = form->findChild<QAction*>("MnuInfo");
    ASSERT_TRUE(open && listen && receiver && exit && info);
    // The File menu holds exactly these four actions, in this order. The bar holds two entries,
    // and Info is a bare action there, not a submenu.
    EXPECT_EQ(file->actions(), (QList<QAction*>{open, listen, receiver, exit}));
    EXPECT_EQ(form->menuBar()->actions().size(), 2);
    EXPECT_TRUE(form->menuBar()->actions().contains(info));
    EXPECT_EQ(info->menu(), nullptr);

    QSignalSpy openSpy(form.get(), &Form1::openRequested);
    QSignalSpy listenSpy(form.get(), &Form1::listenToggled);
    QSignalSpy receiverSpy(form.get(), &Form1::receiverRequested);
    QSignalSpy infoSpy(form.get(), &Form1::infoRequested);
    QSignalSpy exitSpy(form.get(), &Form1::exitRequested);
    open->trigger();
    EXPECT_EQ(openSpy.count(), 1);
    // Listen is checkable, so the first trigger carries true and the second carries false, each
    // being the new checked state.
    listen->trigger();
    listen->trigger();
    ASSERT_EQ(listenSpy.count(), 2);
    EXPECT_EQ(listenSpy.at(0).at(0).toBool(), true);
    EXPECT_EQ(listenSpy.at(1).at(0).toBool(), false);
    // Shown by the wiring, never asking for a change.
    form->setListening(true);
    EXPECT_TRUE(listen->isChecked());
    // The count is unchanged, which shows that setListening updates the check without emitting
    // listenToggled.
    EXPECT_EQ(listenSpy.count(), 2);
    receiver->trigger();
    EXPECT_EQ(receiverSpy.count(), 1);
    // Neither Info nor Exit has fired yet, so each action emits only its own signal.
    EXPECT_EQ(infoSpy.count() + exitSpy.count(), 0);
    info->trigger();
    EXPECT_EQ(infoSpy.count(), 1);
    exit->trigger();
    EXPECT_EQ(exitSpy.count(), 1);
}

// Files dropped anywhere on the window are asked to be opened; dropped text
// still changes nothing.
TEST_F(Form1Test, DroppedFilesAreAskedToBeOpenedAndDroppedTextIsNot) {
    QSignalSpy dropped(form.get(), &Form1::filesDropped);
    // Sends enter, then drop, to the form itself and returns whether the enter was accepted. The
    // drop is sent even after a refusal, to show that it then does nothing.
    const auto drop = [&](QMimeData* data) {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &enter);
        QDropEvent dropEvent(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(form.get(), &dropEvent);
        return enter.isAccepted();
    };
    QMimeData files;
    // Only local files are passed on. The https URL is left out, the order is kept and the space
    // in the path survives.
    files.setUrls({QUrl::fromLocalFile("/tmp/a pass.ogg"), QUrl("https://example.org/x.ogg"),
                   QUrl::fromLocalFile("/tmp/log.txt")});
    EXPECT_TRUE(drop(&files));
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).toStringList(), (QStringList{"/tmp/a pass.ogg", "/tmp/log.txt"}));

    QMimeData text;
    text.setText(QString::fromStdString(vantrel::testing::Beacon()));
    // Text is refused at enter. No second signal fires and the input box stays empty.
    EXPECT_FALSE(drop(&text));
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_TRUE(text8()->toPlainText().isEmpty());
}

// The change of the input box, through the nested choice of Option1(5), to
// the boxes, the highlight and the chart.
TEST_F(Form1Test, PastingThreeBeaconsFillsTheView) {
    option(2)->click();  // chosen before the paste; the paste chooses channel 5 again
    paste({Beacon(), "some noise", Beacon({{vantrel::testing::kBattery1VoltField, "0100"}}),
           Beacon({{vantrel::testing::kBattery1VoltField, "0200"}})});

    // The noise line yields no frame, so three beacons give a maximum of 3 and the view stays on
    // frame 1.
    EXPECT_EQ(scrollBar()->maximum(), 3);
    EXPECT_EQ(positionText(), "#1 / 3");
    EXPECT_EQ(chartTitle(), "Battery 1 Volt [V]");
    // Only channel 5 is checked and highlighted. Channel 2, clicked before the paste, has lost
    // both.
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        EXPECT_EQ(option(channel)->isChecked(), channel == 5) << channel;
        EXPECT_EQ(valueBox(channel)->palette().color(QPalette::Base),
                  channel == 5 ? kPaleYellow : kWhite)
            << channel;
    }
    EXPECT_EQ(valueBox(0)->text(), "NORM");
    EXPECT_EQ(valueBox(5)->text(), "8.21");
    EXPECT_EQ(valueBox(11)->text(), "-523.70");
    ASSERT_EQ(chart().RowCount(), 3);
    // The expected values are written as products, so the 1e-12 tolerance covers only
    // floating-point rounding. Row 2 is not checked here.
    EXPECT_NEAR(chart().Value(1).value_or(0), 592 * 0.01386, 1e-12);
    EXPECT_NEAR(chart().Value(3).value_or(0), 512 * 0.01386, 1e-12);
    // A row label is the frame's number as text.
    EXPECT_EQ(chart().RowLabel(3), "3");
}

// Dragging raises Scroll (total: the frame count), everything else Change
// (total: the maximum), also the change a new maximum forces.
TEST_F(Form1Test, ScrollCountsFramesAndChangeCountsTheMaximum) {
    QScrollBar* bar = scrollBar();
    bar->setSliderDown(true);
    bar->setSliderPosition(7);
    // Nothing has been pasted yet, so the frame count that Scroll shows is 0. Releasing the slider
    // raises Change, which shows the maximum 32767.
    EXPECT_EQ(positionText(), "#7 / 0");
    bar->setSliderDown(false);
    EXPECT_EQ(positionText(), "#7 / 32767");
    // The arrow key moves one step, from 7 to 8. The left-arrow action then steps back to 7.
    QTest::keyClick(bar, Qt::Key_Right);
    EXPECT_EQ(positionText(), "#8 / 32767");
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);  // a click on the left arrow
    EXPECT_EQ(positionText(), "#7 / 32767");

    // The new maximum of 3 forces the value down from 7. That forced change shows frame 3, whose
    // mode field reads as "SAFE".
    paste({Beacon(), Beacon(), Beacon({{vantrel::testing::kModeField, "6"}})});
    EXPECT_EQ(bar->value(), 3);
    EXPECT_EQ(positionText(), "#3 / 3");
    EXPECT_EQ(valueBox(0)->text(), "SAFE");
}

// With no beacon the maximum 0 lies below the minimum 1: the scroll bar
// offers both positions.
TEST_F(Form1Test, WithoutABeaconTheScrollBarOffersZeroAndOne) {
    // Typing with no beacon sets the maximum to 0 while the view still reads position 1.
    QTest::keyClicks(text8(), "x");
    EXPECT_EQ(positionText(), "#1 / 0");
    // The range is 0..1, so one step left reaches 0 and a second step stays there.
    QTest::keyClick(scrollBar(), Qt::Key_Left);
    EXPECT_EQ(positionText(), "#0 / 0");
    QTest::keyClick(scrollBar(), Qt::Key_Left);
    EXPECT_EQ(scrollBar()->value(), 0);
    QTest::keyClick(scrollBar(), Qt::Key_Right);
    EXPECT_EQ(positionText(), "#1 / 0");

    // Once frames exist, the minimum is back at 1.
    paste({Beacon(), Beacon(), Beacon()});
    EXPECT_EQ(scrollBar()->minimum(), 1);
    EXPECT_EQ(scrollBar()->maximum(), 3);
}

TEST_F(Form1Test, ClickingAnOptionChoosesItsChannel) {
    // Only the second beacon changes the field shown on channel 3, so chart row 2 must hold its
    // value.
    paste({Beacon(), Beacon({{vantrel::testing::kCmdRxField, "02"}}), Beacon()});
    QTest::mouseClick(option(3), Qt::LeftButton);

    EXPECT_TRUE(option(3)->isChecked());
    EXPECT_FALSE(option(5)->isChecked());
    EXPECT_EQ(valueBox(3)->palette().color(QPalette::Base), kPaleYellow);
    EXPECT_EQ(valueBox(5)->palette().color(QPalette::Base), kWhite);
    EXPECT_EQ(chartTitle(), "Last Exec Cmd RX");
    EXPECT_EQ(chart().Value(2), 2.0);
}

// A click explains the code on display; scrolling takes the tooltip along.
TEST_F(Form1Test, StatusTooltipExplainsTheCodeTheBoxShows) {
    // Clicking box 1 sets a tooltip that explains frame 1's code. Scrolling to frame 2 must
    // replace both the text and the tooltip.
    paste({Beacon({{vantrel::testing::kModeErrorField, "03"}}),
           Beacon({{vantrel::testing::kModeErrorField, "00"}})});
    QTest::mouseClick(valueBox(1), Qt::LeftButton);
    EXPECT_EQ(valueBox(1)->toolTip(), "Battery Voltage is not read properly");

    scrollBar()->setValue(2);
    EXPECT_EQ(valueBox(1)->text(), "0x0");
    EXPECT_EQ(valueBox(1)->toolTip(), "Normal");

    QTest::mouseClick(valueBox(2), Qt::LeftButton);
    // Box 2 shows no status code, so a click leaves its tooltip empty.
    EXPECT_EQ(valueBox(2)->toolTip(), "");
}

// The logic decides; the window draws a weak value in another colour and
// puts back the colour the box had, the dimmed grey included.
TEST_F(Form1Test, AWeakValueIsDrawnApartAndItsBoxSaysSo) {
    // The start text colour of every box, dimmed channel 8 included, to compare against after each
    // frame.
    const std::vector<QColor> before = [&] {
        std::vector<QColor> colours;
        for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
            colours.push_back(valueBox(channel)->palette().color(QPalette::Text));
        }
        return colours;
    }();
    // The second and third lines carry '*' marks in different fields, while frame 1 has none. The
    // view stays on frame 1, so nothing changes yet.
    paste({Beacon(),
           "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0*250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7*E 01",
           "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 0*3 3C 00 FF9C 00F3 3B 40 7E 01"});
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        EXPECT_EQ(valueBox(channel)->palette().color(QPalette::Text), before[std::size_t(channel)]);
        EXPECT_EQ(valueBox(channel)->toolTip(), "") << channel;
    }

    // On frame 2, box 5's colour must differ from both the normal and the dimmed colour. Box 15
    // shares it, box 6 keeps its old colour, and box 5's tooltip gives the note.
    scrollBar()->setValue(2);
    const QColor weak = valueBox(5)->palette().color(QPalette::Text);
    EXPECT_NE(weak, before[5]);
    EXPECT_NE(weak, before[8]);
    EXPECT_EQ(valueBox(15)->palette().color(QPalette::Text), weak);
    EXPECT_EQ(valueBox(5)->toolTip(), QString::fromUtf8(vantrel::kHeardWeaklyNote.data(),
                                                        vantrel::kHeardWeaklyNote.size()));
    EXPECT_EQ(valueBox(6)->palette().color(QPalette::Text), before[6]);
    // One entry per row of the chart, with the second row's entry equal to 1.
    ASSERT_EQ(chart().DoubtfulRows().size(), 3u);
    EXPECT_EQ(chart().DoubtfulRows()[1], 1);

    scrollBar()->setValue(3);  // the dimmed channel 8 heard weakly, channel 5 clearly
    EXPECT_EQ(valueBox(8)->palette().color(QPalette::Text), weak);
    EXPECT_EQ(valueBox(5)->palette().color(QPalette::Text), before[5]);
    EXPECT_EQ(valueBox(5)->toolTip(), "");

    // Back on frame 1, every colour and tooltip is restored, including channel 8's grey.
    scrollBar()->setValue(1);
    for (int channel = 0; channel < vantrel::kChannelCount; ++channel) {
        EXPECT_EQ(valueBox(channel)->palette().color(QPalette::Text), before[std::size_t(channel)])
            << channel;
        EXPECT_EQ(valueBox(channel)->toolTip(), "") << channel;
    }
}

// The time and SNR sit in the position box's tooltip; no control moves.
TEST_F(Form1Test, AFrameFromTheAirShowsItsTimeAndSnrOnThePositionBox) {
    auto* text2 = control<QLineEdit>("Text2");
    // Saved so the test can show that the longer tooltip does not move or resize the box.
    const QRect place = text2->geometry();
    // The second line starts with a tab-separated time, SNR and tone, followed by the beacon.
    // Frame 1 has none of these, so its tooltip is empty.
    paste({Beacon(), "2026-12-13T08:42:14.3Z\t-7.5\t712\t" +
                         std::string(vantrel::testing::kWorkedExampleSpaced)});
    EXPECT_EQ(text2->toolTip(), "");
    scrollBar()->setValue(2);
    EXPECT_EQ(positionText(), "#2 / 2");
    EXPECT_EQ(text2->toolTip(), "Heard 2026-12-13 08:42:14.3 UTC\nSNR -7.5 dB\nTone 712 Hz");
    EXPECT_EQ(text2->geometry(), place);
    scrollBar()->setValue(1);
    EXPECT_EQ(text2->toolTip(), "");
}

TEST_F(Form1Test, TextDroppedFromAnotherProgramIsNotInserted) {
    QMimeData mime;
    mime.setText(QString::fromStdString(Beacon()));
    QWidget* target = text8()->viewport();
    const QPoint point(20, 20);
    // The enter goes to the viewport, the widget that takes drops for a plain-text edit, and is
    // refused there. The drop that follows inserts nothing and reaches no logic, so the position
    // box stays empty.
    QDragEnterEvent enter(point, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QDropEvent drop(QPointF(point), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    EXPECT_TRUE(text8()->toPlainText().isEmpty());
    EXPECT_TRUE(positionText().isEmpty());
}

// The box reads as its own plain-text view: a non-breaking space is a space
// and a Shift+Return line break ends a line.
TEST_F(Form1Test, NoBreakSpaceAndShiftReturnReadAsSpaceAndLineEnd) {
    // Shown and focused, so that the simulated key clicks reach the editor.
    text8()->show();
    text8()->setFocus();
    std::string first = Beacon();
    // The non-breaking space goes right after the 13-character first word, ahead of the space
    // already there, and the line must still read as a beacon.
    first.insert(13, "\u00A0");  // "QX1ZNVVANTREL 5..."
    text8()->insertPlainText(QString::fromStdString(first));
    // Shift+Return inserts U+2028 inside one block instead of starting a new paragraph.
    QTest::keyClick(text8(), Qt::Key_Return, Qt::ShiftModifier);
    // The document keeps both characters; only its plain-text view turns them.
    const QString raw = text8()->document()->toRawText();
    ASSERT_TRUE(raw.contains(QChar(0x00A0)) && raw.contains(QChar(0x2028)));
    QTest::keyClicks(text8(),
                     QString::fromStdString(Beacon({{vantrel::testing::kModeField, "6"}})));

    // Both lines read as frames, so the two-line break split them.
    EXPECT_EQ(positionText(), "#1 / 2");
    scrollBar()->setValue(2);
    EXPECT_EQ(valueBox(0)->text(), "SAFE");
}

TEST(Form1Locale, DecimalCommaReachesBoxesAndChart) {
    // The locale is set before the form is built and restored after its scope ends. Boxes show a
    // decimal comma, while the chart keeps the same numeric value.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    {
        Form1 form;
        // The box is empty, so pasting needs no select-all first.
        QGuiApplication::clipboard()->setText(QString::fromStdString(Beacon() + "\r\n"));
        form.findChild<QPlainTextEdit*>("Text8")->paste();
        EXPECT_EQ(form.findChild<QLineEdit*>("Text1(5)")->text(), "8,21");
        EXPECT_EQ(form.findChild<QLineEdit*>("Text1(11)")->text(), "-523,70");
        const vantrel::ChartGrid& chart = *form.findChild<HistoryChart*>("MSChart1")->series();
        EXPECT_NEAR(chart.Value(1).value_or(0), 592 * 0.01386, 1e-12);
    }
    QLocale::setDefault(QLocale::system());
}

}  // namespace
