// Beacon lines for the viewer tests, built from the worked example so that
// each test changes only the fields it is about.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

// The viewer's test targets do not link the shared fixture target yet.
#include "worked_example.h"

namespace vantrel::testing {

// The worked example with fields replaced: {1-based position, new text}.
inline std::string Beacon(std::initializer_list<std::pair<int, const char*>> fields = {}) {
    std::string line(kWorkedExample);
    for (const auto& [position, text] : fields) {
        line.replace(static_cast<std::size_t>(position - 1), std::char_traits<char>::length(text),
                     text);
    }
    return line;
}

// Field positions by channel.
constexpr int FieldOf(int channel) {
    return ChannelTable[static_cast<std::size_t>(channel)].start;
}
inline constexpr int kModeField = FieldOf(kModeChannel);
inline constexpr int kModeErrorField = FieldOf(1);
inline constexpr int kCmdRxField = FieldOf(3);
inline constexpr int kBattery1VoltField = FieldOf(5);
inline constexpr int kObcStatusField = FieldOf(10);
inline constexpr int kEpsSwitchField = FieldOf(12);
inline constexpr int kSelData1Field = FieldOf(15);
inline constexpr int kSelData2Field = FieldOf(16);

}  // namespace vantrel::testing
