/*
 * Tests the text forms in which the viewer shows values: hex, two decimals, mode names, positions,
 * chart titles, frame timing, a fifteen-digit general form and the matching parser. Tables of
 * cases run through each function. The general form is checked against %.15g and the parser
 * against std::from_chars, on hand-picked edge values and on many seeded random ones. Decimal
 * separators other than a point, including multi-byte ones, run through most checks.
 */
#include "display_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace vantrel {
namespace {

struct TextCase {
    double value;
    const char* expected;  // nullptr: no text at all
};

// A null expected text means the function must give no text; otherwise the text must be there and
// equal.
void ExpectText(const std::optional<std::string>& actual, const TextCase& row) {
    if (row.expected == nullptr) {
        EXPECT_FALSE(actual) << row.value << " gave " << actual.value_or("");
    } else {
        ASSERT_TRUE(actual) << row.value;
        EXPECT_EQ(*actual, row.expected) << row.value;
    }
}

// Negatives are written as their 32-bit two's complement; values beyond the 32-bit signed range
// and NaN give no text.
TEST(HexText, WritesUpperCaseDigitsAndTwosComplementOfNegatives) {
    const TextCase cases[] = {
        {0, "0x0"},
        {10, "0xA"},
        {255, "0xFF"},
        {243, "0xF3"},
        {32767, "0x7FFF"},
        {-1, "0xFFFFFFFF"},
        {-32768, "0xFFFF8000"},
        {2147483647.0, "0x7FFFFFFF"},
        {-2147483648.0, "0x80000000"},
        {2147483648.0, nullptr},  // beyond 32 bits
        {std::numeric_limits<double>::quiet_NaN(), nullptr},
    };
    for (const auto& row : cases) {
        ExpectText(HexText(row.value), row);
    }
}

TEST(FixedTwoText, RoundsToHundredthsWithoutGroupingAndKeepsTheSignOfNegatives) {
    // Rounds half away from zero; a negative that rounds to zero keeps its minus, but an exact
    // zero never shows one.
    const TextCase cases[] = {
        {2.5, "2.50"},
        {-2.5, "-2.50"},
        {0, "0.00"},
        {8.20512, "8.21"},
        {4.97352, "4.97"},
        {-523.7, "-523.70"},
        {1234567.891, "1234567.89"},
        {0.125, "0.13"},    // exactly halfway: away from zero
        {-0.375, "-0.38"},  // exactly halfway, negative
        {0.994999, "0.99"},
        {0.995001, "1.00"},
        // Regression: a negative value that rounds to zero lost its sign.
        {-0.001, "-0.00"},
        {-0.003988, "-0.00"},
        {-0.004999, "-0.00"},
        {-std::numeric_limits<double>::denorm_min(), "-0.00"},
        {0.001, "0.00"},
        {-0.0, "0.00"},  // exact zero, whatever its sign bit
        {std::numeric_limits<double>::infinity(), nullptr},
    };
    for (const auto& row : cases) {
        ExpectText(FixedTwoText(row.value, "."), row);
    }
}

TEST(FixedTwoText, UsesTheGivenDecimalSeparator) {
    EXPECT_EQ(FixedTwoText(2.5, ","), "2,50");
    EXPECT_EQ(FixedTwoText(-523.7, ","), "-523,70");
    // A separator of more than one byte is written whole between the digits.
    EXPECT_EQ(FixedTwoText(1.5, "\xD9\xAB"),
              "1\xD9\xAB"
              "50");  // Arabic decimal separator
}

TEST(ModeText, NamesThreeModesAndWritesOthersInHex) {
    // Only 5, 6 and 10 have names; every other mode, 0 included, is written in hex.
    const TextCase cases[] = {
        {5, "NORM"}, {6, "SAFE"}, {10, "SURV"}, {7, "0x7"}, {0, "0x0"}, {15, "0xF"},
    };
    for (const auto& row : cases) {
        ExpectText(ModeText(row.value), row);
    }
}

TEST(ValueBoxText, FollowsTheChannelsDisplayForm) {
    // The form picks the writer: mode name, hex, or two decimals with the given separator.
    EXPECT_EQ(ValueBoxText(DisplayForm::StatusWord, 6, ","), "SAFE");
    EXPECT_EQ(ValueBoxText(DisplayForm::Hex, 26, ","), "0x1A");
    EXPECT_EQ(ValueBoxText(DisplayForm::Decimal, 25.0155, ","), "25,02");
}

TEST(PositionText, ReadsHashPositionSlashTotal) {
    // The position is written as given, even when it lies outside the total.
    EXPECT_EQ(PositionText(3, 10), "#3 / 10");
    EXPECT_EQ(PositionText(1, 0), "#1 / 0");
    EXPECT_EQ(PositionText(0, 0), "#0 / 0");
    EXPECT_EQ(PositionText(7, 32767), "#7 / 32767");
}

TEST(ChartTitle, TrimsTrailingBlanksOfTheCaptionAndBracketsTheUnit) {
    struct Case {
        const char* caption;
        const char* unit;
        const char* title;
    };
    // Only the caption's trailing blanks go; the unit is bracketed as it stands, and an empty unit
    // adds no brackets.
    const Case cases[] = {
        {"Satellite Mode", "", "Satellite Mode"},
        {"Battery Temp", "C", "Battery Temp [C]"},
        {"Battery 1 Volt ", "V", "Battery 1 Volt [V]"},
        {"Battery Curr", "mA", "Battery Curr [mA]"},
        {"  Lead kept  ", " u ", "  Lead kept [ u ]"},  // only trailing blanks, only of the caption
        {"   ", "", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ChartTitle(row.caption, row.unit), row.title) << row.caption;
    }
}

TEST(FrameTimingText, GivesTheUtcTimeOrTheOffsetThenSnrAndTone) {
    struct Case {
        const char* what;
        LineTiming timing;
        const char* separator;
        const char* text;
    };
    // As the cases show, a timing holds an offset in seconds, a UTC time in milliseconds, an SNR
    // and a tone. UTC wins over the offset and rounds to tenths with halves up, even across
    // midnight or before 1970. Offset hours do not wrap at 24, the SNR takes one decimal (-12.25
    // gives -12,2), and the tone is written in whole hertz.
    const Case cases[] = {
        {"UTC with a tone",
         {std::nullopt, 1797151334300, -7.5, 712.0},
         ".",
         "Heard 2026-12-13 08:42:14.3 UTC\nSNR -7.5 dB\nTone 712 Hz"},
        {"UTC wins over the offset",
         {67.3, 1797151334349, 12.0, std::nullopt},
         ".",
         "Heard 2026-12-13 08:42:14.3 UTC\nSNR 12.0 dB"},
        {"half a tenth rounds up",
         {std::nullopt, 1797151334350, 0.0, std::nullopt},
         ".",
         "Heard 2026-12-13 08:42:14.4 UTC\nSNR 0.0 dB"},
        {"rounding carries into the next day",
         {std::nullopt, 1797206399960, 1.0, std::nullopt},
         ".",
         "Heard 2026-12-14 00:00:00.0 UTC\nSNR 1.0 dB"},
        {"before 1970",
         {std::nullopt, -100, 1.0, std::nullopt},
         ".",
         "Heard 1969-12-31 23:59:59.9 UTC\nSNR 1.0 dB"},
        {"offset",
         {67.3, std::nullopt, -7.5, std::nullopt},
         ".",
         "Heard 00:01:07.3 from the start\nSNR -7.5 dB"},
        {"offset rounding to the minute",
         {59.96, std::nullopt, -0.04, std::nullopt},
         ".",
         "Heard 00:01:00.0 from the start\nSNR 0.0 dB"},
        {"long recording",
         {360000.0, std::nullopt, 3.0, std::nullopt},
         ".",
         "Heard 100:00:00.0 from the start\nSNR 3.0 dB"},
        {"no time at all",
         {std::nullopt, std::nullopt, 3.0, std::nullopt},
         ".",
         "Heard at an unknown time\nSNR 3.0 dB"},
        {"decimal comma",
         {1.0, std::nullopt, -12.25, 640.4},
         ",",
         "Heard 00:00:01.0 from the start\nSNR -12,2 dB\nTone 640 Hz"},
    };
    for (const Case& row : cases) {
        // The failure message names the case by its description.
        EXPECT_EQ(FrameTimingText(row.timing, row.separator), row.text) << row.what;
    }
}

// Uses GeneralText's return value as the number of characters written into the buffer.
std::string General(double value, std::string_view separator = ".") {
    std::array<char, kGeneralTextCapacity> buffer;
    return std::string(buffer.data(), GeneralText(value, separator, buffer.data()));
}

TEST(GeneralText, WritesAtMostFifteenSignificantDigits) {
    struct Case {
        double value;
        const char* expected;
    };
    // Fifteen digits hide binary noise, so 0.1 + 0.2 gives 0.3, while -0.0 gives a plain 0.
    const Case cases[] = {
        {5, "5"},
        {243, "243"},
        {-2.5, "-2.5"},
        {0, "0"},
        {-0.0, "0"},
        {-100 * 0.005237 * 1000, "-523.7"},
        {592 * 0.01386, "8.20512"},
        {0.1 + 0.2, "0.3"},                        // 0.30000000000000004: 17 digits
        {1.2345678901234567, "1.23456789012346"},  // rounded to 15
        {-32768, "-32768"},
        {123456789012345.0, "123456789012345"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(General(row.value), row.expected) << row.expected;
    }
    EXPECT_EQ(General(-2.5, ","), "-2,5");
}

// The fast way to fifteen digits must agree with printf's %.15g everywhere,
// including the values whose shortest form ends on an exact half.
TEST(GeneralText, AgreesWithPrintfFifteenDigitsOnManyValues) {
    // A fixed seed makes every run check the same values.
    std::mt19937_64 random(20190120);
    std::vector<double> values = {0.5,
                                  1e-5,
                                  1e-4,
                                  9.99999999999999e-5,
                                  123456789012345.6,
                                  999999999999999.5,
                                  1e15,
                                  1e16,
                                  1e300,
                                  -1e-300,
                                  5e-324,
                                  0.30000000000000004,
                                  1234567890123456.0,
                                  9.9999999999999995};
    // Raw counts across the signed 16-bit range, scaled by factors of the kind the channels use.
    for (int raw = -32768; raw <= 32767; raw += 7) {
        for (double factor : {0.01386, 0.005865, 0.00645, 0.003988, 0.009971, 0.005237 * 1000}) {
            values.push_back(raw * factor);
        }
    }
    // Random bit patterns, kept only when finite, plus 53-bit integers scaled down by up to 2^-79.
    for (int i = 0; i < 100000; ++i) {
        double value;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (std::isfinite(value)) {
            values.push_back(value);
        }
        values.push_back(
            std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 80)));
    }
    for (double value : values) {
        // Both zeros are skipped; the earlier test pins that -0.0 is written as 0, unlike what
        // %.15g writes.
        if (value == 0) {
            continue;
        }
        std::array<char, 64> expected;
        const int length = std::snprintf(expected.data(), expected.size(), "%.15g", value);
        // Stops at the first disagreement, since with this many values one failure is enough.
        ASSERT_EQ(General(value), std::string(expected.data(), std::size_t(length)));
    }
}

TEST(ParseNumberText, ReadsBackWhatGeneralTextWrote) {
    // Fifteen digits keep the value within a relative 1e-14, and 0.0 must come back exactly.
    for (const double value : {8.20512, -523.7, 0.0, 25.0154959, 1e-7, -32768.0}) {
        for (const std::string_view separator : {".", ","}) {
            const auto parsed = ParseNumberText(General(value, separator), separator);
            ASSERT_TRUE(parsed) << value;
            EXPECT_NEAR(*parsed, value, std::abs(value) * 1e-14) << separator;
        }
    }
}

// Short decimals take a quicker way than from_chars; they must come out as
// the very same doubles, at the edges of that way and on either side.
TEST(ParseNumberText, ReadsTheSameDoubleAsFromChars) {
    // Edge texts: leading zeros, negative zero, long digit runs, tiny fractions, an exponent, and
    // a point with no digits on one side.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "7",
                                      "007",
                                      "0.1",
                                      "-0.1",
                                      "8.20512",
                                      "-1047.40",
                                      "25.0155",
                                      "0.000001",
                                      "1e-7",
                                      "123456789012345",
                                      "1234567890123456",
                                      "99999999999999.9",
                                      "0.0000000000000000000001",
                                      "0.00000000000000000000001",
                                      "9007199254740993",
                                      "4503599627370497.5",
                                      "5.",
                                      ".5"};
    std::mt19937_64 random(11);
    for (int i = 0; i < 20000; ++i) {
        // Random magnitudes of both signs, written both in the general form and in fixed form with
        // 0 to 11 decimals.
        const double value = std::ldexp(static_cast<double>(random() >> 11), -(int(i % 80))) *
                             (i % 2 ? -1 : 1) / 1e3;
        texts.push_back(General(value));
        std::array<char, 32> fixed;
        const auto end = std::to_chars(fixed.data(), fixed.data() + fixed.size(), value,
                                       std::chars_format::fixed, i % 12)
                             .ptr;
        texts.emplace_back(fixed.data(), end);
    }
    for (const std::string& text : texts) {
        double expected = 0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
        // The parser must accept exactly the texts that from_chars reads whole without error.
        const bool whole = result.ec == std::errc() && result.ptr == text.data() + text.size();
        const std::optional<double> parsed = ParseNumberText(text, ".");
        ASSERT_EQ(parsed.has_value(), whole) << text;
        if (parsed) {
            // Comparing bits makes a sign of zero or a last-bit difference count.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*parsed), std::bit_cast<std::uint64_t>(expected))
                << text;
        }
        std::string comma = text;
        // The same texts with a comma, under a comma separator, must give the same doubles.
        std::replace(comma.begin(), comma.end(), '.', ',');
        const std::optional<double> withComma = ParseNumberText(comma, ",");
        ASSERT_EQ(withComma.has_value(), whole) << comma;
        if (withComma) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*withComma),
                      std::bit_cast<std::uint64_t>(expected))
                << comma;
        }
    }
    // A doubled separator, a lone minus and a leading plus are all refused.
    EXPECT_FALSE(ParseNumberText("1,,5", ","));
    EXPECT_FALSE(ParseNumberText("-", "."));
    EXPECT_FALSE(ParseNumberText("+1", "."));
    EXPECT_EQ(ParseNumberText("3 5", "."), std::nullopt);
    // A blank as the separator turns "3 5" into 3.5; under a point it is refused.
    EXPECT_EQ(ParseNumberText("3 5", " "), 3.5);  // a blank separator reads as any other
    EXPECT_EQ(ParseNumberText("-8\u066B21", "\u066B"), -8.21);  // Arabic, two bytes
}

TEST(ParseNumberText, RefusesTextThatIsNotOneNumber) {
    EXPECT_FALSE(ParseNumberText("", "."));
    EXPECT_FALSE(ParseNumberText("abc", "."));
    EXPECT_FALSE(ParseNumberText("1.5x", "."));
    // Under a comma separator, a point is not read as one.
    EXPECT_FALSE(ParseNumberText("1.5", ","));  // a point is no separator with a comma locale
    // A run of 100 digits is refused even though it is all digits.
    EXPECT_FALSE(ParseNumberText(std::string(100, '1'), ","));
}

}  // namespace
}  // namespace vantrel
