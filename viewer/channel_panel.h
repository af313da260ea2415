// The viewer's row of each channel: where its option button, value box and
// unit label stand in the Telemetry frame, the caption and unit they show,
// whether its box is dimmed, and the form its value takes in the box.
//
// Written out once per channel and checked at compile time: a channel that
// gets no row, or two channels in one cell, stop the build instead of
// quietly drawing a box over another at the frame's corner.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "channel_table.h"

namespace vantrel {

// A place in the three columns of the Telemetry frame.
struct PanelCell {
    int column;  // 0..2
    int rowTop;  // twips inside the frame
};

struct ViewerChannel {
    PanelCell cell;
    std::string_view caption;  // option button, verbatim
    std::string_view unit;     // unit label; empty: none
    DisplayForm display;       // how the value box writes the value
    bool dimmed;               // light grey text: a reading of doubtful use
};

namespace panel_detail {

// One row a channel, in channel order. Channel 12 sits below channel 16 in
// the third column; the third column's last cell stays empty. Only channel 8
// (a reading's high byte) is dimmed.
struct PanelRow {
    PanelCell cell;
    bool dimmed;
};

inline constexpr PanelRow kRows[] = {
    {{0, 360}, false},  {{0, 600}, false},  {{0, 840}, false},
    {{0, 1080}, false}, {{0, 1320}, false}, {{0, 1560}, false},  // 0..5
    {{1, 360}, false},  {{1, 600}, false},  {{1, 840}, true},
    {{1, 1080}, false}, {{1, 1320}, false}, {{1, 1560}, false},  // 6..11
    {{2, 1320}, false}, {{2, 360}, false},  {{2, 600}, false},
    {{2, 840}, false},  {{2, 1080}, false},  // 12..16
};
static_assert(std::size(kRows) == kChannelCount, "every channel needs its row in the panel");

constexpr bool CellsAreDistinct() {
    for (std::size_t a = 0; a < std::size(kRows); ++a) {
        if (kRows[a].cell.column < 0 || kRows[a].cell.column > 2) {
            return false;
        }
        for (std::size_t b = a + 1; b < std::size(kRows); ++b) {
            if (kRows[a].cell.column == kRows[b].cell.column &&
                kRows[a].cell.rowTop == kRows[b].cell.rowTop) {
                return false;
            }
        }
    }
    return true;
}
static_assert(CellsAreDistinct(), "each channel needs a cell of its own in the three columns");

constexpr std::array<ViewerChannel, kChannelCount> BuildPanel() {
    std::array<ViewerChannel, kChannelCount> panel{};
    for (std::size_t channel = 0; channel < panel.size(); ++channel) {
        const ChannelInfo& info = ChannelTable[channel];
        panel[channel] = {kRows[channel].cell, info.caption, info.unit, info.display,
                          kRows[channel].dimmed};
    }
    return panel;
}

}  // namespace panel_detail

inline constexpr std::array<ViewerChannel, kChannelCount> kViewerChannels =
    panel_detail::BuildPanel();

// The captions come from the decoder's table; a channel it left out would
// show a blank button.
static_assert(
    [] {
        for (const ViewerChannel& channel : kViewerChannels) {
            if (channel.caption.empty()) {
                return false;
            }
        }
        return true;
    }(),
    "every channel needs a caption");

}  // namespace vantrel
