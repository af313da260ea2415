// Finding beacon lines in decoder text and turning them into frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame_store.h"

namespace vantrel {

inline constexpr std::string_view BeaconHeader = "QX1ZNVVANTREL";
inline constexpr int kBeaconLength = 59;  // characters after normalisation

struct DecodedBeacon {
    TelemetryFrame frame;      // a failed channel holds 0
    std::uint32_t failed = 0;  // bit c: channel c failed to convert
    // Bit c: channel c's field holds a character that the CW decoder marked
    // as heard weakly ('*' behind it). The value is its best reading.
    std::uint32_t doubtful = 0;
};
static_assert(kChannelCount <= 32, "a channel is one bit of DecodedBeacon's masks");

// How the text rule judged a line.
enum class LineVerdict {
    Other,          // not a beacon, nor meant as one
    Beacon,         // beacon, in .beacon (and .timing when it had a prefix)
    DamagedBeacon,  // begins with the header but has too few or too many characters
};

struct JudgedLine {
    LineVerdict verdict = LineVerdict::Other;
    DecodedBeacon beacon;              // when verdict is Beacon
    std::optional<LineTiming> timing;  // when the line had a timing prefix
};

// Judges one line (without its line end): upper-cases it, drops its spaces
// and accepts it when it is then 59 characters (UTF-8 code points; a byte
// that is not valid UTF-8 counts as one) and starts with the header.
std::optional<DecodedBeacon> DecodeBeaconLine(std::string_view line);

// The one text rule of the window and vantrel-decode. A line that
// DecodeBeaconLine accepts is read exactly as it reads it ('*' or not). A
// line it rejects is tried again without a timing prefix of the exact form
// above and without the '*' marks that follow a character: when that is a
// beacon line, it is a beacon, and each channel whose field held a marked
// character is doubtful.
JudgedLine JudgeBeaconLine(std::string_view line);

// Splits text at CR LF only and replaces the store's contents with the
// beacons found, in order. Beacons beyond the store's capacity are dropped.
void DecodeBeaconText(std::string_view text, FrameStore& store);

}  // namespace vantrel
