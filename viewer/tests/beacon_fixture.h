// Beacon lines for the viewer tests, built from the worked example so that
// each test changes only the fields it is about.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

namespace vantrel::testing {

// QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01
inline const std::string kWorkedExample =
    "QX1ZNVVANTREL500000EE1A2B025003500340033C00FF9C00F33B407E01";

// The worked example with fields replaced: {1-based position, new text}.
inline std::string Beacon(std::initializer_list<std::pair<int, const char*>> fields = {}) {
    std::string line = kWorkedExample;
    for (const auto& [position, text] : fields) {
        line.replace(static_cast<std::size_t>(position - 1), std::char_traits<char>::length(text),
                     text);
    }
    return line;
}

// Field positions by channel.
inline constexpr int kModeField = 14;
inline constexpr int kModeErrorField = 16;
inline constexpr int kBattery1VoltField = 26;
inline constexpr int kCmdRxField = 22;
inline constexpr int kObcStatusField = 42;
inline constexpr int kEpsSwitchField = 48;
inline constexpr int kSelData1Field = 56;
inline constexpr int kSelData2Field = 58;

}  // namespace vantrel::testing
