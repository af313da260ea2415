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
};
static_assert(kChannelCount <= 32, "a failed channel is one bit of DecodedBeacon::failed");

// Judges one line (without its line end): upper-cases it, drops its spaces
// and accepts it when it is then 59 characters (UTF-8 code points; a byte
// that is not valid UTF-8 counts as one) and starts with the header.
std::optional<DecodedBeacon> DecodeBeaconLine(std::string_view line);

// Splits text at CR LF only and replaces the store's contents with the
// beacons found, in order. Beacons beyond the store's capacity are dropped.
void DecodeBeaconText(std::string_view text, FrameStore& store);

}  // namespace vantrel
