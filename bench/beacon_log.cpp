/*
 * Builds synthetic CW decoder log text from one splitmix64 stream. AppendLine picks a beacon or
 * noise, AppendBeacon writes one hex reading per channel at the columns ChannelTable gives, and
 * AppendNoise writes phrases, cut-off beacons, empty lines or random characters. Every choice
 * draws from the single m_state through Below, so the order of draws fixes the whole log for a
 * seed; adding, removing or reordering a draw changes every line after it.
 */
#include "beacon_log.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "beacon_decoder.h"
#include "channel_table.h"

namespace vantrel {
namespace {

// Writes the low `digits` hex digits, most significant first, and drops higher bits: value 0x1F3
// with digits 2 gives "F3". digits 0 appends nothing.
void AppendHex(std::string& out, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
        out += kDigits[(value >> shift) & 0xF];
    }
}

}  // namespace

std::uint32_t BeaconLogGenerator::Next() {
    // splitmix64: fast, and good enough to vary the text.
    std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // Returns the upper 32 bits of the mixed 64-bit value.
    return std::uint32_t((z ^ (z >> 31)) >> 32);
}

void BeaconLogGenerator::AppendBeacon(std::string& out, Style style) {
    const std::uint32_t modeRoll = Below(10);
    // Rolls 0–6 give mode 5 (7 in 10), 7–8 give 6, and 9 gives 10.
    const std::uint32_t mode = modeRoll < 7 ? 5 : modeRoll < 9 ? 6 : 10;
    // One beacon in 100 reads 0; the rest fall in 0x0F0..0x12F.
    const std::uint32_t batteryTemp = Below(100) == 0 ? 0 : 0x0F0 + Below(0x40);
    // Spans -300..299 as 16-bit two's complement: a roll of 100 gives -200, written as FF38.
    const std::uint32_t current = std::uint32_t(std::int32_t(Below(600)) - 300) & 0xFFFF;
    // Raw readings in channel order, drawn in this order.
    const auto readings = std::to_array<std::uint32_t>({
        mode,
        Below(8) == 0 ? Below(256) : 0,
        batteryTemp,
        Below(256),
        Below(256),
        0x240 + Below(0x20),
        0x340 + Below(0x20),
        0x330 + Below(0x15),
        3,
        Below(256),
        Below(2),
        current,
        Below(4) == 0 ? Below(0x10000) : 0x00F3,
        0x38 + Below(0x10),
        0x38 + Below(0x10),
        Below(256),
        Below(256),
    });
    static_assert(readings.size() == kChannelCount, "a reading for every channel");
    // Lets the LowerCase pass touch only this beacon and not text already in out.
    const std::size_t start = out.size();
    out += BeaconHeader;
    const auto appendField = [&](std::uint32_t value, int digits) {
        // Spaced and LowerCase put one space before every field, filler included; Irregular puts
        // one or two before about a third of them; Dense puts none.
        if (style == Style::Spaced || style == Style::LowerCase) {
            out += ' ';
        } else if (style == Style::Irregular && Below(3) == 0) {
            out.append(1 + Below(2), ' ');
        }
        AppendHex(out, value, digits);
    };
    // Position is the 1-based column after the header. A channel starting past it gets zero digits
    // first: at position 10, a channel at 12 gets "00".
    int position = int(BeaconHeader.size()) + 1;
    for (std::size_t c = 0; c < readings.size(); ++c) {
        const ChannelInfo& info = ChannelTable[c];
        if (info.start > position) {
            appendField(0, info.start - position);  // characters nobody reads
        }
        appendField(readings[c], info.width);
        // Spaces are not counted, so columns match the Dense layout in every style.
        position = info.start + info.width;
    }
    if (style == Style::LowerCase) {
        for (std::size_t i = start; i < out.size(); ++i) {
            if (out[i] >= 'A' && out[i] <= 'Z') {
                out[i] = char(out[i] - 'A' + 'a');
            }
        }
    }
}

void BeaconLogGenerator::AppendDenseBeacon(std::string& out) {
    AppendBeacon(out, Style::Dense);
}

void BeaconLogGenerator::AppendNoise(std::string& out) {
    static constexpr std::array<std::string_view, 6> kPhrases = {
        "CQ CQ CQ DE QZ9XR QZ9XR K",
        "QZ9XR DE DL1ABC UR RST 599 599 BK",
        "RST 579 579 TU 73",
        "VVV VVV VVV DE QX1ZNV",
        "73 DE QZ9XR SK",
        "= QRL? QRL? =",
    };
    static constexpr std::string_view kCwAlphabet = "ETIANMSURWDKGOHVF5LP4JBXCYZQ3 2EEETTT";
    // Three in 10 are phrases, two in 10 cut beacons, one in 10 an empty line, four in 10 random
    // characters.
    switch (Below(10)) {
        case 0:
        case 1:
        case 2:
            out += kPhrases[Below(kPhrases.size())];
            break;
        case 3:
        case 4: {
            // A beacon that faded before its end.
            std::string beacon;
            AppendBeacon(beacon, Below(2) == 0 ? Style::Spaced : Style::Dense);
            // Keeps from 5 to size-2 characters, so the cut beacon is always at least two short.
            // It needs a beacon longer than 6 characters.
            out.append(beacon, 0, 5 + Below(std::uint32_t(beacon.size()) - 6));
            break;
        }
        case 5:
            break;  // an empty line
        default: {
            // Between 3 and 72 characters.
            const std::uint32_t length = 3 + Below(70);
            for (std::uint32_t i = 0; i < length; ++i) {
                out += kCwAlphabet[Below(kCwAlphabet.size())];
            }
            break;
        }
    }
}

void BeaconLogGenerator::AppendLine(std::string& out) {
    if (Below(10) < 3) {
        // Below(4) picks each Style in declaration order with equal chance.
        AppendBeacon(out, static_cast<Style>(Below(4)));
    } else {
        AppendNoise(out);
    }
    // Every line gets CR LF, the empty noise line too.
    out += "\r\n";
}

}  // namespace vantrel
