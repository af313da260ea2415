/*
 * Pins the field conversions down by example. HexValue reads hexadecimal text, with an optional 0x
 * or &H prefix in either case, as a signed 16-bit value and stops at the first character that is
 * not a digit. StrictHex16 takes only exactly four hex digits. The two thermistor conversions turn
 * a raw reading into degrees Celsius for a full scale of 1024 or 255, and give no value at either
 * end of the range or outside it.
 */
#include "conversions.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

struct HexCase {
    const char* text;
    int expected;
};

// Values of 8000 and above wrap to negatives: FF9C is 65436, less 65536 gives -100. A prefix with
// no digits after it, or a second prefix, reads as 0.
TEST(HexValue, ReadsPrefixedAndSignedSixteenBitValues) {
    const HexCase cases[] = {
        {"1A", 26},   {"1a", 26},     {"0x1a", 26},  {"0X1A", 26},    {"&H1A", 26},
        {"&h1a", 26}, {"FF", 255},    {"00FF", 255}, {"7FFF", 32767}, {"8000", -32768},
        {"FFFF", -1}, {"FF9C", -100}, {"0300", 768}, {"0", 0},        {"", 0},
        {"0x", 0},    {"&H", 0},      {"0xx1", 0},   {"&H&H1", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexValue(c.text), c.expected) << '"' << c.text << '"';
    }
}

// Digits before the first non-digit still count: 12G4 keeps 12, which is 18. A non-digit in front
// gives 0.
TEST(HexValue, StopsAtTheFirstCharacterThatIsNotADigit) {
    const HexCase cases[] = {
        {"1G", 1},
        {"12G4", 18},
        {"3G00", 3},
        {"0X1G", 1},
        {"G1", 0},
        {"T5", 0},
        {"ZZ", 0},
        {"1\t2", 1},
        {"\xC3\xA9"
         "1",
         0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HexValue(c.text), c.expected) << '"' << c.text << '"';
    }
}

struct TempCase {
    int reading;
    double celsius;
};

// As the readings rise the temperatures fall. The last check holds reading 238 to a tolerance ten
// times tighter than the table's.
TEST(Thermistor, FullScale1024MatchesTheCalibrationTable) {
    const TempCase cases[] = {
        {1, 215.30},  {59, 61.37}, {100, 47.42},  {200, 29.56},   {238, 25.02},   {239, 24.90},
        {300, 18.80}, {512, 2.64}, {700, -10.09}, {1000, -49.71}, {1023, -81.02},
    };
    for (const auto& c : cases) {
        const auto t = ThermistorTemp1024(c.reading);
        ASSERT_TRUE(t.has_value()) << c.reading;
        EXPECT_NEAR(*t, c.celsius, 0.005) << c.reading;
    }
    // The table rounds to two places, so this checks the third decimal as well.
    EXPECT_NEAR(*ThermistorTemp1024(238), 25.015, 0.0005);
}

TEST(Thermistor, FullScale255MatchesTheCalibrationTable) {
    const TempCase cases[] = {
        {1, 149.75}, {32, 40.95}, {48, 30.52}, {59, 25.13},   {60, 24.69},
        {64, 22.98}, {80, 16.90}, {128, 2.50}, {192, -15.41}, {254, -68.54},
    };
    for (const auto& c : cases) {
        const auto t = ThermistorTemp255(c.reading);
        ASSERT_TRUE(t.has_value()) << c.reading;
        EXPECT_NEAR(*t, c.celsius, 0.005) << c.reading;
    }
    EXPECT_NEAR(*ThermistorTemp255(59), 25.135, 0.0005);
}

// Readings of 0 and of full scale, and anything beyond them, have no temperature.
TEST(Thermistor, HasNoValueOutsideItsDomain) {
    for (int reading : {0, 1024, 1025, 2000, -5, -32768, 32767}) {
        EXPECT_FALSE(ThermistorTemp1024(reading).has_value()) << reading;
    }
    for (int reading : {0, 255, 256, -1}) {
        EXPECT_FALSE(ThermistorTemp255(reading).has_value()) << reading;
    }
}

// Unlike HexValue, a prefix, a stray character, or three or five digits is refused rather than
// read in part.
TEST(StrictHex16, NeedsFourDigits) {
    EXPECT_EQ(StrictHex16("FF9C"), std::optional<std::int16_t>(-100));
    EXPECT_EQ(StrictHex16("8000"), std::optional<std::int16_t>(-32768));
    EXPECT_EQ(StrictHex16("00f3"), std::optional<std::int16_t>(243));
    for (const char* bad : {"12G4", "00G3", "FFF", "FFFFF", "0x12", " 123"}) {
        EXPECT_FALSE(StrictHex16(bad).has_value()) << bad;
    }
}

}  // namespace
}  // namespace vantrel
