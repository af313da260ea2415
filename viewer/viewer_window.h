// The telemetry viewer: shows one decoded frame at a time, lets the user walk
// the frames with the scroll bar, explains status codes and plots the history
// of one chosen channel.
//
// The viewer logic (viewer_logic.h) talks to the window only through the
// operations below, so that it runs against a recording fake in tests; the
// Qt window (form1.h) implements them and adds no behaviour of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// Everything the viewer logic may ask of the main window. Channel numbers are
// 0..16 and index the control arrays Option1, Text1 and Label2.
class ViewerWindow {
public:
    virtual ~ViewerWindow() = default;

    // Value box Text1(channel).
    virtual void setValueText(int channel, std::string_view text) = 0;
    virtual void setValueBackColor(int channel, std::uint32_t bgr) = 0;    // &H00BBGGRR
    virtual void setValueToolTip(int channel, std::string_view text) = 0;  // empty: none
    // A doubtful value was heard weakly: its box stands out from the others
    // until it shows a value heard clearly again.
    virtual void setValueDoubtful(int channel, bool doubtful) = 0;

    virtual void setPositionText(std::string_view text) = 0;     // Text2
    virtual void setPositionToolTip(std::string_view text) = 0;  // empty: none

    // Option button Option1(channel), unit label Label2(channel), chart frame Frame1.
    virtual void setOptionCaption(int channel, std::string_view caption) = 0;
    virtual std::string optionCaption(int channel) const = 0;
    virtual void setUnitCaption(int channel, std::string_view caption) = 0;
    virtual std::string unitCaption(int channel) const = 0;
    virtual void setChartFrameCaption(std::string_view caption) = 0;

    // Selecting runs SelectChannel(channel) before it returns, also when the
    // button is selected already, as a click of the button would.
    virtual void selectOption(int channel) = 0;
    virtual void clearOption(int channel) = 0;

    // HScroll1. Its minimum stays 1. A new maximum that leaves the value
    // outside the positions offered moves the value and runs the scroll
    // bar's change handler before setScrollMaximum returns.
    virtual std::int16_t scrollValue() const = 0;
    virtual std::int16_t scrollMaximum() const = 0;
    virtual void setScrollMaximum(std::int16_t maximum) = 0;

    // The chart MSChart1: one series in a grid of rows, rows and columns
    // counted from 1. An operation the chart refuses returns false. Rows
    // that a new count keeps keep what they hold.
    virtual bool setChartRowCount(std::int16_t rows) = 0;
    virtual std::int16_t chartRowCount() const = 0;
    virtual bool setChartRow(std::int16_t row) = 0;
    virtual bool setChartColumn(std::int16_t column) = 0;
    virtual bool setChartData(std::string_view valueText) = 0;
    // The current row's value was heard weakly: its point is drawn apart.
    // A row keeps its doubt until it is written again; a row that a larger
    // count adds is not doubtful.
    virtual bool setChartDataDoubtful(bool doubtful) = 0;
    virtual bool setChartRowLabel(std::string_view label) = 0;
};

}  // namespace vantrel
