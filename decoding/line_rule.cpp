// The text rule's second look at a line that is not a beacon as it stands:
// a timing prefix in front and doubt marks behind characters are taken off.
#include <chrono>
#include <cstring>
#include <string>

#include "beacon_decoder.h"
#include "utf8.h"

namespace vantrel {
namespace {

constexpr char kDoubtMark = '*';

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads count digits at text[at...] into value; false when they are not digits.
bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!IsDigit(text[i])) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool Expect(std::string_view text, std::size_t at, char c) {
    return at < text.size() && text[at] == c;
}

// "HH:MM:SS.s", hours of two digits or more: seconds from the first sample.
std::optional<double> ParseOffset(std::string_view field) {
    std::size_t hourDigits = 0;
    while (hourDigits < field.size() && IsDigit(field[hourDigits])) {
        ++hourDigits;
    }
    int minutes = 0;
    int seconds = 0;
    int tenths = 0;
    if (hourDigits < 2 || hourDigits > 9 || field.size() != hourDigits + 8 ||
        !Expect(field, hourDigits, ':') || !Digits(field, hourDigits + 1, 2, minutes) ||
        !Expect(field, hourDigits + 3, ':') || !Digits(field, hourDigits + 4, 2, seconds) ||
        !Expect(field, hourDigits + 6, '.') || !Digits(field, hourDigits + 7, 1, tenths) ||
        minutes > 59 || seconds > 59) {
        return std::nullopt;
    }
    double hours = 0;
    for (std::size_t i = 0; i < hourDigits; ++i) {
        hours = hours * 10 + (field[i] - '0');
    }
    return hours * 3600 + minutes * 60 + seconds + tenths / 10.0;
}

// "YYYY-MM-DDTHH:MM:SS.sZ", one to three decimals: milliseconds since the epoch.
std::optional<std::int64_t> ParseUtc(std::string_view field) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
    const std::size_t decimals = field.size() >= 22 ? field.size() - 21 : 0;
    if (decimals < 1 || decimals > 3 || !Digits(field, 0, 4, year) || !Expect(field, 4, '-') ||
        !Digits(field, 5, 2, month) || !Expect(field, 7, '-') || !Digits(field, 8, 2, day) ||
        !Expect(field, 10, 'T') || !Digits(field, 11, 2, hour) || !Expect(field, 13, ':') ||
        !Digits(field, 14, 2, minute) || !Expect(field, 16, ':') || !Digits(field, 17, 2, second) ||
        !Expect(field, 19, '.') || !Digits(field, 20, decimals, fraction) ||
        !Expect(field, 20 + decimals, 'Z') || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    const int toMilliseconds[] = {0, 100, 10, 1};
    const std::int64_t dayStart =
        duration_cast<std::chrono::milliseconds>(sys_days(date).time_since_epoch()).count();
    return dayStart + ((hour * 60 + minute) * 60 + second) * std::int64_t(1000) +
           fraction * toMilliseconds[decimals];
}

// A plain decimal number: an optional minus, digits, optionally a point and
// more digits.
std::optional<double> ParseDecimal(std::string_view field, bool signAllowed) {
    std::size_t at = signAllowed && field.starts_with('-') ? 1 : 0;
    const std::size_t whole = at;
    while (at < field.size() && IsDigit(field[at])) {
        ++at;
    }
    if (at == whole || at > whole + 6) {
        return std::nullopt;
    }
    if (at < field.size()) {
        const std::size_t point = at++;
        while (at < field.size() && IsDigit(field[at])) {
            ++at;
        }
        if (field[point] != '.' || at == point + 1 || at != field.size() || at > point + 4) {
            return std::nullopt;
        }
    }
    return std::stod(std::string(field));
}

// Splits off the prefix of the exact form vantrel-cw writes; nothing when the
// line has none, also for a tab or another log's time stamp before a beacon.
std::optional<LineTiming> SplitTimingPrefix(std::string_view& line) {
    std::string_view fields[3];
    std::size_t count = 0;
    std::size_t at = 0;
    LineTiming timing;
    for (; count < 3; ++count) {
        const std::size_t tab = line.find('\t', at);
        if (tab == std::string_view::npos) {
            break;
        }
        fields[count] = line.substr(at, tab - at);
        at = tab + 1;
        // The third field is a tone only where it is a number; else it is text.
        if (count == 2 && !ParseDecimal(fields[2], false)) {
            break;
        }
    }
    if (count < 2) {
        return std::nullopt;
    }
    timing.seconds = ParseOffset(fields[0]);
    if (!timing.seconds) {
        timing.utcMilliseconds = ParseUtc(fields[0]);
        if (!timing.utcMilliseconds) {
            return std::nullopt;
        }
    }
    const auto snr = ParseDecimal(fields[1], true);
    if (!snr) {
        return std::nullopt;
    }
    timing.snrDb = *snr;
    std::size_t textStart = fields[1].data() + fields[1].size() + 1 - line.data();
    if (count == 3) {
        timing.toneHz = ParseDecimal(fields[2], false);
        textStart = fields[2].data() + fields[2].size() + 1 - line.data();
    }
    line.remove_prefix(textStart);
    return timing;
}

// The line without the doubt marks that follow its characters, and which of
// its characters (spaces not counted) carried one.
struct Unmarked {
    std::string text;
    std::uint64_t marked = 0;  // bit k: the k-th character, from 0
};

Unmarked TakeOffMarks(std::string_view line) {
    Unmarked out;
    out.text.reserve(line.size());
    std::size_t characters = 0;
    bool afterCharacter = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == kDoubtMark && afterCharacter) {
            if (characters - 1 < 64) {
                out.marked |= std::uint64_t(1) << (characters - 1);
            }
            afterCharacter = false;
            ++i;
            continue;
        }
        const std::size_t length = static_cast<unsigned char>(c) < 0x80
                                       ? 1
                                       : std::max<std::size_t>(ValidUtf8Length(line.substr(i)), 1);
        out.text.append(line.substr(i, length));
        i += length;
        afterCharacter = c != ' ' && c != kDoubtMark;
        if (c != ' ') {
            ++characters;
        }
    }
    return out;
}

// Whether the line, upper-cased and without spaces, begins with the header.
bool BeginsWithHeader(std::string_view line) {
    std::size_t matched = 0;
    for (const char c : line) {
        if (c == ' ') {
            continue;
        }
        const char upper = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        if (upper != BeaconHeader[matched]) {
            return false;
        }
        if (++matched == BeaconHeader.size()) {
            return true;
        }
    }
    return false;
}

std::uint32_t DoubtfulChannels(std::uint64_t markedCharacters) {
    std::uint32_t doubtful = 0;
    for (std::size_t c = 0; c < ChannelTable.size(); ++c) {
        const ChannelInfo& info = ChannelTable[c];
        const std::uint64_t field = ((std::uint64_t(1) << info.width) - 1) << (info.start - 1);
        if ((markedCharacters & field) != 0) {
            doubtful |= 1u << c;
        }
    }
    return doubtful;
}

// The line without its prefix: as it stands, then without its marks.
JudgedLine JudgeText(std::string_view text, bool asItStandsTried) {
    JudgedLine judged;
    if (!asItStandsTried) {
        if (auto beacon = DecodeBeaconLine(text)) {
            judged.verdict = LineVerdict::Beacon;
            judged.beacon = *beacon;
            return judged;
        }
    }
    if (std::memchr(text.data(), kDoubtMark, text.size()) == nullptr) {
        if (BeginsWithHeader(text)) {
            judged.verdict = LineVerdict::DamagedBeacon;
        }
        return judged;
    }
    const Unmarked unmarked = TakeOffMarks(text);
    if (auto beacon = DecodeBeaconLine(unmarked.text)) {
        judged.verdict = LineVerdict::Beacon;
        judged.beacon = *beacon;
        judged.beacon.doubtful = DoubtfulChannels(unmarked.marked);
        return judged;
    }
    if (BeginsWithHeader(unmarked.text)) {
        judged.verdict = LineVerdict::DamagedBeacon;
    }
    return judged;
}

}  // namespace

JudgedLine JudgeBeaconLine(std::string_view line) {
    if (auto beacon = DecodeBeaconLine(line)) {
        JudgedLine judged;
        judged.verdict = LineVerdict::Beacon;
        judged.beacon = *beacon;
        return judged;
    }
    std::string_view text = line;
    std::optional<LineTiming> timing;
    if (std::memchr(line.data(), '\t', line.size()) != nullptr) {
        timing = SplitTimingPrefix(text);
    }
    JudgedLine judged = JudgeText(text, !timing.has_value());
    if (judged.verdict != LineVerdict::Other) {
        judged.timing = timing;
    }
    return judged;
}

}  // namespace vantrel
