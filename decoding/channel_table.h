// The beacon's 17 telemetry channels, described once: where each sits in a
// beacon line, how its field becomes a value, how it is shown, and what
// vantrel-decode calls it. Everything per channel is read from here.
//
// This layer is plain C++: it turns beacon text into numbers and knows
// nothing about windows, files or output formats.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vantrel {

inline constexpr int kChannelCount = 17;

enum class DisplayForm {
    StatusWord,  // channel 0: mode names
    Hex,         // "0x" + upper-case hexadecimal digits
    Decimal,     // "0.00"
};

// How a field's characters become a raw reading, before its scale.
enum class Conversion {
    Hex,             // HexValue: the digits up to the first other character; never fails
    StrictHex16,     // all four characters must be digits, else the channel fails
    Thermistor1024,  // °C of the HexValue reading, full scale 1024; fails outside 1..1023
    Thermistor255,   // the same, full scale 255; fails outside 1..254
};

// A reading times perCount, then times toUnit, gives the value in the
// channel's unit. Two factors rather than their product: the current is
// scaled to amperes first and then to milliamperes, and one product would
// round some values differently.
struct Scale {
    double perCount = 1.0;
    double toUnit = 1.0;
};

// The dividers and shunt behind the scaled channels.
inline constexpr double kBattery1VoltsPerCount = 0.01386;
inline constexpr double kBus5VoltsPerCount = 0.00645;
inline constexpr double kBus5VoltsPerCountInNormalMode = 0.005865;  // another divider
inline constexpr double kBus3V3VoltsPerCount = 0.003988;
inline constexpr double kBattery2VoltsPerCount = 0.009971;
inline constexpr double kBatteryAmperesPerCount = 0.005237;
inline constexpr double kMilliamperesPerAmpere = 1000.0;

struct ChannelInfo {
    std::string_view caption;    // option button caption, verbatim (channel 5 ends in a blank)
    std::string_view unit;       // empty: the channel has no unit
    std::string_view recordKey;  // name of the channel in vantrel-decode's records
    int start;                   // 1-based character position in a normalised beacon line
    int width;                   // characters
    Conversion conversion;
    Scale scale;
    DisplayForm display;
    bool explained;  // a click on its value box explains the code
};

inline constexpr Scale kUnscaled{};

// clang-format off
inline constexpr std::array<ChannelInfo, kChannelCount> ChannelTable{{
    {"Satellite Mode",    "",   "satellite_mode",    14, 1, Conversion::Hex,            kUnscaled,                                          DisplayForm::StatusWord, false},
    {"Mode Error Status", "",   "mode_error_status", 16, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        true},
    {"Battery Temp",      "C",  "battery_temp_c",    18, 4, Conversion::Thermistor1024, kUnscaled,                                          DisplayForm::Decimal,    false},
    {"Last Exec Cmd RX",  "",   "last_exec_cmd_rx",  22, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        false},
    {"Last Exec Cmd TX",  "",   "last_exec_cmd_tx",  24, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        false},
    {"Battery 1 Volt ",   "V",  "battery_1_volt_v",  26, 4, Conversion::Hex,            {kBattery1VoltsPerCount},                           DisplayForm::Decimal,    false},
    {"5V Bus Volt",       "V",  "bus_5v_volt_v",     30, 4, Conversion::Hex,            {kBus5VoltsPerCount},                               DisplayForm::Decimal,    false},
    {"3V3 Bus Volt",      "V",  "bus_3v3_volt_v",    34, 4, Conversion::Hex,            {kBus3V3VoltsPerCount},                             DisplayForm::Decimal,    false},
    {"Batt 2 Volt",       "V",  "batt_2_volt_v",     38, 2, Conversion::Hex,            {kBattery2VoltsPerCount},                           DisplayForm::Decimal,    false},
    {"Last Exec Cmd OBC", "",   "last_exec_cmd_obc", 40, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        false},
    {"OBC Cmd Status",    "",   "obc_cmd_status",    42, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        true},
    {"Battery Curr",      "mA", "battery_curr_ma",   44, 4, Conversion::StrictHex16,    {kBatteryAmperesPerCount, kMilliamperesPerAmpere}, DisplayForm::Decimal,    false},
    {"EPS Switch Status", "",   "eps_switch_status", 48, 4, Conversion::StrictHex16,    kUnscaled,                                          DisplayForm::Hex,        false},
    {"TX Temp",           "C",  "tx_temp_c",         52, 2, Conversion::Thermistor255,  kUnscaled,                                          DisplayForm::Decimal,    false},
    {"RX Temp",           "C",  "rx_temp_c",         54, 2, Conversion::Thermistor255,  kUnscaled,                                          DisplayForm::Decimal,    false},
    {"Sel Data #1",       "",   "sel_data_1",        56, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        true},
    {"Sel Data #2",       "",   "sel_data_2",        58, 2, Conversion::Hex,            kUnscaled,                                          DisplayForm::Hex,        true},
}};
// clang-format on

// The channels that the decoder treats apart from their row.
inline constexpr int kModeChannel = 0;
inline constexpr int kBus5VoltChannel = 6;      // its factor depends on the mode
inline constexpr int kBattery2VoltChannel = 8;  // its field is a reading's high byte only
inline constexpr double kNormalMode = 5;        // the mode code shown as "NORM"

}  // namespace vantrel
