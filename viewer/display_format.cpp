#include "display_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vantrel {

namespace {

// Writes text into out, putting the separator where text has a '.'.
std::size_t CopyWithSeparator(std::string_view text, std::string_view separator, char* out) {
    std::size_t length = 0;
    for (char c : text) {
        if (c == '.') {
            std::memcpy(out + length, separator.data(), separator.size());
            length += separator.size();
        } else {
            out[length++] = c;
        }
    }
    return length;
}

}  // namespace

std::optional<std::string> HexText(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double whole = std::nearbyint(value);
    if (whole < -2147483648.0 || whole > 2147483647.0) {
        return std::nullopt;
    }
    const auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(whole));
    std::array<char, 10> buffer{'0', 'x'};
    auto [end, ec] = std::to_chars(buffer.data() + 2, buffer.data() + buffer.size(), bits, 16);
    for (char* p = buffer.data() + 2; p != end; ++p) {
        if (*p >= 'a' && *p <= 'f') {
            *p = static_cast<char>(*p - 'a' + 'A');
        }
    }
    return std::string(buffer.data(), end);
}

std::optional<std::string> FixedTwoText(double value, std::string_view decimalSeparator) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // A double lies exactly halfway between two hundredths only when it is an
    // odd number of eighths; to_chars would round those to even (0.125 ->
    // 0.12), which reads as a mistake on a display.
    const double eighths = value * 8.0;
    if (eighths == std::trunc(eighths) && std::fmod(eighths, 2.0) != 0.0) {
        value += std::copysign(0.001, value);
    }
    // A negative value keeps its minus sign even when it rounds to zero
    // (-0.003988 reads "-0.00"): the box must not hide that a current or a
    // temperature fell below zero. Only an exact zero, -0.0 included, is no
    // negative value.
    if (value == 0.0) {
        value = 0.0;
    }
    std::array<char, 400> digits;  // the largest double has 309 digits before the point
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed, 2);
    const std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    std::string result(text.size() + decimalSeparator.size(), '\0');
    result.resize(CopyWithSeparator(text, decimalSeparator, result.data()));
    return result;
}

std::optional<std::string> ModeText(double mode) {
    if (mode == 5) {
        return "NORM";
    }
    if (mode == 6) {
        return "SAFE";
    }
    if (mode == 10) {
        return "SURV";
    }
    return HexText(mode);
}

std::optional<std::string> ValueBoxText(DisplayForm form, double value,
                                        std::string_view decimalSeparator) {
    switch (form) {
        case DisplayForm::StatusWord:
            return ModeText(value);
        case DisplayForm::Hex:
            return HexText(value);
        case DisplayForm::Decimal:
            return FixedTwoText(value, decimalSeparator);
    }
    return std::nullopt;
}

std::string PositionText(int position, int total) {
    std::string text = "#";
    text += std::to_string(position);
    text += " / ";
    text += std::to_string(total);
    return text;
}

std::string ChartTitle(std::string_view caption, std::string_view unit) {
    const auto last = caption.find_last_not_of(' ');
    std::string title(caption.substr(0, last == std::string_view::npos ? 0 : last + 1));
    if (!unit.empty()) {
        title += " [";
        title += unit;
        title += ']';
    }
    return title;
}

namespace {

// %.15g by way of the shortest representation, which std::to_chars finds
// several times faster than it rounds to a given precision. The shortest
// digits lie within half a unit in the last place of the value, so rounding
// them to 15 digits gives the value's own 15-digit rounding, except when
// they end exactly on a half: then only the exact value can tell the way.
// Subnormal values carry too few bits for that argument.
std::size_t GeneralFifteenDigits(double value, char* out) {
    if (std::abs(value) < std::numeric_limits<double>::min()) {
        const auto exact =
            std::to_chars(out, out + kGeneralTextCapacity, value, std::chars_format::general, 15);
        return static_cast<std::size_t>(exact.ptr - out);
    }
    std::array<char, 32> shortest;
    const auto result = std::to_chars(shortest.data(), shortest.data() + shortest.size(), value,
                                      std::chars_format::scientific);
    const char* p = shortest.data();
    const char* const end = result.ptr;
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    std::array<char, 20> digits;
    int count = 0;
    for (; p != end && *p != 'e'; ++p) {
        if (*p != '.') {
            digits[static_cast<std::size_t>(count++)] = *p;
        }
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exponent);

    if (count > 15) {
        if (count == 16 && digits[15] == '5') {
            const auto exact = std::to_chars(out, out + kGeneralTextCapacity, value,
                                             std::chars_format::general, 15);
            return static_cast<std::size_t>(exact.ptr - out);
        }
        const bool up = digits[15] >= '5';
        count = 15;
        if (up) {
            int i = 14;
            while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i--)] = '0';
            }
            if (i >= 0) {
                ++digits[static_cast<std::size_t>(i)];
            } else {
                digits[0] = '1';
                ++exponent;
            }
        }
    }
    while (count > 1 && digits[static_cast<std::size_t>(count - 1)] == '0') {
        --count;
    }

    char* o = out;
    if (negative) {
        *o++ = '-';
    }
    if (exponent < -4 || exponent >= 15) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            for (int i = 1; i < count; ++i) {
                *o++ = digits[static_cast<std::size_t>(i)];
            }
        }
        *o++ = 'e';
        *o++ = exponent < 0 ? '-' : '+';
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude < 10) {
            *o++ = '0';
        }
        o = std::to_chars(o, out + kGeneralTextCapacity, magnitude).ptr;
    } else if (exponent < 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = -1; i > exponent; --i) {
            *o++ = '0';
        }
        for (int i = 0; i < count; ++i) {
            *o++ = digits[static_cast<std::size_t>(i)];
        }
    } else {
        for (int i = 0; i <= exponent; ++i) {
            *o++ = i < count ? digits[static_cast<std::size_t>(i)] : '0';
        }
        if (count > exponent + 1) {
            *o++ = '.';
            for (int i = exponent + 1; i < count; ++i) {
                *o++ = digits[static_cast<std::size_t>(i)];
            }
        }
    }
    return static_cast<std::size_t>(o - out);
}

}  // namespace

std::size_t GeneralText(double value, std::string_view decimalSeparator, char* out) {
    if (value == 0.0) {  // also -0.0, which is not a negative value
        out[0] = '0';
        return 1;
    }
    if (!std::isfinite(value)) {
        const auto end = std::to_chars(out, out + kGeneralTextCapacity, value);
        return static_cast<std::size_t>(end.ptr - out);
    }
    std::array<char, kGeneralTextCapacity> digits;
    const std::size_t length = GeneralFifteenDigits(value, digits.data());
    const std::string_view text(digits.data(), length);
    if (decimalSeparator.size() > kGeneralTextCapacity - 32) {
        decimalSeparator = decimalSeparator.substr(0, kGeneralTextCapacity - 32);
    }
    return CopyWithSeparator(text, decimalSeparator, out);
}

namespace {

// Whole tenths rounded half up, also below zero.
std::int64_t RoundedTenths(std::int64_t milliseconds) {
    const std::int64_t shifted = milliseconds + 50;
    return shifted / 100 - (shifted % 100 < 0 ? 1 : 0);
}

// "HH:MM:SS.s" of a count of tenths; hours past 99 keep all their digits.
std::string ClockText(std::int64_t tenths) {
    std::array<char, 48> text;
    const int length = std::snprintf(
        text.data(), text.size(), "%02lld:%02lld:%02lld.%lld",
        static_cast<long long>(tenths / 36000), static_cast<long long>(tenths / 600 % 60),
        static_cast<long long>(tenths / 10 % 60), static_cast<long long>(tenths % 10));
    return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0)));
}

std::string UtcText(std::int64_t utcMilliseconds) {
    constexpr std::int64_t kTenthsPerDay = 864000;
    const std::int64_t tenths = RoundedTenths(utcMilliseconds);
    const std::int64_t day = tenths / kTenthsPerDay - (tenths % kTenthsPerDay < 0 ? 1 : 0);
    const std::chrono::year_month_day date{
        std::chrono::sys_days{std::chrono::days{static_cast<int>(day)}}};
    std::array<char, 32> text;
    const int length =
        std::snprintf(text.data(), text.size(), "%04d-%02u-%02u ", static_cast<int>(date.year()),
                      static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return std::string(text.data(), static_cast<std::size_t>(std::max(length, 0))) +
           ClockText(tenths - day * kTenthsPerDay) + " UTC";
}

// Fixed decimals with the user's separator; no "-0.0".
std::string DecimalsText(double value, int decimals, std::string_view separator) {
    std::array<char, 400> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed, decimals)
                         .ptr;
    std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (text.starts_with('-') && text.find_first_not_of("0.", 1) == std::string_view::npos) {
        text.remove_prefix(1);
    }
    std::string result(text.size() + separator.size(), '\0');
    result.resize(CopyWithSeparator(text, separator, result.data()));
    return result;
}

}  // namespace

std::string FrameTimingText(const LineTiming& timing, std::string_view decimalSeparator) {
    std::string text = "Heard ";
    if (timing.utcMilliseconds) {
        text += UtcText(*timing.utcMilliseconds);
    } else if (timing.seconds && std::isfinite(*timing.seconds) && *timing.seconds >= 0) {
        text += ClockText(std::llround(*timing.seconds * 10));
        text += " from the start";
    } else {
        text += "at an unknown time";
    }
    text += "\nSNR ";
    text += DecimalsText(timing.snrDb, 1, decimalSeparator);
    text += " dB";
    if (timing.toneHz) {
        text += "\nTone ";
        text += DecimalsText(*timing.toneHz, 0, decimalSeparator);
        text += " Hz";
    }
    return text;
}

namespace {

// The chart reads back every value it is given as text, 65534 of them on
// a keystroke over a full store, and nearly all are short decimals. Those
// of at most 15 digits read exactly without from_chars: the digits as a
// whole number and the power of ten are both exact doubles, and one
// division rounds correctly, so the result is the same double. Anything
// else, or a separator of more than one byte: no value, and the caller
// asks from_chars.
std::optional<double> ShortDecimal(std::string_view text, std::string_view separator) {
    constexpr std::array<double, 16> kPowersOfTen = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (separator.size() != 1) {
        return std::nullopt;
    }
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    // More than 19 digits would overflow; those are refused below anyway.
    std::uint64_t digits = 0;
    const char* const first = p;
    for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
        digits = digits * 10 + static_cast<unsigned char>(*p - '0');
    }
    const auto wholeDigits = p - first;
    std::ptrdiff_t fractionDigits = 0;
    if (p != end && *p == separator[0] && wholeDigits > 0) {
        const char* const fraction = ++p;
        for (; p != end && static_cast<unsigned char>(*p - '0') < 10; ++p) {
            digits = digits * 10 + static_cast<unsigned char>(*p - '0');
        }
        fractionDigits = p - fraction;
        if (fractionDigits == 0) {
            return std::nullopt;
        }
    }
    if (p != end || wholeDigits == 0 || wholeDigits + fractionDigits > 15 || fractionDigits > 22) {
        return std::nullopt;
    }
    const double value =
        static_cast<double>(digits) / kPowersOfTen[static_cast<std::size_t>(fractionDigits)];
    return negative ? -value : value;
}

}  // namespace

std::optional<double> ParseNumberText(std::string_view text, std::string_view decimalSeparator) {
    if (const std::optional<double> quick = ShortDecimal(text, decimalSeparator)) {
        return quick;
    }
    double value = 0;
    if (decimalSeparator == ".") {
        const char* last = text.data() + text.size();
        auto [end, ec] = std::from_chars(text.data(), last, value);
        if (ec != std::errc() || end != last || text.empty()) {
            return std::nullopt;
        }
        return value;
    }
    std::array<char, 64> buffer{};
    std::size_t length = 0;
    while (!text.empty()) {
        if (length == buffer.size()) {
            return std::nullopt;
        }
        if (!decimalSeparator.empty() &&
            text.substr(0, decimalSeparator.size()) == decimalSeparator) {
            buffer[length++] = '.';
            text.remove_prefix(decimalSeparator.size());
        } else if (text.front() == '.') {
            return std::nullopt;  // a point is no decimal separator here
        } else {
            buffer[length++] = text.front();
            text.remove_prefix(1);
        }
    }
    if (length == 0) {
        return std::nullopt;
    }
    const char* last = buffer.data() + length;
    auto [end, ec] = std::from_chars(buffer.data(), last, value);
    if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

}  // namespace vantrel
