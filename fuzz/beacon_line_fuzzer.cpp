// One line of decoder text through the beacon line judge.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "beacon_decoder.h"
#include "channel_table.h"
#include "fuzz_check.h"

namespace {

// Channels whose conversion can fail; HexValue always gives a value.
constexpr std::uint32_t kFallibleChannels = [] {
    std::uint32_t mask = 0;
    for (std::size_t c = 0; c < vantrel::ChannelTable.size(); ++c) {
        if (vantrel::ChannelTable[c].conversion != vantrel::Conversion::Hex) {
            mask |= 1u << c;
        }
    }
    return mask;
}();

// The line as the judge sees it: ASCII upper-cased, spaces gone. A space
// right after a non-ASCII byte stays: without it, stray bytes on both sides
// could join into one valid UTF-8 character and change the line's length.
std::string Canonical(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool afterAscii = i == 0 || static_cast<unsigned char>(line[i - 1]) < 0x80;
        if (c == ' ' && afterAscii) {
            continue;
        }
        out += (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    return out;
}

bool SameBeacon(const vantrel::DecodedBeacon& a, const vantrel::DecodedBeacon& b) {
    return a.frame.values == b.frame.values && a.failed == b.failed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantrel::fuzz::Require;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto beacon = vantrel::DecodeBeaconLine(line);

    const auto canonical = vantrel::DecodeBeaconLine(Canonical(line));
    Require(beacon.has_value() == canonical.has_value(),
            "case and spaces do not change whether a line is a beacon");
    if (!beacon) {
        return 0;
    }
    Require(SameBeacon(*beacon, *canonical), "case and spaces do not change the values");
    Require(line.size() >= std::size_t(vantrel::kBeaconLength), "a beacon has 59 characters");
    Require((beacon->failed & ~kFallibleChannels) == 0, "only converted channels can fail");
    for (int c = 0; c < vantrel::kChannelCount; ++c) {
        const double value = beacon->frame.values[std::size_t(c)];
        Require(std::isfinite(value), "every channel value is finite");
        if (beacon->failed & (1u << c)) {
            Require(value == 0, "a failed channel holds 0");
        }
    }
    return 0;
}
