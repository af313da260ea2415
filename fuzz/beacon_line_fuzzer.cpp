// One line of decoder text through the beacon line judge, and through the
// text rule that also reads doubt marks and a timing prefix.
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

// The channels whose fields hold the character at this 0-based position of a
// normalised line.
std::uint32_t ChannelsAt(std::size_t position) {
    std::uint32_t channels = 0;
    for (std::size_t c = 0; c < vantrel::ChannelTable.size(); ++c) {
        const auto& info = vantrel::ChannelTable[c];
        if (position + 1 >= std::size_t(info.start) &&
            position + 1 < std::size_t(info.start + info.width)) {
            channels |= 1u << c;
        }
    }
    return channels;
}

// The line without a prefix of the given number of tab-ended fields.
std::string_view WithoutPrefix(std::string_view line, std::size_t prefixFields) {
    for (std::size_t i = 0; i < prefixFields; ++i) {
        line.remove_prefix(line.find('\t') + 1);
    }
    return line;
}

// The text without the '*' that follow a character: what the text rule
// reads of a marked line, worked out apart from it.
std::string Unmarked(std::string_view text) {
    std::string out;
    bool afterCharacter = false;
    for (const char c : text) {
        if (c == '*' && afterCharacter) {
            afterCharacter = false;
            continue;
        }
        out += c;
        // A byte inside a UTF-8 sequence is part of a character too.
        afterCharacter = c != ' ' && c != '*';
    }
    return out;
}

// A judged beacon that the old rule did not accept reads as the text behind
// its prefix does, as it stands when that is a beacon ('*' and all, without
// doubt), else without its marks; only a marked line has doubt.
void CheckMarkedOrTimed(std::string_view line, const vantrel::JudgedLine& judged) {
    using vantrel::fuzz::Require;
    const std::size_t prefixFields =
        judged.timing ? (judged.timing->toneHz.has_value() ? 3 : 2) : 0;
    const std::string_view text = WithoutPrefix(line, prefixFields);
    if (const auto asItStands = vantrel::DecodeBeaconLine(text)) {
        Require(judged.timing.has_value(), "a line behind no prefix was tried as it stands");
        Require(SameBeacon(judged.beacon, *asItStands) && judged.beacon.doubtful == 0,
                "the text behind a prefix is read as it stands when that is a beacon");
        return;
    }
    const auto plain = vantrel::DecodeBeaconLine(Unmarked(text));
    Require(plain.has_value(), "a marked or timed beacon is a beacon without its marks and prefix");
    Require(SameBeacon(judged.beacon, *plain), "marks and prefix do not change the values");
    Require(judged.beacon.doubtful == 0 || text.find('*') != text.npos,
            "only a marked line has doubtful channels");
}

// The accepted line, canonical and ASCII, marked behind one character and
// given a timing prefix: still the same beacon, the marked channel doubtful.
void CheckMarkingABeacon(const std::string& canonical, const vantrel::DecodedBeacon& beacon,
                         std::size_t position) {
    using vantrel::fuzz::Require;
    std::string marked = canonical;
    marked.insert(position + 1, "*");
    const auto judged = vantrel::JudgeBeaconLine("00:01:07.3\t-7.5\t" + marked);
    Require(judged.verdict == vantrel::LineVerdict::Beacon, "a marked, timed beacon is a beacon");
    Require(SameBeacon(judged.beacon, beacon), "a mark does not change the values");
    Require(judged.beacon.doubtful == ChannelsAt(position),
            "the channel of the marked character is doubtful, no other");
    Require(judged.timing && judged.timing->seconds == 67.3 && judged.timing->snrDb == -7.5,
            "the prefix gives the time and SNR");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vantrel::fuzz::Require;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const auto beacon = vantrel::DecodeBeaconLine(line);

    const auto canonical = vantrel::DecodeBeaconLine(Canonical(line));
    Require(beacon.has_value() == canonical.has_value(),
            "case and spaces do not change whether a line is a beacon");
    const vantrel::JudgedLine judged = vantrel::JudgeBeaconLine(line);
    if (beacon) {
        Require(judged.verdict == vantrel::LineVerdict::Beacon &&
                    SameBeacon(judged.beacon, *beacon) && judged.beacon.doubtful == 0 &&
                    !judged.timing,
                "a line the old rule accepts is read exactly as it reads it");
    } else if (judged.verdict == vantrel::LineVerdict::Beacon) {
        CheckMarkedOrTimed(line, judged);
    }
    if (!beacon) {
        return 0;
    }
    const std::string canonicalLine = Canonical(line);
    // A '*' of the line's own (at the unread position) would read as a mark.
    if (canonicalLine.size() == std::size_t(vantrel::kBeaconLength) &&
        canonicalLine.find('*') == std::string::npos) {
        CheckMarkingABeacon(canonicalLine, *beacon, size % canonicalLine.size());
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
