// The worked-example beacon and the frame it decodes to: one copy for the
// tests of every layer, so that a change of the line format or of a
// conversion is made here once.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "beacon_decoder.h"
#include "channel_table.h"

namespace vantrel::testing {

// As an operator would read it, a space between the fields.
inline constexpr std::string_view kWorkedExampleSpaced =
    "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01";
// The same beacon as the decoder normalises it.
inline constexpr std::string_view kWorkedExample =
    "QX1ZNVVANTREL500000EE1A2B025003500340033C00FF9C00F33B407E01";

// Its values by channel, to six significant digits where they are not whole.
inline constexpr auto kWorkedExampleValues = std::to_array<double>({
    5,
    0,
    25.0155,
    26,
    43,
    8.20512,
    4.97352,
    3.31802,
    7.65773,
    60,
    0,
    -523.7,
    243,
    25.1348,
    22.9781,
    126,
    1,
});
static_assert(kWorkedExampleValues.size() == kChannelCount, "one value per channel");

// With "6" as its mode (out of normal mode) only the 5 V bus changes.
inline constexpr double kBus5VoltOutOfNormalMode = 5.4696;

// The worked example with text written over fields, each {channel, text}
// from the start of that channel's field.
inline std::string WithFields(std::initializer_list<std::pair<int, std::string_view>> fields) {
    std::string line(kWorkedExample);
    for (const auto& [channel, text] : fields) {
        line.replace(std::size_t(ChannelTable[std::size_t(channel)].start - 1), text.size(), text);
    }
    return line;
}

inline std::string WithField(int channel, std::string_view text) {
    return WithFields({{channel, text}});
}

// A normalised beacon line as an operator would write it, a space before
// every field and before the unread character behind the mode.
inline std::string Spaced(std::string_view line) {
    std::string out(line.substr(0, BeaconHeader.size()));
    std::size_t at = BeaconHeader.size();
    for (const ChannelInfo& info : ChannelTable) {
        for (const std::size_t end :
             {std::size_t(info.start - 1), std::size_t(info.start - 1 + info.width)}) {
            if (end > at) {
                out += ' ';
                out += line.substr(at, end - at);
                at = end;
            }
        }
    }
    return out;
}

}  // namespace vantrel::testing
