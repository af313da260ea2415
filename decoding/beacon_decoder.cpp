#include "beacon_decoder.h"

#include <array>
#include <cstring>

#include "conversions.h"

namespace vantrel {
namespace {

// Stands in for any non-ASCII character of a line: it is never a hex digit
// and never part of the header, which is all that decoding asks of it.
constexpr char kOtherCharacter = '\x80';

// Length of the valid UTF-8 sequence starting at s[0], or 1 when the byte
// does not start one (a stray byte then counts as a character of its own).
std::size_t Utf8SequenceLength(const unsigned char* s, std::size_t available) {
    const unsigned char lead = s[0];
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        if (lead == 0xED)
            high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        if (lead == 0xF4)
            high = 0x8F;  // beyond U+10FFFF
    } else {
        return 1;
    }
    if (available < length)
        return 1;
    if (s[1] < low || s[1] > high)
        return 1;
    for (std::size_t i = 2; i < length; ++i) {
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 1;
    }
    return length;
}

// The line upper-cased and without spaces, one byte per character, when it
// has the beacon's length and header; nothing otherwise. Stops reading as
// soon as the line can no longer be a beacon.
std::optional<std::array<char, kBeaconLength>> NormaliseBeaconLine(std::string_view line) {
    std::array<char, kBeaconLength> out;
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char b = bytes[i];
        if (b == ' ') {
            ++i;
            continue;
        }
        if (count == out.size())
            return std::nullopt;
        if (b < 0x80) {
            out[count++] = (b >= 'a' && b <= 'z') ? char(b - 'a' + 'A') : char(b);
            ++i;
        } else {
            out[count++] = kOtherCharacter;
            i += Utf8SequenceLength(bytes + i, line.size() - i);
        }
        // Most lines of a log are not beacons: give up on them early.
        if (count == BeaconHeader.size() &&
            std::memcmp(out.data(), BeaconHeader.data(), BeaconHeader.size()) != 0) {
            return std::nullopt;
        }
    }
    if (count != out.size())
        return std::nullopt;
    return out;
}

}  // namespace

std::optional<DecodedBeacon> DecodeBeaconLine(std::string_view line) {
    const auto normalised = NormaliseBeaconLine(line);
    if (!normalised)
        return std::nullopt;
    const std::string_view text(normalised->data(), normalised->size());

    DecodedBeacon beacon;
    auto& v = beacon.frame.values;
    const auto field = [&](int channel) {
        const ChannelInfo& info = ChannelTable[std::size_t(channel)];
        return text.substr(std::size_t(info.start - 1), std::size_t(info.width));
    };
    const auto hex = [&](int channel) { return double(HexValue(field(channel))); };
    const auto store = [&](int channel, std::optional<double> value) {
        if (value) {
            v[std::size_t(channel)] = *value;
        } else {
            beacon.failed |= 1u << channel;
        }
    };

    v[0] = hex(0);
    v[1] = hex(1);
    store(2, ThermistorTemp1024(HexValue(field(2))));
    v[3] = hex(3);
    v[4] = hex(4);
    v[5] = hex(5) * 0.01386;
    // The 5 V bus is read through another divider in normal mode.
    v[6] = hex(6) * (v[0] == 5 ? 0.005865 : 0.00645);
    v[7] = hex(7) * 0.003988;
    {
        // Only the high byte of the battery 2 reading is sent.
        char padded[4] = {field(8)[0], field(8)[1], '0', '0'};
        v[8] = double(HexValue(std::string_view(padded, 4))) * 0.009971;
    }
    v[9] = hex(9);
    v[10] = hex(10);
    if (const auto raw = StrictHex16(field(11))) {
        v[11] = double(*raw) * 0.005237 * 1000;
    } else {
        beacon.failed |= 1u << 11;
    }
    if (const auto raw = StrictHex16(field(12))) {
        v[12] = double(*raw);
    } else {
        beacon.failed |= 1u << 12;
    }
    store(13, ThermistorTemp255(HexValue(field(13))));
    store(14, ThermistorTemp255(HexValue(field(14))));
    v[15] = hex(15);
    v[16] = hex(16);
    return beacon;
}

namespace {

// The CR LF that ends the line starting at lineStart, or nullptr. A lone CR
// or LF belongs to the line.
const char* FindLineEnd(const char* lineStart, const char* end) {
    for (const char* search = lineStart; search < end;) {
        const auto* lf =
            static_cast<const char*>(std::memchr(search, '\n', std::size_t(end - search)));
        if (lf == nullptr)
            return nullptr;
        if (lf > lineStart && lf[-1] == '\r')
            return lf - 1;
        search = lf + 1;
    }
    return nullptr;
}

}  // namespace

void DecodeBeaconText(std::string_view text, FrameStore& store) {
    store.BeginPass();
    const char* const end = text.data() + text.size();
    // Pointers, not a line counter: a text may hold far more lines than any
    // small index would reach.
    for (const char* lineStart = text.data(); !text.empty();) {
        const char* lineEnd = FindLineEnd(lineStart, end);
        const std::string_view line(lineStart, std::size_t((lineEnd ? lineEnd : end) - lineStart));
        if (const auto beacon = DecodeBeaconLine(line)) {
            // Once the store is full, no later line can change it.
            if (!store.Append(beacon->frame, beacon->failed))
                break;
        }
        if (lineEnd == nullptr)
            break;
        lineStart = lineEnd + 2;
    }
    store.EndPass();
}

}  // namespace vantrel
