// vantrel-decode's input handling: a log fed in pieces of any size through
// the line scanner, and the records written for it read back, marked and
// timed lines among them.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "beacon_line_scanner.h"
#include "fuzz_check.h"
#include "record_writer.h"
#include "start_time.h"

namespace {

using vantrel::DecodedBeacon;

// Milliseconds since 1970 of 0000-01-01T00:00:00Z and 10000-01-01T00:00:00Z.
constexpr std::int64_t kFirstUtcOfYear0 = -62'167'219'200'000;
constexpr std::int64_t kLastUtcOfYear9999 = 253'402'300'800'000;
using vantrel::fuzz::Require;

using vantrel::LineTiming;

struct Found {
    std::uint64_t line;
    DecodedBeacon beacon;
    std::optional<LineTiming> timing;  // from the line's prefix
};

class CollectingSink : public vantrel::BeaconSink {
public:
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                     const LineTiming* timing) override {
        m_found.push_back({line, beacon, timing ? std::optional(*timing) : std::nullopt});
    }
    const std::vector<Found>& found() const { return m_found; }

private:
    std::vector<Found> m_found;
};

struct Reference {
    std::vector<Found> found;
    std::uint64_t lines = 0;
    std::uint64_t damaged = 0;
};

// Lines end at LF and lose one CR before it; a last line without LF counts
// and keeps its CR.
Reference ReadLineByLine(std::string_view log) {
    Reference reference;
    while (!log.empty()) {
        const std::size_t lineFeed = log.find('\n');
        std::string_view line = log.substr(0, lineFeed);
        if (lineFeed != log.npos && line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        ++reference.lines;
        const vantrel::JudgedLine judged = vantrel::JudgeBeaconLine(line);
        if (judged.verdict == vantrel::LineVerdict::Beacon) {
            reference.found.push_back({reference.lines, judged.beacon, judged.timing});
        }
        reference.damaged += judged.verdict == vantrel::LineVerdict::DamagedBeacon ? 1 : 0;
        log.remove_prefix(lineFeed == log.npos ? log.size() : lineFeed + 1);
    }
    return reference;
}

bool SameTiming(const std::optional<LineTiming>& a, const std::optional<LineTiming>& b) {
    return a.has_value() == b.has_value() &&
           (!a || (a->seconds == b->seconds && a->utcMilliseconds == b->utcMilliseconds &&
                   a->snrDb == b->snrDb && a->toneHz == b->toneHz));
}

bool SameFound(const std::vector<Found>& a, const std::vector<Found>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].line != b[i].line || a[i].beacon.frame.values != b[i].beacon.frame.values ||
            a[i].beacon.failed != b[i].beacon.failed ||
            a[i].beacon.doubtful != b[i].beacon.doubtful || !SameTiming(a[i].timing, b[i].timing)) {
            return false;
        }
    }
    return true;
}

// Piece sizes from a small seed: many tiny pieces split CR from LF and
// lines inside their spaces; a seed of 0 feeds the log whole.
void FeedInPieces(vantrel::BeaconLineScanner& scanner, std::string_view log, unsigned seed) {
    std::uint32_t state = seed * 2654435761u + 1;
    while (!log.empty()) {
        std::size_t piece = log.size();
        if (seed != 0) {
            state = state * 1664525u + 1013904223u;
            piece = 1 + (state >> 16) % (seed * 4);
        }
        piece = std::min(piece, log.size());
        scanner.Feed(log.substr(0, piece));
        log.remove_prefix(piece);
    }
    scanner.Finish();
}

// Beacons without a prefix: odd lines stand for beacons heard in a
// recording and even ones for those of a log, as in a run over both. The
// time and SNR are any bit pattern, not finite on every fourth odd line, and
// every fourth one gives a UTC time instead of an offset.
std::optional<LineTiming> TimingFor(const Found& found) {
    if (found.timing) {
        return found.timing;
    }
    const std::uint64_t line = found.line;
    if (line % 2 == 0) {
        return std::nullopt;
    }
    const auto mix = [](std::uint64_t x) {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    LineTiming timing;
    timing.snrDb = std::bit_cast<double>(mix(~line));
    if (line % 8 == 1) {
        timing.seconds = std::numeric_limits<double>::quiet_NaN();
        timing.snrDb = std::numeric_limits<double>::infinity();
    } else if (line % 8 == 3) {
        timing.utcMilliseconds = std::int64_t(mix(line) % std::uint64_t(kLastUtcOfYear9999));
    } else if (line % 8 == 5) {
        timing.seconds = double(mix(line) % 100'000'000) / 10;  // a plausible offset
    } else {
        timing.seconds = std::bit_cast<double>(mix(line));
    }
    return timing;
}

// What a record says of when and how strong a beacon was heard.
struct Placement {
    std::optional<double> seconds;
    std::optional<double> snrDb;
    std::optional<std::int64_t> utc;
};

// Worked out apart from the writer: an offset places the beacon in UTC once
// the start is known (and the offset is one of a recording, under some
// thousand years), a UTC time places it in the recording.
Placement Expected(const Found& found, std::optional<std::int64_t> start) {
    const auto timing = TimingFor(found);
    Placement placement;
    if (!timing) {
        return placement;
    }
    placement.snrDb = timing->snrDb;
    if (timing->seconds) {
        placement.seconds = timing->seconds;
        if (start && std::fabs(*timing->seconds) < 1e11) {
            placement.utc = *start + std::llround(*timing->seconds * 1000);
        }
    } else if (timing->utcMilliseconds) {
        placement.utc = timing->utcMilliseconds;
        if (start) {
            placement.seconds = double(*timing->utcMilliseconds - *start) / 1000;
        }
    }
    return placement;
}

// Whether a measure was written as the value, or left out when there is
// none or it is not finite.
bool MeasureMatches(std::optional<double> expected, bool present, double value) {
    const bool shown = expected.has_value() && std::isfinite(*expected);
    return present == shown && (!present || value == *expected);
}

// Whether the UTC text is the expected time; a time outside the years 0 to
// 9999 is only checked to be there.
bool UtcMatches(std::optional<std::int64_t> expected, std::string_view text) {
    if (!expected) {
        return text.empty();
    }
    if (*expected < kFirstUtcOfYear0 || *expected >= kLastUtcOfYear9999) {
        return !text.empty();
    }
    return text.size() == 24 && vantrel::ParseUtcTime(text) == expected;
}

std::string Written(std::string_view format, std::string_view source,
                    std::optional<std::int64_t> start, const std::vector<Found>& found) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Require(out != nullptr, "an in-memory stream opens");
    vantrel::RecordWriter writer(vantrel::MakeRecordFormat(format), out);
    writer.WriteHeader();
    writer.BeginSource(source, start);
    for (const Found& f : found) {
        const auto timing = TimingFor(f);
        writer.BeaconFound(f.line, f.beacon, timing ? &*timing : nullptr);
    }
    Require(writer.Flush(), "writing to memory succeeds");
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

// The keys of the doubtful channels in channel order.
std::vector<std::string> DoubtfulKeys(const DecodedBeacon& beacon) {
    std::vector<std::string> keys;
    for (std::size_t c = 0; c < vantrel::ChannelTable.size(); ++c) {
        if ((beacon.doubtful >> c & 1u) != 0) {
            keys.emplace_back(vantrel::ChannelTable[c].recordKey);
        }
    }
    return keys;
}

bool ChannelMatches(const DecodedBeacon& beacon, std::size_t channel, bool present, double value) {
    const bool failed = (beacon.failed >> channel & 1u) != 0;
    return present != failed && (!present || value == beacon.frame.values[channel]);
}

void CheckJsonLines(const std::string& text, std::optional<std::int64_t> start,
                    const std::vector<Found>& found) {
    std::size_t record = 0;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        Require(end != rest.npos, "every JSON record ends with LF");
        // Throws, and so crashes the target, when the line is not JSON.
        const auto object = nlohmann::json::parse(rest.substr(0, end));
        Require(record < found.size(), "one JSON record per beacon");
        const Found& f = found[record];
        Require(object.at("frame") == record + 1 && object.at("line") == f.line,
                "JSON records are numbered and keep their line");
        Require(object.size() == 7 + vantrel::kChannelCount, "a JSON record has 24 keys");
        const Placement placement = Expected(f, start);
        for (const auto& [key, expected] :
             {std::pair{"time", placement.seconds}, std::pair{"snr_db", placement.snrDb}}) {
            const auto& cell = object.at(key);
            Require(MeasureMatches(expected, !cell.is_null(),
                                   cell.is_null() ? 0.0 : cell.get<double>()),
                    "time and SNR read back as given; null for a log or when not finite");
        }
        for (std::size_t c = 0; c < vantrel::ChannelTable.size(); ++c) {
            const auto& cell = object.at(std::string(vantrel::ChannelTable[c].recordKey));
            Require(ChannelMatches(f.beacon, c, !cell.is_null(),
                                   cell.is_null() ? 0.0 : cell.get<double>()),
                    "a JSON number reads back as the value; a failed channel is null");
        }
        Require(object.at("doubtful").get<std::vector<std::string>>() == DoubtfulKeys(f.beacon),
                "doubtful lists the keys of the doubtful channels");
        const auto& utc = object.at("utc");
        Require(UtcMatches(placement.utc, utc.is_null() ? "" : utc.get<std::string>()),
                "utc is the time the beacon was heard, null when unknown");
        ++record;
        rest.remove_prefix(end + 1);
    }
    Require(record == found.size(), "one JSON record per beacon");
}

// Splits one CSV record (RFC 4180) off the front of text.
std::vector<std::string> TakeCsvRecord(std::string_view& text) {
    std::vector<std::string> cells(1);
    bool quoted = false;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cells.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            text.remove_prefix(i + 2);
            return cells;
        } else {
            cells.back() += c;
        }
    }
    Require(false, "every CSV record ends with CR LF");
    return cells;
}

// An empty cell is 0 here; callers tell it apart themselves.
double CsvNumber(const std::string& cell) {
    double value = 0;
    if (!cell.empty()) {
        const auto parsed = std::from_chars(cell.data(), cell.data() + cell.size(), value);
        Require(parsed.ec == std::errc{} && parsed.ptr == cell.data() + cell.size(),
                "a CSV cell is a number");
    }
    return value;
}

std::string JoinedKeys(const DecodedBeacon& beacon) {
    std::string joined;
    for (const std::string& key : DoubtfulKeys(beacon)) {
        joined += (joined.empty() ? "" : " ") + key;
    }
    return joined;
}

void CheckCsv(const std::string& text, std::string_view source, std::optional<std::int64_t> start,
              const std::vector<Found>& found) {
    constexpr std::size_t kCells = 7 + vantrel::kChannelCount;
    std::string_view rest = text;
    Require(TakeCsvRecord(rest).size() == kCells, "the header has 24 cells");
    for (std::size_t record = 0; record < found.size(); ++record) {
        const auto cells = TakeCsvRecord(rest);
        const Found& f = found[record];
        Require(cells.size() == kCells, "a CSV record has 24 cells");
        const Placement placement = Expected(f, start);
        Require(cells[0] == std::to_string(record + 1) && cells[1] == source &&
                    cells[2] == std::to_string(f.line),
                "CSV records are numbered and keep their source and line");
        Require(MeasureMatches(placement.seconds, !cells[3].empty(), CsvNumber(cells[3])) &&
                    MeasureMatches(placement.snrDb, !cells[4].empty(), CsvNumber(cells[4])),
                "time and SNR read back as given; empty for a log or when not finite");
        for (std::size_t c = 0; c < vantrel::ChannelTable.size(); ++c) {
            const std::string& cell = cells[5 + c];
            Require(ChannelMatches(f.beacon, c, !cell.empty(), CsvNumber(cell)),
                    "a CSV number reads back as the value; a failed channel is empty");
        }
        Require(cells[kCells - 2] == JoinedKeys(f.beacon),
                "doubtful holds the keys of the doubtful channels, a space between them");
        Require(UtcMatches(placement.utc, cells[kCells - 1]),
                "utc is the time the beacon was heard, empty when unknown");
    }
    Require(rest.empty(), "one CSV record per beacon");
}

}  // namespace

// Input: one control byte (bit 0: JSON Lines, bit 1: also as a stream, the
// rest: piece sizes), one byte of source name length (its top bit: the start
// of the recording is known), the source name, then the log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2) {
        return 0;
    }
    const unsigned control = static_cast<unsigned char>(input[0]);
    const std::size_t nameLength = static_cast<unsigned char>(input[1]) % 16;
    const auto start = (static_cast<unsigned char>(input[1]) & 0x80) != 0
                           ? std::optional<std::int64_t>(1'797'151'267'300)
                           : std::nullopt;
    input.remove_prefix(2);
    const std::string_view source = input.substr(0, nameLength);
    input.remove_prefix(source.size());
    const std::string_view log = input;

    const Reference reference = ReadLineByLine(log);
    CollectingSink sink;
    vantrel::BeaconLineScanner scanner(sink);
    FeedInPieces(scanner, log, control >> 2);
    Require(SameFound(sink.found(), reference.found),
            "the scanner finds the beacons that line-by-line judging finds");
    Require(scanner.LineCount() == reference.lines, "the scanner counts every line");
    Require(scanner.DamagedLineCount() == reference.damaged,
            "the scanner counts the damaged beacons that line-by-line judging finds");
    Require(scanner.HeldBytes() <= 4096, "a long line is not kept whole");

    // The same log as a stream without a file descriptor, read in chunks.
    // Its chunk buffer is large and slow to get under the sanitizers, so only
    // every other input takes this road.
    if ((control & 2u) != 0 && !log.empty()) {
        std::FILE* in = fmemopen(const_cast<char*>(log.data()), log.size(), "rb");
        Require(in != nullptr, "an in-memory stream opens");
        CollectingSink streamed;
        const vantrel::StreamResult result = vantrel::DecodeStream(in, streamed);
        std::fclose(in);
        Require(result.ok && result.lines == reference.lines &&
                    result.damagedLines == reference.damaged,
                "a stream is read to its end and every line counted");
        Require(SameFound(streamed.found(), reference.found),
                "a stream yields the beacons that line-by-line judging finds");
    }

    if (control & 1u) {
        CheckJsonLines(Written("jsonl", source, start, reference.found), start, reference.found);
    } else {
        CheckCsv(Written("csv", source, start, reference.found), source, start, reference.found);
    }
    return 0;
}
