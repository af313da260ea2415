/*
 * Drives ViewerLogic against a FakeWindow that records each write as a log string, so the tests
 * can check values, positions, chart rows, tooltips and doubt marks, and the order of those
 * writes. The Viewer fixture wires the window back to the logic, writes the captions as at
 * start-up and clears the log, so each test sees only its own writes. Paste feeds beacon lines
 * through Text8Changed as one decoding pass, and MoveTo sets the scroll value before calling the
 * change handler, as a user's scroll would.
 */
#include "viewer_logic.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "beacon_fixture.h"
#include "fake_window.h"
#include "status_explanations.h"

namespace vantrel {
namespace {

using testing::Beacon;
using testing::FakeWindow;
using Log = std::vector<std::string>;

// The logic with a fake window, its captions already written as at start-up.
struct Viewer {
    // The decimal separator is handed to the logic; the ShowFrame and PlotChannel tests below
    // expect it in both the boxes and the chart data.
    explicit Viewer(std::string decimalSeparator = ".")
        : logic(window, session, std::move(decimalSeparator)) {
        // The fake window needs a pointer back to the logic, which only exists once the
        // initializer list has run.
        window.logic = &logic;
        logic.LabelChannels();
        // Clearing after LabelChannels leaves the caption writes out of every test's log.
        window.log.clear();
    }

    // Every line, the last one included, ends in "\r\n", so an empty list pastes an empty string.
    void Paste(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) {
            text += line;
            text += "\r\n";
        }
        logic.Text8Changed(text);
    }

    // The value is set first because the change handler reads the position from the window.
    void MoveTo(std::int16_t position) {
        window.value = position;
        logic.HScroll1Changed();
    }

    // Declared before logic, window and session are constructed first, so the references the logic
    // keeps point at live objects.
    FakeWindow window;
    SessionState session;
    ViewerLogic logic;
};

// Collects the data text of each chart row, in row order.
std::vector<std::string> ChartData(const FakeWindow& window) {
    std::vector<std::string> data;
    for (const auto& row : window.rows) {
        data.push_back(row.data);
    }
    return data;
}

// Collects each chart row's label, in row order.
std::vector<std::string> ChartLabels(const FakeWindow& window) {
    std::vector<std::string> labels;
    for (const auto& row : window.rows) {
        labels.push_back(row.label);
    }
    return labels;
}

// Seventeen option captions and eight unit captions make the 25 writes; each unit follows its own
// option, and a channel without a unit, such as 12, gets no unit write and keeps an empty string.
TEST(LabelChannels, WritesTwentyFiveCaptionsAndUnitsInChannelOrder) {
    FakeWindow window;
    SessionState session;
    ViewerLogic logic(window, session, ".");
    logic.LabelChannels();
    const Log expected = {"option 0",  "option 1",  "option 2", "unit 2",    "option 3",
                          "option 4",  "option 5",  "unit 5",   "option 6",  "unit 6",
                          "option 7",  "unit 7",    "option 8", "unit 8",    "option 9",
                          "option 10", "option 11", "unit 11",  "option 12", "option 13",
                          "unit 13",   "option 14", "unit 14",  "option 15", "option 16"};
    EXPECT_EQ(window.log, expected);
    EXPECT_EQ(window.options[5], "Battery 1 Volt ");
    EXPECT_EQ(window.options[12], "EPS Switch Status");
    EXPECT_EQ(window.units[11], "mA");
    EXPECT_EQ(window.units[2], "C");
    EXPECT_EQ(window.units[12], "");
}

TEST(ShowDecodeResult, PastingThreeBeaconsChoosesChannelFiveAndPlotsItTwice) {
    Viewer viewer;
    // A channel chosen beforehand, to show that a paste clears it and chooses channel 5.
    viewer.window.selected[2] = true;  // the user had chosen another channel
    viewer.Paste({Beacon(), "noise line", Beacon({{testing::kBattery1VoltField, "0100"}}),
                  Beacon({{testing::kBattery1VoltField, "0200"}})});

    // The noise line is not counted: three beacons give a maximum of 3, and the scroll value goes
    // back to 1.
    EXPECT_EQ(viewer.window.maximum, 3);
    EXPECT_EQ(viewer.window.value, 1);
    EXPECT_EQ(viewer.window.position, "#1 / 3");
    // The title and row count are logged twice, so the channel is plotted twice in one paste; the
    // box shows 8.21 rounded to two decimals.
    EXPECT_EQ(viewer.window.logOf({"maximum", "position", "select", "title", "rows", "value 5"}),
              (Log{"maximum 3", "position #1 / 3", "select 5", "position #1 / 3",
                   "title Battery 1 Volt [V]", "rows 3", "value 5 8.21", "title Battery 1 Volt [V]",
                   "rows 3"}));
    for (int channel = 0; channel < kChannelCount; ++channel) {
        EXPECT_EQ(viewer.window.selected[std::size_t(channel)], channel == 5) << channel;
        EXPECT_EQ(viewer.window.backColors[std::size_t(channel)],
                  channel == 5 ? kChosenBackColor : kPlainBackColor)
            << channel;
    }
    // Chart data keeps full precision, 8.20512, where the value box shows 8.21.
    EXPECT_EQ(ChartData(viewer.window), (Log{"8.20512", "3.54816", "7.09632"}));
    EXPECT_EQ(ChartLabels(viewer.window), (Log{"1", "2", "3"}));
}

// A value of 7 above the new maximum of 3 makes the change event run right after the maximum is
// set; the position then reads "#3 / 3", and the third frame's mode shows as SAFE.
TEST(ShowDecodeResult, NewMaximumBelowTheValueRunsTheChangeEventFirst) {
    Viewer viewer;
    viewer.window.value = 7;
    viewer.Paste({Beacon(), Beacon(), Beacon({{testing::kModeField, "6"}})});

    EXPECT_EQ(viewer.window.logOf({"maximum", "change", "position", "select", "value 0"}),
              (Log{"maximum 3", "change event", "position #3 / 3", "value 0 SAFE",
                   "position #3 / 3", "select 5", "position #3 / 3", "value 0 SAFE"}));
}

TEST(ShowDecodeResult, FirstKeystrokeWithoutABeaconReadsPositionOneOfZero) {
    Viewer viewer;
    // A single keystroke without a beacon still runs a full display: the boxes read zeros, channel
    // 5 is chosen and titled, and no chart rows are made.
    viewer.logic.Text8Changed("x");

    EXPECT_EQ(viewer.window.maximum, 0);
    EXPECT_EQ(viewer.window.value, 1);
    EXPECT_EQ(viewer.window.position, "#1 / 0");
    EXPECT_TRUE(viewer.window.logOf({"change"}).empty());
    EXPECT_EQ(viewer.window.values[1], "0x0");  // slot 1 read as zeros
    EXPECT_EQ(viewer.window.values[2], "0.00");
    EXPECT_TRUE(viewer.window.selected[5]);
    EXPECT_EQ(viewer.window.frameCaption, "Battery 1 Volt [V]");
    EXPECT_TRUE(viewer.window.rows.empty());

    viewer.window.log.clear();
    // Position 0 writes no values, only the position text "#0 / 0".
    viewer.MoveTo(0);
    EXPECT_EQ(viewer.window.position, "#0 / 0");
    EXPECT_TRUE(viewer.window.logOf({"value"}).empty());
}

// With nothing pasted, the scroll handler counts frames (0) while the change handler counts the
// scroll bar's maximum (32767), and both show zeros in the boxes.
TEST(ScrollHandlers, ScrollCountsFramesAndChangeCountsTheMaximum) {
    Viewer viewer;
    viewer.window.value = 7;  // before anything was pasted
    viewer.logic.HScroll1Scrolled();
    EXPECT_EQ(viewer.window.position, "#7 / 0");
    viewer.logic.HScroll1Changed();
    EXPECT_EQ(viewer.window.position, "#7 / 32767");
    EXPECT_EQ(viewer.window.values[3], "0x0");
    EXPECT_EQ(viewer.window.values[5], "0.00");

    // After a paste the scroll handler shows the frame at the scroll value: frame 2 carries CmdRx
    // 7F.
    viewer.Paste({Beacon(), Beacon({{testing::kCmdRxField, "7F"}}), Beacon()});
    viewer.window.value = 2;
    viewer.logic.HScroll1Scrolled();
    EXPECT_EQ(viewer.window.position, "#2 / 3");
    EXPECT_EQ(viewer.window.values[3], "0x7F");
}

// Hex channels drop leading zeros (0x0, 0x1A) and decimal channels show two places; only the
// decimal channels take the separator.
TEST(ShowFrame, WritesEveryChannelInItsDisplayForm) {
    const Log expectedWithPoint = {"NORM", "0x0",   "25.02", "0x1A", "0x2B", "8.21",
                                   "4.97", "3.32",  "7.66",  "0x3C", "0x0",  "-523.70",
                                   "0xF3", "25.13", "22.98", "0x7E", "0x1"};
    const Log expectedWithComma = {"NORM", "0x0",   "25,02", "0x1A", "0x2B", "8,21",
                                   "4,97", "3,32",  "7,66",  "0x3C", "0x0",  "-523,70",
                                   "0xF3", "25,13", "22,98", "0x7E", "0x1"};
    for (const auto& [separator, expected] :
         {std::pair{".", expectedWithPoint}, std::pair{",", expectedWithComma}}) {
        Viewer viewer(separator);
        viewer.Paste({Beacon()});
        for (int channel = 0; channel < kChannelCount; ++channel) {
            EXPECT_EQ(viewer.window.values[std::size_t(channel)], expected[std::size_t(channel)])
                << "channel " << channel << " with " << separator;
        }
    }
}

// A 16-bit switch status with its top bit set is shown sign-extended to 32 bits: 8000 reads
// 0xFFFF8000 and FFFF reads 0xFFFFFFFF.
TEST(ShowFrame, NegativeSwitchStatusShowsThirtyTwoBitTwosComplement) {
    Viewer viewer;
    viewer.Paste({Beacon({{testing::kEpsSwitchField, "8000"}}),
                  Beacon({{testing::kEpsSwitchField, "FFFF"}})});
    EXPECT_EQ(viewer.window.values[12], "0xFFFF8000");
    viewer.MoveTo(2);
    EXPECT_EQ(viewer.window.values[12], "0xFFFFFFFF");
}

// Regression: a mode without a name used to leave the previous frame's name
// in the box, so mode 7 read "SAFE".
TEST(ShowFrame, ModeWithoutANameDoesNotKeepAnEarlierName) {
    // Mode 6 is named SAFE and mode A SURV; mode 7 has no name and must show as plain hex, 0x7,
    // not the name left from frame 1.
    Viewer viewer;
    viewer.Paste({Beacon({{testing::kModeField, "6"}}), Beacon({{testing::kModeField, "7"}}),
                  Beacon({{testing::kModeField, "A"}})});
    EXPECT_EQ(viewer.window.values[0], "SAFE");
    viewer.MoveTo(2);
    EXPECT_EQ(viewer.window.values[0], "0x7");
    viewer.MoveTo(3);
    EXPECT_EQ(viewer.window.values[0], "SURV");
}

// A title is the caption plus " [unit]" when the unit is not empty, and each SelectChannel replots
// both frames.
TEST(PlotChannel, TitlesEveryChannelFromItsCaptionAndUnit) {
    const char* titles[kChannelCount] = {
        "Satellite Mode",    "Mode Error Status",  "Battery Temp [C]", "Last Exec Cmd RX",
        "Last Exec Cmd TX",  "Battery 1 Volt [V]", "5V Bus Volt [V]",  "3V3 Bus Volt [V]",
        "Batt 2 Volt [V]",   "Last Exec Cmd OBC",  "OBC Cmd Status",   "Battery Curr [mA]",
        "EPS Switch Status", "TX Temp [C]",        "RX Temp [C]",      "Sel Data #1",
        "Sel Data #2"};
    Viewer viewer;
    viewer.Paste({Beacon(), Beacon()});
    for (std::int16_t channel = 0; channel < kChannelCount; ++channel) {
        viewer.logic.SelectChannel(channel);
        EXPECT_EQ(viewer.window.frameCaption, titles[channel]);
        EXPECT_EQ(viewer.window.rows.size(), 2u) << channel;
    }
}

TEST(PlotChannel, AnotherChannelReplacesValuesAndKeepsRowsAndLabels) {
    Viewer viewer(",");
    // FF38, read as a signed 16-bit value, makes the second current twice the first.
    viewer.Paste({Beacon(), Beacon({{44, "FF38"}})});  // battery current -200 * 5.237
    // Chart data also uses the comma, unrounded, so "-523,7" has one decimal where the box would
    // show two.
    EXPECT_EQ(ChartData(viewer.window), (Log{"8,20512", "8,20512"}));
    viewer.logic.SelectChannel(11);
    EXPECT_EQ(ChartData(viewer.window), (Log{"-523,7", "-1047,4"}));
    EXPECT_EQ(ChartLabels(viewer.window), (Log{"1", "2"}));
    EXPECT_EQ(viewer.window.frameCaption, "Battery Curr [mA]");
}

TEST(PlotChannel, FillsAsManyRowsAsTheChartReports) {
    Viewer viewer;
    // The chart reports room for only two rows, though the row count written is still the frame
    // count.
    viewer.window.rowLimit = 2;
    viewer.Paste({Beacon(), Beacon(), Beacon()});
    // "rows 3" appears twice, from the two plots made during the paste, yet only two labels get
    // filled.
    EXPECT_EQ(viewer.window.logOf({"rows"}), (Log{"rows 3", "rows 3"}));
    EXPECT_EQ(ChartLabels(viewer.window), (Log{"1", "2"}));
}

// SelectChannel writes no values and keeps the position; it replots the new channel, so the second
// row's data is "2" from code 02, and moves the highlight from 5 to 3.
TEST(SelectChannel, KeepsTheFrameOnDisplayAndMovesTheHighlight) {
    Viewer viewer;
    viewer.Paste({Beacon(), Beacon({{testing::kCmdRxField, "02"}}), Beacon(), Beacon(), Beacon()});
    viewer.MoveTo(2);
    viewer.window.log.clear();

    viewer.logic.SelectChannel(3);

    EXPECT_TRUE(viewer.window.logOf({"value"}).empty());
    EXPECT_EQ(viewer.window.values[3], "0x2");
    EXPECT_EQ(viewer.window.position, "#2 / 5");
    EXPECT_EQ(viewer.window.frameCaption, "Last Exec Cmd RX");
    EXPECT_EQ(viewer.window.rows.at(1).data, "2");
    EXPECT_FALSE(viewer.window.selected[5]);
    for (int channel = 0; channel < kChannelCount; ++channel) {
        EXPECT_EQ(viewer.window.backColors[std::size_t(channel)],
                  channel == 3 ? kChosenBackColor : kPlainBackColor)
            << channel;
    }
}

TEST(ExplainStatus, ExplainsTheCodeOfTheFrameOnDisplayOrClearsTheTip) {
    // An expected empty tip means the earlier tip must be cleared, not kept.
    struct Case {
        int channel;
        int field;
        const char* code;
        const char* tip;  // empty: the tooltip is cleared
    };
    const Case cases[] = {
        {1, testing::kModeErrorField, "00", "Normal"},
        {1, testing::kModeErrorField, "55",
         "Satellite mode becomes saving mode because satellite mode is not switched properly"},
        {1, testing::kModeErrorField, "C0", "Satellite mode is not switched properly"},
        {1, testing::kModeErrorField, "0F", ""},  // 3 and 12 together: no bit fields
        {10, testing::kObcStatusField, "55", "5.8GHz com module enable/disable check, disable"},
        {10, testing::kObcStatusField, "3A", "5.8GHz com module enable/disable check, enable"},
        {10, testing::kObcStatusField, "FC", "Too many parameter error"},
        {10, testing::kObcStatusField, "01", ""},
        {10, testing::kObcStatusField, "F7", ""},
        {15, testing::kSelData1Field, "10", "Still cutting"},
        {15, testing::kSelData1Field, "7E", "finished cutting"},
        {15, testing::kSelData1Field, "00", ""},
        {16, testing::kSelData2Field, "00", "SubPower OFF"},
        {16, testing::kSelData2Field, "01", "SubPower ON"},
        {16, testing::kSelData2Field, "02", ""},
    };
    for (const Case& row : cases) {
        // A fresh Viewer for each case, so no tip or frame carries over into the next case.
        Viewer viewer;
        viewer.window.toolTips[std::size_t(row.channel)] = "an earlier explanation";
        viewer.Paste({Beacon({{row.field, row.code}})});
        viewer.logic.ExplainStatus(static_cast<std::int16_t>(row.channel));
        EXPECT_EQ(viewer.window.toolTips[std::size_t(row.channel)], row.tip)
            << "channel " << row.channel << " code " << row.code;
    }
}

// Regression: the tooltip used to explain the newest frame while the box
// showed an older one.
TEST(ExplainStatus, FollowsTheScrollBarNotTheNewestFrame) {
    // Frame 1 has mode error 03 and frame 5 has 00; the tip must explain the frame at the scroll
    // position.
    Viewer viewer;
    viewer.Paste({Beacon({{testing::kModeErrorField, "03"}}), Beacon(), Beacon(), Beacon(),
                  Beacon({{testing::kModeErrorField, "00"}})});
    viewer.logic.ExplainStatus(1);
    EXPECT_EQ(viewer.window.toolTips[1], "Battery Voltage is not read properly");
    viewer.MoveTo(5);
    viewer.logic.ExplainStatus(1);
    EXPECT_EQ(viewer.window.toolTips[1], "Normal");
}

// Regression: a box could show 0x3 while its tooltip, worked out at an
// earlier click, explained the code of another frame.
TEST(StatusToolTips, FollowTheFrameOnDisplayWithoutAnotherClick) {
    // Once a box has been clicked, its tip is kept up to date on each scroll or paste, and boxes
    // never clicked get none.
    Viewer viewer;
    const std::vector<std::string> beacons = {
        Beacon({{testing::kModeErrorField, "03"}, {testing::kSelData2Field, "01"}}),
        Beacon({{testing::kModeErrorField, "00"}, {testing::kSelData2Field, "00"}}),
        Beacon({{testing::kModeErrorField, "0F"}, {testing::kSelData2Field, "01"}}),
    };
    viewer.Paste(beacons);
    viewer.logic.ExplainStatus(1);
    viewer.logic.ExplainStatus(16);
    ASSERT_EQ(viewer.window.toolTips[1], "Battery Voltage is not read properly");

    // Each step is an action followed by the value of box 1 and the tips of boxes 1 and 16
    // expected afterwards.
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* valueBox1;
        const char* tip1;
        const char* tip16;
    };
    const Step steps[] = {
        {"scroll to frame 2", [&] { viewer.MoveTo(2); }, "0x0", "Normal", "SubPower OFF"},
        // Code 15 has no explanation: the tip goes rather than lie.
        {"scroll to frame 3", [&] { viewer.MoveTo(3); }, "0xF", "", "SubPower ON"},
        // A box without a tip gets none until it is clicked again.
        {"scroll back to frame 1", [&] { viewer.MoveTo(1); }, "0x3", "", "SubPower ON"},
        {"click", [&] { viewer.logic.ExplainStatus(1); }, "0x3",
         "Battery Voltage is not read properly", "SubPower ON"},
        // A decoding pass changes the frame under the same position.
        {"edit the first beacon",
         [&] {
             // Repasting with the first beacon changed leaves the position at 1 while the frame
             // under it changes to code C0.
             std::vector<std::string> edited = beacons;
             edited[0] = Beacon({{testing::kModeErrorField, "C0"}});
             viewer.Paste(edited);
         },
         "0xC0", "Satellite mode is not switched properly", "SubPower ON"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(viewer.window.values[1], step.valueBox1) << step.what;
        EXPECT_EQ(viewer.window.toolTips[1], step.tip1) << step.what;
        EXPECT_EQ(viewer.window.toolTips[16], step.tip16) << step.what;
    }
    // Boxes that were never clicked are never given a tip.
    EXPECT_TRUE(viewer.window.logOf({"tooltip 10", "tooltip 15"}).empty());
}

// With nothing decoded at position 1, or with no beacon at position 0, there is no code to
// explain, so the tip is cleared.
TEST(ExplainStatus, ClearsTheTipWhenNoDecodedFrameIsOnDisplay) {
    Viewer viewer;
    viewer.window.toolTips[10] = "an earlier explanation";
    viewer.logic.ExplainStatus(10);  // nothing decoded yet, position 1
    EXPECT_EQ(viewer.window.toolTips[10], "");

    // Text without a beacon still makes a decoding pass; position 0 is then checked the same way.
    viewer.logic.Text8Changed("no beacon here");
    viewer.MoveTo(0);
    viewer.window.toolTips[10] = "an earlier explanation";
    viewer.logic.ExplainStatus(10);
    EXPECT_EQ(viewer.window.toolTips[10], "");
}

// A frame from the air shows when and how strongly it was heard on the
// position box; every other frame leaves the box as it always was.
TEST(ShowFrame, TheTimeAndSnrOfAFrameFromTheAirAreOnThePositionBox) {
    // A timed line is time, TAB, SNR, TAB, beacon; the time and SNR go into the position box's
    // (text2) tooltip only for the frame on display.
    Viewer viewer;
    const std::string beacon(testing::kWorkedExampleSpaced);
    viewer.Paste({Beacon(), Beacon()});
    EXPECT_TRUE(viewer.window.logOf({"text2"}).empty());

    viewer.Paste({Beacon(), "00:01:07.3\t-7.5\t" + beacon});
    // Position 1 is the untimed frame, so no text2 write happens at all.
    EXPECT_TRUE(viewer.window.logOf({"text2"}).empty());  // frame 1 on display has no time
    viewer.MoveTo(2);
    EXPECT_EQ(viewer.window.positionToolTip, "Heard 00:01:07.3 from the start\nSNR -7.5 dB");
    EXPECT_EQ(viewer.window.position, "#2 / 2");
    viewer.window.log.clear();
    // Leaving the timed frame writes one empty tooltip; moving to the same frame again writes
    // nothing more.
    viewer.MoveTo(1);
    EXPECT_EQ(viewer.window.logOf({"text2"}), (Log{"text2 tooltip "}));
    viewer.MoveTo(1);
    EXPECT_EQ(viewer.window.logOf({"text2"}).size(), 1u);  // cleared once, not again

    // A decoding pass that drops the timed line takes its time along.
    viewer.MoveTo(2);
    // The second paste has no timed line, so frame 2's tooltip is cleared even though the position
    // stays at 2.
    viewer.Paste({Beacon(), Beacon()});
    EXPECT_EQ(viewer.window.positionToolTip, "");
}

// Marked as the CW decoder marks them: '*' right behind a character heard
// weakly. The first makes channel 5 (Battery 1 Volt) doubtful, the second
// channel 1 (Mode Error Status, whose codes are explained).
constexpr const char* kWeakBattery1Volt =
    "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0*250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01";
// The two beacons differ only in where the '*' stands.
constexpr const char* kWeakModeError =
    "QX1ZNVVANTREL 5 0 0*0 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01";

// A doubtful channel is marked with "doubt N on" and the weakly-heard note in its tooltip; showing
// a frame where that channel is clear writes "doubt N off" and takes the note back out.
TEST(DoubtfulValues, AWeakValueStandsOutAndSaysSoUntilAClearOneShows) {
    Viewer viewer;
    viewer.Paste({Beacon(), kWeakBattery1Volt, kWeakModeError});
    // Frame 1 was heard clearly: nothing of doubt is written at all.
    EXPECT_TRUE(viewer.window.logOf({"doubt", "tooltip"}).empty());

    // The "?" fallback keeps the expected strings from being built out of an empty optional.
    const std::string note(kHeardWeaklyNote);
    const std::string normal(StatusExplanation(1, 0).value_or("?"));
    struct Step {
        const char* what;
        std::function<void()> act;
        Log writes;
    };
    // Channel 5 has no explanation, so its tip goes to empty when the doubt ends; channel 1, once
    // clicked, keeps its explanation with the note on a new line below it.
    const Step steps[] = {
        {"scroll to the weak battery voltage",
         [&] { viewer.MoveTo(2); },
         {"doubt 5 on", "tooltip 5 " + note}},
        {"scroll to the weak mode error",
         [&] { viewer.MoveTo(3); },
         {"doubt 1 on", "tooltip 1 " + note, "doubt 5 off", "tooltip 5 "}},
        {"click the mode error",
         [&] { viewer.logic.ExplainStatus(1); },
         {"tooltip 1 " + normal + "\n" + note}},
        {"scroll back to the clear frame",
         [&] { viewer.MoveTo(1); },
         {"doubt 1 off", "tooltip 1 " + normal}},
    };
    for (const Step& step : steps) {
        // The log is cleared before each step so only that step's writes are compared.
        viewer.window.log.clear();
        step.act();
        EXPECT_EQ(viewer.window.logOf({"doubt", "tooltip"}), step.writes) << step.what;
    }
    EXPECT_EQ(viewer.window.values[5], "8.21");  // the best reading is shown all the same
}

// Points of the plotted channel carry its doubt, and only its own.
TEST(PlotChannel, ChartRowsCarryTheDoubtOfThePlottedChannel) {
    // Only the plotted channel's doubt reaches the chart: channel 5 marks row 2, channel 1 marks
    // row 3, and a clear repaste unmarks all rows.
    Viewer viewer;
    viewer.Paste({Beacon(), kWeakBattery1Volt, kWeakModeError});
    auto doubtfulRows = [&] {
        std::vector<bool> doubtful;
        for (const auto& row : viewer.window.rows) {
            doubtful.push_back(row.doubtful);
        }
        return doubtful;
    };
    EXPECT_EQ(doubtfulRows(), (std::vector<bool>{false, true, false}));
    viewer.logic.SelectChannel(1);
    EXPECT_EQ(doubtfulRows(), (std::vector<bool>{false, false, true}));
    viewer.Paste({Beacon(), Beacon(), Beacon()});
    EXPECT_EQ(doubtfulRows(), (std::vector<bool>{false, false, false}));

    // A row dropped while doubtful comes back clear, and is told so again.
    viewer.Paste({kWeakBattery1Volt, kWeakBattery1Volt});
    viewer.Paste({Beacon()});
    viewer.Paste({kWeakBattery1Volt, kWeakBattery1Volt, Beacon()});
    EXPECT_EQ(doubtfulRows(), (std::vector<bool>{true, true, false}));
}

// For these channels ExplainStatus writes nothing, whether or not a frame has been decoded.
TEST(ExplainStatus, OtherBoxesChangeNothing) {
    Viewer viewer;
    for (std::int16_t channel : {0, 2, 3, 9, 11, 12, 14}) {
        viewer.logic.ExplainStatus(channel);
    }
    viewer.Paste({Beacon()});
    viewer.window.log.clear();
    for (std::int16_t channel : {0, 2, 3, 9, 11, 12, 14}) {
        viewer.logic.ExplainStatus(channel);
    }
    EXPECT_TRUE(viewer.window.log.empty());
}

}  // namespace
}  // namespace vantrel
