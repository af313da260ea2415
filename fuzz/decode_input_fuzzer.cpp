// vantrel-decode's input handling: a log fed in pieces of any size through
// the line scanner, and the records written for it read back.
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

namespace {

using vantrel::DecodedBeacon;
using vantrel::fuzz::Require;

struct Found {
    std::uint64_t line;
    DecodedBeacon beacon;
};

class CollectingSink : public vantrel::BeaconSink {
public:
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon) override {
        m_found.push_back({line, beacon});
    }
    const std::vector<Found>& found() const { return m_found; }

private:
    std::vector<Found> m_found;
};

struct Reference {
    std::vector<Found> found;
    std::uint64_t lines = 0;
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
        if (const auto beacon = vantrel::DecodeBeaconLine(line)) {
            reference.found.push_back({reference.lines, *beacon});
        }
        log.remove_prefix(lineFeed == log.npos ? log.size() : lineFeed + 1);
    }
    return reference;
}

bool SameFound(const std::vector<Found>& a, const std::vector<Found>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].line != b[i].line || a[i].beacon.frame.values != b[i].beacon.frame.values ||
            a[i].beacon.failed != b[i].beacon.failed) {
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

// Odd lines stand for beacons heard in a recording and even ones for those of
// a log, as in a run over both. The time and SNR are any bit pattern, and
// not finite on every fourth odd line.
std::optional<vantrel::BeaconTiming> TimingFor(std::uint64_t line) {
    if (line % 2 == 0) {
        return std::nullopt;
    }
    const auto mix = [](std::uint64_t x) {
        x += 0x9E3779B97F4A7C15ull;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    };
    vantrel::BeaconTiming timing{std::bit_cast<double>(mix(line)),
                                 std::bit_cast<double>(mix(~line))};
    if (line % 8 == 1) {
        timing.seconds = std::numeric_limits<double>::quiet_NaN();
        timing.snrDb = std::numeric_limits<double>::infinity();
    }
    return timing;
}

// Whether a measure was written as the value, or left out when there is
// none or it is not finite.
bool MeasureMatches(std::optional<double> expected, bool present, double value) {
    const bool shown = expected.has_value() && std::isfinite(*expected);
    return present == shown && (!present || value == *expected);
}

std::optional<double> Seconds(std::uint64_t line) {
    const auto timing = TimingFor(line);
    return timing ? std::optional(timing->seconds) : std::nullopt;
}

std::optional<double> Snr(std::uint64_t line) {
    const auto timing = TimingFor(line);
    return timing ? std::optional(timing->snrDb) : std::nullopt;
}

std::string Written(vantrel::OutputFormat format, std::string_view source,
                    const std::vector<Found>& found) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    Require(out != nullptr, "an in-memory stream opens");
    vantrel::RecordWriter writer(format, out);
    writer.WriteHeader();
    writer.BeginSource(source);
    for (const Found& f : found) {
        if (const auto timing = TimingFor(f.line)) {
            writer.TimedBeaconFound(f.line, f.beacon, *timing);
        } else {
            writer.BeaconFound(f.line, f.beacon);
        }
    }
    Require(writer.Flush(), "writing to memory succeeds");
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

bool ChannelMatches(const DecodedBeacon& beacon, std::size_t channel, bool present, double value) {
    const bool failed = (beacon.failed >> channel & 1u) != 0;
    return present != failed && (!present || value == beacon.frame.values[channel]);
}

void CheckJsonLines(const std::string& text, const std::vector<Found>& found) {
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
        Require(object.size() == 5 + vantrel::kChannelCount, "a JSON record has 22 keys");
        for (const auto& [key, expected] :
             {std::pair{"time", Seconds(f.line)}, std::pair{"snr_db", Snr(f.line)}}) {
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

void CheckCsv(const std::string& text, std::string_view source, const std::vector<Found>& found) {
    std::string_view rest = text;
    Require(TakeCsvRecord(rest).size() == 5 + vantrel::kChannelCount, "the header has 22 cells");
    for (std::size_t record = 0; record < found.size(); ++record) {
        const auto cells = TakeCsvRecord(rest);
        const Found& f = found[record];
        Require(cells.size() == 5 + vantrel::kChannelCount, "a CSV record has 22 cells");
        Require(cells[0] == std::to_string(record + 1) && cells[1] == source &&
                    cells[2] == std::to_string(f.line),
                "CSV records are numbered and keep their source and line");
        Require(MeasureMatches(Seconds(f.line), !cells[3].empty(), CsvNumber(cells[3])) &&
                    MeasureMatches(Snr(f.line), !cells[4].empty(), CsvNumber(cells[4])),
                "time and SNR read back as given; empty for a log or when not finite");
        for (std::size_t c = 0; c < vantrel::ChannelTable.size(); ++c) {
            const std::string& cell = cells[5 + c];
            Require(ChannelMatches(f.beacon, c, !cell.empty(), CsvNumber(cell)),
                    "a CSV number reads back as the value; a failed channel is empty");
        }
    }
    Require(rest.empty(), "one CSV record per beacon");
}

}  // namespace

// Input: one control byte (bit 0: JSON Lines, bit 1: also as a stream, the
// rest: piece sizes), one byte of source name length, the source name, then
// the log.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2) {
        return 0;
    }
    const unsigned control = static_cast<unsigned char>(input[0]);
    const std::size_t nameLength = static_cast<unsigned char>(input[1]) % 16;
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
        Require(result.ok && result.lines == reference.lines,
                "a stream is read to its end and every line counted");
        Require(SameFound(streamed.found(), reference.found),
                "a stream yields the beacons that line-by-line judging finds");
    }

    if (control & 1u) {
        CheckJsonLines(Written(vantrel::OutputFormat::Jsonl, source, reference.found),
                       reference.found);
    } else {
        CheckCsv(Written(vantrel::OutputFormat::Csv, source, reference.found), source,
                 reference.found);
    }
    return 0;
}
