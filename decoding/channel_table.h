// The beacon's 17 telemetry channels, described once.
//
// This layer is plain C++: it turns beacon text into numbers and knows
// nothing about windows, files or output formats.
#pragma once

#include <array>
#include <string_view>

namespace vantrel {

inline constexpr int kChannelCount = 17;

enum class DisplayForm {
    StatusWord,  // channel 0: mode names
    Hex,         // "0x" + upper-case hexadecimal digits
    Decimal,     // "0.00"
};

struct ChannelInfo {
    std::string_view caption;  // option button caption, verbatim (channel 5 ends in a blank)
    std::string_view unit;     // empty: the channel has no unit
    int start;                 // 1-based character position in a normalised beacon line
    int width;                 // characters
    DisplayForm display;
    bool explained;  // a click on its value box explains the code
};

inline constexpr std::array<ChannelInfo, kChannelCount> ChannelTable{{
    {"Satellite Mode", "", 14, 1, DisplayForm::StatusWord, false},
    {"Mode Error Status", "", 16, 2, DisplayForm::Hex, true},
    {"Battery Temp", "C", 18, 4, DisplayForm::Decimal, false},
    {"Last Exec Cmd RX", "", 22, 2, DisplayForm::Hex, false},
    {"Last Exec Cmd TX", "", 24, 2, DisplayForm::Hex, false},
    {"Battery 1 Volt ", "V", 26, 4, DisplayForm::Decimal, false},
    {"5V Bus Volt", "V", 30, 4, DisplayForm::Decimal, false},
    {"3V3 Bus Volt", "V", 34, 4, DisplayForm::Decimal, false},
    {"Batt 2 Volt", "V", 38, 2, DisplayForm::Decimal, false},
    {"Last Exec Cmd OBC", "", 40, 2, DisplayForm::Hex, false},
    {"OBC Cmd Status", "", 42, 2, DisplayForm::Hex, true},
    {"Battery Curr", "mA", 44, 4, DisplayForm::Decimal, false},
    {"EPS Switch Status", "", 48, 4, DisplayForm::Hex, false},
    {"TX Temp", "C", 52, 2, DisplayForm::Decimal, false},
    {"RX Temp", "C", 54, 2, DisplayForm::Decimal, false},
    {"Sel Data #1", "", 56, 2, DisplayForm::Hex, true},
    {"Sel Data #2", "", 58, 2, DisplayForm::Hex, true},
}};

}  // namespace vantrel
