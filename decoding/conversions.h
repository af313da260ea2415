// Conversions of beacon fields into channel values. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vantrel {

// -1 for anything that is not an ASCII hexadecimal digit. A table, because
// digits of real beacons are random enough to defeat branch prediction.
inline constexpr auto kHexDigitTable = [] {
    std::array<signed char, 256> table{};
    table.fill(-1);
    for (int c = '0'; c <= '9'; ++c) {
        table[std::size_t(c)] = static_cast<signed char>(c - '0');
    }
    for (int c = 'A'; c <= 'F'; ++c) {
        table[std::size_t(c)] = static_cast<signed char>(c - 'A' + 10);
    }
    for (int c = 'a'; c <= 'f'; ++c) {
        table[std::size_t(c)] = static_cast<signed char>(c - 'a' + 10);
    }
    return table;
}();

// The value of an ASCII hexadecimal digit, -1 for any other character.
inline int HexDigit(char c) {
    return kHexDigitTable[static_cast<unsigned char>(c)];
}

// Reads an optional "0x"/"&H" prefix and then hexadecimal digits up to the
// first other character, as a 16-bit two's-complement number. Never fails:
// a text without digits gives 0. Only the first four digits count.
std::int16_t HexValue(std::string_view text);

// NTC thermistor in a divider read against full scale 1024 or 255, in °C.
// Defined for readings 1..N-1; outside that there is no value at all.
std::optional<double> ThermistorTemp1024(std::int32_t reading);
std::optional<double> ThermistorTemp255(std::int32_t reading);

// All four characters must be hexadecimal digits; unlike HexValue this fails
// instead of stopping at a bad character.
std::optional<std::int16_t> StrictHex16(std::string_view fourChars);

}  // namespace vantrel
