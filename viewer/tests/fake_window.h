// A ViewerWindow that keeps what the logic writes, logs every call in order
// and raises the nested events a real window raises.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "channel_table.h"
#include "viewer_logic.h"
#include "viewer_window.h"

namespace vantrel::testing {

// FakeWindow stands in for the real window. Each setter and the scroll and option calls add an
// entry to log before they store anything, so a test can check both the final state and the order
// of calls. selectOption and a clamping setScrollMaximum call back into logic synchronously. logic
// must therefore be set before either can happen.
class FakeWindow : public ViewerWindow {
public:
    // One chart row, written through currentRow by setChartData, setChartDataDoubtful and
    // setChartRowLabel.
    struct ChartRow {
        std::string data;
        std::string label;
        bool doubtful = false;
    };

    // Not owned by the fake. It is dereferenced without a null check.
    ViewerLogic* logic = nullptr;  // receives the nested events
    // One entry per call, in call order. The first word is a prefix such as "value", "back",
    // "rows" or "select" that logOf can filter on. setPositionToolTip logs "text2 tooltip", so the
    // prefix "tooltip" does not catch it.
    std::vector<std::string> log;

    // Indexed by channel, 0 to kChannelCount-1. at() throws std::out_of_range for any other
    // channel, so a bad index in the logic fails the test loudly.
    std::array<std::string, kChannelCount> values{};
    std::array<std::uint32_t, kChannelCount> backColors{};
    std::array<std::string, kChannelCount> toolTips{};
    std::array<bool, kChannelCount> doubtful{};
    std::array<std::string, kChannelCount> options{};
    std::array<std::string, kChannelCount> units{};
    std::array<bool, kChannelCount> selected{};
    std::string position;
    std::string positionToolTip;
    std::string frameCaption;
    // value and maximum stand in for the scroll bar. Their start values, 1 and 32767, match the
    // real window's start settings.
    std::int16_t value = 1;
    std::int16_t maximum = 32767;

    // The chart: the largest row count it takes, and what it holds.
    std::int16_t rowLimit = 32767;
    // Row r of the chart lives at rows[r-1], because chart rows are 1-based.
    std::vector<ChartRow> rows;
    // Stays 0 until setChartRow succeeds. A data, doubt or label write before then turns 0 - 1
    // into a huge size_t, and at() throws.
    int currentRow = 0;

    void setValueText(int channel, std::string_view text) override {
        log.push_back("value " + std::to_string(channel) + " " + std::string(text));
        values.at(std::size_t(channel)) = text;
    }
    // Logs only the channel, not the colour. Tests read backColors for the colour.
    void setValueBackColor(int channel, std::uint32_t bgr) override {
        log.push_back("back " + std::to_string(channel));
        backColors.at(std::size_t(channel)) = bgr;
    }
    void setValueToolTip(int channel, std::string_view text) override {
        log.push_back("tooltip " + std::to_string(channel) + " " + std::string(text));
        toolTips.at(std::size_t(channel)) = text;
    }
    void setValueDoubtful(int channel, bool isDoubtful) override {
        log.push_back("doubt " + std::to_string(channel) + (isDoubtful ? " on" : " off"));
        doubtful.at(std::size_t(channel)) = isDoubtful;
    }
    void setPositionText(std::string_view text) override {
        log.push_back("position " + std::string(text));
        position = text;
    }
    void setPositionToolTip(std::string_view text) override {
        log.push_back("text2 tooltip " + std::string(text));
        positionToolTip = text;
    }
    void setOptionCaption(int channel, std::string_view caption) override {
        log.push_back("option " + std::to_string(channel));
        options.at(std::size_t(channel)) = caption;
    }
    std::string optionCaption(int channel) const override {
        return options.at(std::size_t(channel));
    }
    void setUnitCaption(int channel, std::string_view caption) override {
        log.push_back("unit " + std::to_string(channel));
        units.at(std::size_t(channel)) = caption;
    }
    std::string unitCaption(int channel) const override { return units.at(std::size_t(channel)); }
    void setChartFrameCaption(std::string_view caption) override {
        log.push_back("title " + std::string(caption));
        frameCaption = caption;
    }
    // Clears every other option so that at most one is selected. It logs "select" before raising
    // the nested SelectChannel, so entries written by the logic follow that entry.
    void selectOption(int channel) override {
        log.push_back("select " + std::to_string(channel));
        std::fill(selected.begin(), selected.end(), false);
        selected.at(std::size_t(channel)) = true;
        logic->SelectChannel(static_cast<std::int16_t>(channel));
    }
    // Raises no event and writes no log entry, unlike selectOption.
    void clearOption(int channel) override { selected.at(std::size_t(channel)) = false; }
    std::int16_t scrollValue() const override { return value; }
    std::int16_t scrollMaximum() const override { return maximum; }
    // Mimics a scroll bar whose value is forced into the new range. With value 5 and a new maximum
    // of 3, the value is clamped to 3, "change event" is logged and HScroll1Changed runs. A new
    // maximum of 0 gives the range 0..1, so a value of 1 stays put and no event is raised.
    void setScrollMaximum(std::int16_t newMaximum) override {
        log.push_back("maximum " + std::to_string(newMaximum));
        maximum = newMaximum;
        // The bounds are swapped when the maximum drops below 1, because std::clamp needs low <=
        // high.
        const std::int16_t low = newMaximum >= 1 ? std::int16_t{1} : newMaximum;
        const std::int16_t high = newMaximum >= 1 ? newMaximum : std::int16_t{1};
        const std::int16_t moved = std::clamp(value, low, high);
        if (moved != value) {
            value = moved;
            log.push_back("change event");
            logic->HScroll1Changed();
        }
    }
    // Logged even when rejected. A count above rowLimit is cut silently and still returns true.
    // With rowLimit 2 and count 5 there are 2 rows, which chartRowCount then reports.
    bool setChartRowCount(std::int16_t count) override {
        log.push_back("rows " + std::to_string(count));
        if (count < 0) {
            return false;
        }
        rows.resize(std::size_t(std::min(count, rowLimit)));
        return true;
    }
    std::int16_t chartRowCount() const override { return static_cast<std::int16_t>(rows.size()); }
    // Accepts only 1..chartRowCount(). On rejection currentRow keeps its old value.
    bool setChartRow(std::int16_t row) override {
        if (row < 1 || row > chartRowCount()) {
            return false;
        }
        currentRow = row;
        return true;
    }
    // The chart has a single column, number 1.
    bool setChartColumn(std::int16_t column) override { return column == 1; }
    // The chart writes add no log entries. Tests read rows instead.
    bool setChartData(std::string_view text) override {
        rows.at(std::size_t(currentRow - 1)).data = text;
        return true;
    }
    bool setChartDataDoubtful(bool isDoubtful) override {
        rows.at(std::size_t(currentRow - 1)).doubtful = isDoubtful;
        return true;
    }
    bool setChartRowLabel(std::string_view label) override {
        rows.at(std::size_t(currentRow - 1)).label = label;
        return true;
    }

    // The log entries that start with one of the prefixes, in order.
    std::vector<std::string> logOf(std::initializer_list<std::string_view> prefixes) const {
        std::vector<std::string> kept;
        for (const std::string& entry : log) {
            for (std::string_view prefix : prefixes) {
                if (entry.starts_with(prefix)) {
                    kept.push_back(entry);
                    break;
                }
            }
        }
        return kept;
    }
};

}  // namespace vantrel::testing
