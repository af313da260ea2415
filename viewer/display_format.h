// Texts the viewer writes: value boxes, position text, chart title and chart
// values. Pure functions; the decimal separator of the user's regional
// settings is passed in, so that tests can try any.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "channel_table.h"
#include "frame_store.h"

namespace vantrel {

// "0x" and upper-case hexadecimal digits of the value taken as a 32-bit
// signed whole number; negative values show their two's complement
// (-1 -> 0xFFFFFFFF). No text for values that do not fit 32 bits.
std::optional<std::string> HexText(double value);

// The "0.00" pattern: two decimals, halves rounded away from zero, no
// grouping, a minus sign for every negative value ("-0.00" for -0.004).
// No text for infinities and NaN.
std::optional<std::string> FixedTwoText(double value, std::string_view decimalSeparator);

// Channel 0: the three named modes, any other mode in hexadecimal ("0x7"),
// so that a box never keeps the name of an earlier frame's mode.
std::optional<std::string> ModeText(double mode);

// The value box text of a channel value in the given display form.
std::optional<std::string> ValueBoxText(DisplayForm form, double value,
                                        std::string_view decimalSeparator);

// "#3 / 10".
std::string PositionText(int position, int total);

// Caption without its trailing blanks, then " [unit]" when there is a unit.
std::string ChartTitle(std::string_view caption, std::string_view unit);

// Room that GeneralText needs, with a separator of up to 8 bytes.
inline constexpr std::size_t kGeneralTextCapacity = 48;

// General text form of a double, as the chart is fed: at most 15
// significant digits, no trailing zeros, no separator for whole values.
// Writes into out (kGeneralTextCapacity bytes) and returns the length.
std::size_t GeneralText(double value, std::string_view decimalSeparator, char* out);

// When and how strongly a frame heard on the air was received, one line
// each: "Heard 2026-12-13 08:42:14.3 UTC" (or, without a known start,
// "Heard 00:01:07.3 from the start"), "SNR -7.5 dB" and, where known,
// "Tone 712 Hz". Tenths of a second, as the decoder writes them.
std::string FrameTimingText(const LineTiming& timing, std::string_view decimalSeparator);

// Reads a number written with the given decimal separator; the whole text
// must be the number.
std::optional<double> ParseNumberText(std::string_view text, std::string_view decimalSeparator);

}  // namespace vantrel
