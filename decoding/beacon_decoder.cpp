#include "beacon_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include "conversions.h"
#include "utf8.h"

namespace vantrel {
namespace {

// Stands in for any non-ASCII character of a line: it is never a hex digit
// and never part of the header, which is all that decoding asks of it.
constexpr char kOtherCharacter = '\x80';

// Room for a beacon's characters and for what is written past them: a space
// is stored and then not counted, so the bytes of a line take no branch on
// where its spaces fall.
using NormalisedLine = std::array<char, kBeaconLength + 8>;

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = kEveryByte * 0x80;

bool HasSpace(std::uint64_t word) {
    const std::uint64_t spaces = word ^ (kEveryByte * ' ');
    return ((spaces - kEveryByte) & ~spaces & kHighBits) != 0;
}

// Eight ASCII bytes with their letters a..z upper-cased. No byte carries into
// the next: each is below 0x80 and gains less than 0x20.
std::uint64_t AsciiUpper(std::uint64_t word) {
    const std::uint64_t fromA = word + kEveryByte * (0x80 - 'a');
    const std::uint64_t pastZ = word + kEveryByte * (0x80 - 'z' - 1);
    return word ^ (((fromA ^ pastZ) & kHighBits) >> 2);
}

// 1 for a character, 0 for a space, without a branch: where a CW decoder
// puts its gaps cannot be predicted.
std::size_t CountsAsCharacter(unsigned char b) {
    return std::size_t((b ^ ' ') + 0xFF) >> 8;
}

bool HeaderDiffers(const NormalisedLine& out) {
    return std::memcmp(out.data(), BeaconHeader.data(), BeaconHeader.size()) != 0;
}

// The bytes of a block stored from out[count] on: each is written, and
// counted unless it is a space. Spelled out byte by byte, not looped.
template <std::size_t... k>
std::size_t PutNonSpaces(const unsigned char* block, NormalisedLine& out, std::size_t count,
                         std::index_sequence<k...>) {
    ((out[count] = char(block[k]), count += CountsAsCharacter(block[k])), ...);
    return count;
}

// Eight ASCII bytes of a line stored from out[count] on, upper-cased and
// without spaces; returns the new count. Needs eight bytes of room.
std::size_t PutAsciiBlock(std::uint64_t word, NormalisedLine& out, std::size_t count) {
    word = AsciiUpper(word);
    if (!HasSpace(word)) {
        std::memcpy(out.data() + count, &word, sizeof word);
        return count + sizeof word;
    }
    unsigned char block[sizeof word];
    std::memcpy(block, &word, sizeof word);
    return PutNonSpaces(block, out, count, std::make_index_sequence<sizeof word>());
}

// The line upper-cased and without spaces, one byte per character, in out
// when it has the beacon's length and header; false otherwise. Stops reading
// as soon as the line can no longer be a beacon.
bool NormaliseBeaconLine(std::string_view line, NormalisedLine& out) {
    std::size_t count = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t before = count;
        std::uint64_t word = kHighBits;
        // Eight bytes at a time while they are ASCII and fit.
        if (line.size() - i >= sizeof word && count + sizeof word <= std::size_t(kBeaconLength)) {
            std::memcpy(&word, bytes + i, sizeof word);
        }
        if ((word & kHighBits) == 0) {
            count = PutAsciiBlock(word, out, count);
            i += sizeof word;
        } else {
            const unsigned char b = bytes[i];
            if (count == std::size_t(kBeaconLength) && b != ' ') {
                return false;
            }
            if (b < 0x80) {
                out[count] = (b >= 'a' && b <= 'z') ? char(b - 'a' + 'A') : char(b);
                count += CountsAsCharacter(b);
                ++i;
            } else {
                out[count++] = kOtherCharacter;
                // A byte that starts no valid sequence is a character of its own.
                i += std::max<std::size_t>(ValidUtf8Length(line.substr(i)), 1);
            }
        }
        // Most lines of a log are not beacons: give up on them early.
        if (before < BeaconHeader.size() && count >= BeaconHeader.size() && HeaderDiffers(out)) {
            return false;
        }
    }
    return count == std::size_t(kBeaconLength);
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

// The digits of a field of width characters, or -1 when one of them is no
// hexadecimal digit. Without a prefix or an early end to look for, the
// common case costs a few table look-ups.
template <std::size_t... k>
std::int32_t AllDigitsValue(std::string_view field, std::index_sequence<k...>) {
    static_assert(sizeof...(k) >= 1 && sizeof...(k) <= 4, "four digits make a 16-bit reading");
    const int digits[] = {HexDigit(field[k])...};
    const int notDigit = (digits[k] | ...);
    const std::int32_t value = (((digits[k] & 0xF) << (4 * (sizeof...(k) - 1 - k))) | ...);
    return notDigit < 0 ? -1 : value;
}

template <std::size_t width>
std::int32_t AllDigitsValue(std::string_view field) {
    return AllDigitsValue(field, std::make_index_sequence<width>());
}

// HexValue of a field of width characters.
template <std::size_t width>
std::int16_t FieldHexValue(std::string_view field) {
    const std::int32_t value = AllDigitsValue<width>(field);
    if (value < 0) {
        return HexValue(field);
    }
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

// Sets reading to the field's reading by its channel's conversion, or
// returns false when the conversion fails. Not an optional result: copying
// one through the stack stalls the decoder on every thermistor channel.
template <Conversion kind, std::size_t width>
bool Read(std::string_view field, double& reading) {
    if constexpr (kind == Conversion::Hex) {
        reading = double(FieldHexValue<width>(field));
        return true;
    } else if constexpr (kind == Conversion::StrictHex16) {
        static_assert(width == 4);
        const std::int32_t raw = AllDigitsValue<width>(field);
        if (raw < 0) {
            return false;
        }
        reading = double(static_cast<std::int16_t>(static_cast<std::uint16_t>(raw)));
        return true;
    } else {
        static_assert(kind == Conversion::Thermistor1024 || kind == Conversion::Thermistor255);
        const std::int32_t raw = FieldHexValue<width>(field);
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
    constexpr std::size_t width = channel == kBattery2VoltChannel ? 4 : std::size_t(info.width);
    double reading;
    if (Read<info.conversion, width>(field, reading)) {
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
    NormalisedLine normalised;
    if (!NormaliseBeaconLine(line, normalised)) {
        return std::nullopt;
    }
    DecodedBeacon beacon;
    DecodeChannels(std::string_view(normalised.data(), std::size_t(kBeaconLength)), beacon,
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
