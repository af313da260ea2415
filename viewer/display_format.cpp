#include "display_format.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    std::array<char, 400> digits;  // the largest double has 309 digits before the point
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::fixed, 2);
    std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (text == "-0.00") {
        text.remove_prefix(1);
    }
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

std::size_t GeneralText(double value, std::string_view decimalSeparator, char* out) {
    if (value == 0.0) {  // also -0.0, which is not a negative value
        out[0] = '0';
        return 1;
    }
    std::array<char, 32> digits;
    auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), value,
                                   std::chars_format::general, 15);
    const std::string_view text(digits.data(), static_cast<std::size_t>(end - digits.data()));
    if (decimalSeparator.size() > kGeneralTextCapacity - digits.size()) {
        decimalSeparator = decimalSeparator.substr(0, kGeneralTextCapacity - digits.size());
    }
    return CopyWithSeparator(text, decimalSeparator, out);
}

std::optional<double> ParseNumberText(std::string_view text, std::string_view decimalSeparator) {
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
        if (!decimalSeparator.empty() && text.substr(0, decimalSeparator.size()) == decimalSeparator) {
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
