/*
 * Turns beacon field text into numbers: HexValue and StrictHex16 read up to four hexadecimal
 * digits as a 16-bit two's-complement value, and both thermistor entry points share one formula
 * that refuses readings outside 1..N-1.
 */
#include "conversions.h"

#include <array>
#include <cmath>

namespace vantrel {
namespace {

constexpr char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::optional<double> ThermistorTemp(std::int32_t reading, std::int32_t fullScale) {
    // Outside 1..N-1 the divider ratio has no logarithm (or divides by zero).
    if (reading <= 0 || reading >= fullScale) {
        return std::nullopt;
    }
    // Traced with reading 1023 of 1024: r = 330·1023/1/100 = 3375.9, log r ≈ 8.124, s ≈ 0.005205,
    // and 1/s − 273.15 ≈ −81.0 °C.
    const double p = 330.0 * reading;
    const double q = fullScale - reading;
    const double r = (p / q) / 100.0;
    const double s = (1.0 / 4390.0) * std::log(r) + (1.0 / 298.15);
    return (1.0 / s) - 273.15;
}

}  // namespace

std::int16_t HexValue(std::string_view text) {
    std::size_t pos = 0;
    if (text.size() >= 2) {
        const char a = AsciiUpper(text[0]);
        const char b = AsciiUpper(text[1]);
        if ((a == '0' && b == 'X') || (a == '&' && b == 'H')) {
            pos = 2;
        }
    }
    std::uint32_t value = 0;
    // The loop stops after four digits, so "12345" reads as 0x1234, and a first character that is
    // no digit leaves 0.
    for (int digits = 0; pos < text.size() && digits < 4; ++pos, ++digits) {
        const int d = HexDigit(text[pos]);
        if (d < 0) {
            break;
        }
        value = value * 16 + std::uint32_t(d);
    }
    // Going through uint16 keeps the bit pattern: "FF9C" (65436) becomes −100 and "8000" becomes
    // −32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

std::optional<double> ThermistorTemp1024(std::int32_t reading) {
    return ThermistorTemp(reading, 1024);
}

std::optional<double> ThermistorTemp255(std::int32_t reading) {
    return ThermistorTemp(reading, 255);
}

std::optional<std::int16_t> StrictHex16(std::string_view fourChars) {
    if (fourChars.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (char c : fourChars) {
        const int d = HexDigit(c);
        if (d < 0) {
            return std::nullopt;
        }
        value = value * 16 + std::uint32_t(d);
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace vantrel
