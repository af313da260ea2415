#include "beacon_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "conversions.h"
#include "utf8.h"

namespace vantrel {
namespace {

// Stands in for any non-ASCII character of a line: it is never a hex digit
// and never part of the header, which is all that decoding asks of it.
constexpr char kOtherCharacter = '\x80';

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
        if (count == out.size()) {
            return std::nullopt;
        }
        if (b < 0x80) {
            out[count++] = (b >= 'a' && b <= 'z') ? char(b - 'a' + 'A') : char(b);
            ++i;
        } else {
            out[count++] = kOtherCharacter;
            // A byte that starts no valid sequence is a character of its own.
            i += std::max<std::size_t>(ValidUtf8Length(line.substr(i)), 1);
        }
        // Most lines of a log are not beacons: give up on them early.
        if (count == BeaconHeader.size() &&
            std::memcmp(out.data(), BeaconHeader.data(), BeaconHeader.size()) != 0) {
            return std::nullopt;
        }
    }
    if (count != out.size()) {
        return std::nullopt;
    }
    return out;
}

// Every field lies behind the header and inside the line.
static_assert([] {
    for (const ChannelInfo& info : ChannelTable) {
        if (info.start <= int(BeaconHeader.size()) || info.width < 1 ||
            info.start - 1 + info.width > kBeaconLength) {
            return false;
        }
    }
    return true;
}());

// Sets reading to the field's reading by its channel's conversion, or
// returns false when the conversion fails. Not an optional result: copying
// one through the stack stalls the decoder on every thermistor channel.
template <Conversion kind>
bool Read(std::string_view field, double& reading) {
    if constexpr (kind == Conversion::Hex) {
        reading = double(HexValue(field));
        return true;
    } else if constexpr (kind == Conversion::StrictHex16) {
        const auto raw = StrictHex16(field);
        if (!raw) {
            return false;
        }
        reading = double(*raw);
        return true;
    } else {
        static_assert(kind == Conversion::Thermistor1024 || kind == Conversion::Thermistor255);
        const std::int32_t raw = HexValue(field);
        const auto temperature =
            kind == Conversion::Thermistor1024 ? ThermistorTemp1024(raw) : ThermistorTemp255(raw);
        if (!temperature) {
            return false;
        }
        reading = *temperature;
        return true;
    }
}

// One channel of a normalised beacon line, straight from its row. The row
// is a compile-time constant here, so each channel compiles to the code one
// would write out for it by hand.
template <std::size_t channel>
void DecodeChannel(std::string_view text, DecodedBeacon& beacon) {
    constexpr ChannelInfo info = ChannelTable[channel];
    std::string_view field = text.substr(std::size_t(info.start - 1), std::size_t(info.width));
    char padded[4];
    if constexpr (channel == kBattery2VoltChannel) {
        // Only the high byte of the battery 2 reading is sent.
        static_assert(info.width == 2);
        padded[0] = field[0];
        padded[1] = field[1];
        padded[2] = '0';
        padded[3] = '0';
        field = std::string_view(padded, 4);
    }
    double perCount = info.scale.perCount;
    if constexpr (channel == kBus5VoltChannel) {
        // The 5 V bus is read through another divider in normal mode.
        static_assert(kModeChannel < kBus5VoltChannel, "the mode is decoded first");
        if (beacon.frame.values[kModeChannel] == kNormalMode) {
            perCount = kBus5VoltsPerCountInNormalMode;
        }
    }
    double reading;
    if (Read<info.conversion>(field, reading)) {
        beacon.frame.values[channel] = reading * perCount * info.scale.toUnit;
    } else {
        beacon.failed |= 1u << channel;
    }
}

template <std::size_t... channel>
void DecodeChannels(std::string_view text, DecodedBeacon& beacon, std::index_sequence<channel...>) {
    // In channel order: the 5 V bus reads the mode decoded before it.
    (DecodeChannel<channel>(text, beacon), ...);
}

}  // namespace

std::optional<DecodedBeacon> DecodeBeaconLine(std::string_view line) {
    const auto normalised = NormaliseBeaconLine(line);
    if (!normalised) {
        return std::nullopt;
    }
    DecodedBeacon beacon;
    DecodeChannels(std::string_view(normalised->data(), normalised->size()), beacon,
                   std::make_index_sequence<kChannelCount>());
    return beacon;
}

namespace {

// The CR LF that ends the line starting at lineStart, or nullptr. A lone CR
// or LF belongs to the line.
const char* FindLineEnd(const char* lineStart, const char* end) {
    for (const char* search = lineStart; search < end;) {
        const auto* lf =
            static_cast<const char*>(std::memchr(search, '\n', std::size_t(end - search)));
        if (lf == nullptr) {
            return nullptr;
        }
        if (lf > lineStart && lf[-1] == '\r') {
            return lf - 1;
        }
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
        const JudgedLine judged = JudgeBeaconLine(line);
        if (judged.verdict == LineVerdict::Beacon) {
            // Once the store is full, no later line can change it.
            if (!store.Append(judged.beacon.frame, judged.beacon.failed, judged.beacon.doubtful,
                              judged.timing)) {
                break;
            }
        }
        if (lineEnd == nullptr) {
            break;
        }
        lineStart = lineEnd + 2;
    }
    store.EndPass();
}

}  // namespace vantrel
