#include "line_assembler.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "beacon_decoder.h"
#include "beacon_line.h"
#include "morse.h"

namespace vantrel::cw {
namespace {

void Shift(HeardChar& c, int shift) {
    if (c.character == ' ') {
        return;
    }
    c.firstFrame += shift;
    c.endFrame += shift;
    for (auto& [a, b] : c.marks) {
        a += shift;
        b += shift;
    }
}

// A beacon's digits take at most this many dot lengths each: a '0' (five
// dashes, 19) and a word gap after it (7).
constexpr double kLongestDigitUnits = 26;

// How many digits the beacon begun last in chars still lacks (0: none is
// open, or it has them all).
std::size_t DigitsLeft(const std::vector<HeardChar>& chars) {
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (!HeaderBeginsAt(chars, i)) {
            continue;
        }
        std::size_t letters = 0;
        for (std::size_t j = i; j < chars.size(); ++j) {
            letters += chars[j].character != ' ' ? 1 : 0;
        }
        return letters < kBeaconChars ? kBeaconChars - letters : 0;
    }
    return 0;
}

// A dropout's evidence is set aside from a dot length after the last mark
// heard before it to a dot length before the next: the marks' edges are
// heard, if weakly.
constexpr double kDropoutMarginUnits = 1.0;
// A digit lost in a dropout takes at least this many dot lengths: an 'E'
// and the gap after it.
constexpr double kShortestDigitUnits = 4;

// A character with no evidence for any reading.
HeardChar Unheard(int first, int end) {
    HeardChar c;
    c.character = kBeaconHex.front();
    c.firstFrame = first;
    c.endFrame = end;
    c.scores.assign(MorseAlphabet().size(), 0.0f);
    c.placed = true;
    return c;
}

HeardChar Space() {
    HeardChar space;
    space.character = ' ';
    return space;
}

void Append(StretchReading r, std::size_t from, std::vector<HeardChar>& chars,
            std::vector<HeardChar>& freeReading) {
    const int shift = static_cast<int>(from);
    if (!chars.empty() && !r.chars.empty()) {
        chars.push_back(Space());
    }
    for (std::vector<HeardChar>* part : {&r.chars, &r.freeReading}) {
        for (HeardChar& c : *part) {
            Shift(c, shift);
        }
    }
    const std::vector<HeardChar>& free = r.freeReading.empty() ? r.chars : r.freeReading;
    freeReading.insert(freeReading.end(), free.begin(), free.end());
    chars.insert(chars.end(), std::make_move_iterator(r.chars.begin()),
                 std::make_move_iterator(r.chars.end()));
}

}  // namespace

// How many of the digits lost go to each dropout, by its length (largest
// remainders), or none at all where a dropout is too short for its share.
std::vector<std::size_t> LineAssembler::Shares(const std::vector<Dropout>& dropouts,
                                               std::size_t lost, double unitFrames) {
    double total = 0;
    for (const Dropout& d : dropouts) {
        total += d.to - d.from;
    }
    std::vector<std::size_t> counts;
    std::vector<std::pair<double, std::size_t>> remainders;
    std::size_t given = 0;
    for (std::size_t k = 0; k < dropouts.size(); ++k) {
        const double share =
            static_cast<double>(lost) * (dropouts[k].to - dropouts[k].from) / total;
        counts.push_back(static_cast<std::size_t>(share));
        given += counts.back();
        remainders.emplace_back(share - std::floor(share), k);
    }
    std::sort(remainders.rbegin(), remainders.rend());
    for (std::size_t k = 0; given < lost; ++k, ++given) {
        ++counts[remainders[k % remainders.size()].second];
    }
    for (std::size_t k = 0; k < dropouts.size(); ++k) {
        const double room = (dropouts[k].to - dropouts[k].from) / unitFrames;
        if (static_cast<double>(counts[k]) * kShortestDigitUnits > room) {
            return {};
        }
    }
    return counts;
}

// count digits spread evenly over a dropout; digit: the index in the
// beacon of the letter before it.
void LineAssembler::Place(const Dropout& dropout, std::size_t count, std::size_t digit,
                          double unitFrames, std::vector<HeardChar>& chars) {
    const double slot = static_cast<double>(dropout.to - dropout.from) / static_cast<double>(count);
    for (std::size_t k = 0; k < count; ++k, ++digit) {
        if (digit + 1 == kBeaconHeader.size() ||
            (digit >= kBeaconHeader.size() && GroupEndsAfter(digit - kBeaconHeader.size()))) {
            chars.push_back(Space());
        }
        const auto first =
            static_cast<int>(dropout.from + slot * (static_cast<double>(k) + 0.5) - unitFrames / 2);
        chars.push_back(Unheard(first, first + static_cast<int>(unitFrames)));
    }
    if (count > 0 && digit >= kBeaconHeader.size() &&
        GroupEndsAfter(digit - kBeaconHeader.size())) {
        chars.push_back(Space());
    }
}

double LongestDigitsFrames(std::size_t digits, double unitFrames) {
    return static_cast<double>(digits) * kLongestDigitUnits * unitFrames;
}

LineAssembler::LineAssembler(double frameRate, const KeyingEvidence& evidence, double sampleRate,
                             int frameSize)
    : m_segmenter(frameRate),
      m_reader(frameRate, evidence),
      m_sampleRate(sampleRate),
      m_frameSize(frameSize) {}

// One stretch of y read at a unit of its own; the dropouts in it (frames
// of y) hold no evidence.
StretchReading LineAssembler::ReadSpan(std::span<const float> y,
                                       std::span<const std::uint8_t> unheard, Stretch span,
                                       const std::vector<Stretch>& dropouts,
                                       double unitFrames) const {
    const auto [from, to] = span;
    std::span<const std::uint8_t> spanUnheard =
        unheard.size() >= to ? unheard.subspan(from, to - from) : std::span<const std::uint8_t>();
    std::vector<std::uint8_t> mask;
    if (!dropouts.empty()) {
        mask.assign(to - from, 0);
        std::copy(spanUnheard.begin(), spanUnheard.end(), mask.begin());
        for (const auto& [a, b] : dropouts) {
            std::fill(mask.begin() + static_cast<std::ptrdiff_t>(std::clamp(a, from, to) - from),
                      mask.begin() + static_cast<std::ptrdiff_t>(std::clamp(b, from, to) - from),
                      std::uint8_t{1});
        }
        spanUnheard = mask;
    }
    return m_reader.Read(y.subspan(from, to - from), spanUnheard, unitFrames);
}

// The silences inside the beacon begun last in chars that are dropouts: a
// pause or more between two of its characters, before it has all its
// digits, that the digits it then lacks could fill.
std::vector<LineAssembler::Dropout> LineAssembler::FindDropouts(const std::vector<HeardChar>& chars,
                                                                double unitFrames) const {
    std::vector<Dropout> found;
    std::size_t h = chars.size();
    while (h > 0 && !HeaderBeginsAt(chars, h - 1)) {
        --h;
    }
    std::size_t letters = 0;
    std::size_t before = chars.size();
    for (std::size_t i = h > 0 ? h - 1 : chars.size(); i < chars.size(); ++i) {
        if (chars[i].character == ' ') {
            continue;
        }
        if (before < chars.size()) {
            const int from = chars[before].endFrame;
            const double gap = chars[i].firstFrame - from;
            const bool pause = gap >= m_segmenter.PauseFrames(unitFrames);
            if (letters >= kBeaconChars ||
                (pause && gap > LongestDigitsFrames(kBeaconChars - letters, unitFrames))) {
                break;
            }
            if (pause) {
                found.push_back({before, from, chars[i].firstFrame});
            }
        }
        before = i;
        ++letters;
    }
    return found;
}

// The dropouts' frames, less a dot length at either end, where the marks
// beside them were heard.
std::vector<Stretch> LineAssembler::Dropouts(const std::vector<HeardChar>& chars,
                                             double unitFrames) const {
    std::vector<Stretch> frames;
    const auto margin = static_cast<int>(kDropoutMarginUnits * unitFrames);
    for (const Dropout& d : FindDropouts(chars, unitFrames)) {
        if (d.from + margin < d.to - margin) {
            frames.emplace_back(d.from + margin, d.to - margin);
        }
    }
    return frames;
}

// Digits that dropouts lost where even the beacon's shape placed none: as
// many as the beacon lacks, shared among its dropouts by their lengths,
// spread evenly through each and spaced as the beacon groups its digits.
// They carry no evidence, so that each comes out in doubt.
void LineAssembler::FillDropouts(std::vector<HeardChar>& chars, double unitFrames) const {
    std::vector<Dropout> dropouts = FindDropouts(chars, unitFrames);
    std::size_t h = chars.size();
    while (h > 0 && !HeaderBeginsAt(chars, h - 1)) {
        --h;
    }
    if (dropouts.empty() || h == 0) {
        return;
    }
    std::vector<std::size_t> digitAt(chars.size(), 0);  // of each letter, + header size
    std::size_t letters = 0;
    for (std::size_t i = h - 1; i < chars.size(); ++i) {
        digitAt[i] = letters;
        letters += chars[i].character != ' ' ? 1 : 0;
    }
    // The header was heard whole: the digits were lost after it.
    std::erase_if(dropouts,
                  [&](const Dropout& d) { return digitAt[d.before] + 1 < kBeaconHeader.size(); });
    if (letters >= kBeaconChars || dropouts.empty()) {
        return;
    }
    const std::vector<std::size_t> counts = Shares(dropouts, kBeaconChars - letters, unitFrames);
    if (counts.empty()) {
        return;
    }
    std::vector<HeardChar> filled;
    std::size_t next = 0;  // the next dropout
    bool placed = false;   // the lost digits just placed bring their own spaces
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].character == ' ' && placed) {
            continue;
        }
        placed = false;
        filled.push_back(chars[i]);
        if (next < dropouts.size() && dropouts[next].before == i) {
            Place(dropouts[next], counts[next], digitAt[i], unitFrames, filled);
            placed = counts[next] > 0;
            ++next;
        }
    }
    chars = std::move(filled);
}

// The characters within two dot lengths of a dropout (a dot length beside
// the frames set aside) or inside it may be cut short or made up there.
void LineAssembler::MarkCut(std::vector<HeardChar>& chars, const SpanReading& read,
                            double unitFrames) {
    const double reach = 2 * unitFrames;
    for (HeardChar& c : chars) {
        for (const auto& [from, to] : read.dropouts) {
            const double a = static_cast<double>(from) - static_cast<double>(read.span.first);
            const double b = static_cast<double>(to) - static_cast<double>(read.span.first);
            c.cut =
                c.cut || (c.character != ' ' && c.firstFrame < b + reach && c.endFrame > a - reach);
        }
    }
}

// Reads a stretch again with the dropouts in its beacon taken for no
// evidence, for as long as that finds new ones. dropouts: those already
// taken so (frames of y).
void LineAssembler::ReadThroughDropouts(std::span<const float> y,
                                        std::span<const std::uint8_t> unheard, Stretch span,
                                        std::vector<Stretch>& dropouts, StretchReading& r,
                                        double unitFrames) const {
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds && r.unit > 0; ++round) {
        bool fresh = false;
        for (const Stretch& d : Dropouts(r.chars, r.unit)) {
            const std::size_t a = d.first + span.first;
            const std::size_t b = d.second + span.first;
            const bool known = std::any_of(dropouts.begin(), dropouts.end(), [&](const Stretch& k) {
                return a < k.second && k.first < b;
            });
            if (!known && a < b) {
                dropouts.emplace_back(a, b);
                fresh = true;
            }
        }
        if (!fresh) {
            return;
        }
        StretchReading again = ReadSpan(y, unheard, span, dropouts, unitFrames);
        if (!HoldsHeader(again.chars)) {
            return;
        }
        r = std::move(again);
    }
}

// Reads the beacon short of digits that the reading ends with on into the
// next stretch, across the silence between them, where the digits it lacks
// could fill that silence and no header begins after it. Returns whether
// it did; ahead: the next stretch read alone, where it did not.
bool LineAssembler::JoinNext(std::span<const float> y, std::span<const std::uint8_t> unheard,
                             SpanReading& current, Stretch next,
                             std::optional<StretchReading>& ahead, double unitFrames) const {
    const StretchReading& r = current.reading;
    const std::size_t left = DigitsLeft(r.chars);
    if (left == 0 || r.chars.empty()) {
        return false;
    }
    ahead = ReadSpan(y, unheard, next, {}, r.unit);
    // A character heard surely that is no digit: another sender's text.
    const bool text = std::any_of(ahead->chars.begin(), ahead->chars.end(), [](const HeardChar& c) {
        return c.character != ' ' && c.confidence >= kBeaconConfidence &&
               kBeaconHex.find(c.character) == std::string_view::npos;
    });
    if (ahead->chars.empty() || text || HoldsHeader(ahead->chars)) {
        return false;
    }
    const int silenceFrom = r.chars.back().endFrame + static_cast<int>(current.span.first);
    const int silenceTo = ahead->chars.front().firstFrame + static_cast<int>(next.first);
    if (static_cast<double>(silenceTo - silenceFrom) > LongestDigitsFrames(left, r.unit)) {
        return false;
    }
    SpanReading joined{{current.span.first, next.second}, current.dropouts, {}};
    const int margin = static_cast<int>(kDropoutMarginUnits * r.unit);
    if (silenceFrom + margin < silenceTo - margin) {
        joined.dropouts.emplace_back(silenceFrom + margin, silenceTo - margin);
    }
    joined.reading = ReadSpan(y, unheard, joined.span, joined.dropouts, unitFrames);
    ReadThroughDropouts(y, unheard, joined.span, joined.dropouts, joined.reading, unitFrames);
    if (!HoldsHeader(joined.reading.chars)) {
        return false;
    }
    current = std::move(joined);
    ahead.reset();
    return true;
}

// The characters of the first frames of the transmission: each stretch
// between pauses of a second or more is read at a unit of its own, since
// transmissions may come at different speeds. A beacon short of digits is
// read on across the silences that the digits it lacks could fill, dropouts
// in a fade, up to the next header. Also the reading without the beacon's
// shape, where that shape was used.
std::vector<HeardChar> LineAssembler::ReadChars(std::span<const float> y,
                                                std::span<const std::uint8_t> unheard,
                                                std::vector<HeardChar>& freeReading,
                                                double& unitFrames, bool& givenUnitUsed) const {
    const std::vector<Stretch> stretches = m_segmenter.Stretches(y);
    std::vector<HeardChar> chars;
    std::optional<StretchReading> ahead;  // the next stretch, read alone
    for (std::size_t k = 0; k < stretches.size();) {
        SpanReading current{stretches[k], {}, {}};
        current.reading =
            ahead ? std::move(*ahead) : ReadSpan(y, unheard, current.span, {}, unitFrames);
        ahead.reset();
        givenUnitUsed = k == 0 ? !current.reading.ownUnit : givenUnitUsed;
        ReadThroughDropouts(y, unheard, current.span, current.dropouts, current.reading,
                            unitFrames);
        ++k;
        while (k < stretches.size() && current.reading.unit > 0 &&
               JoinNext(y, unheard, current, stretches[k], ahead, unitFrames)) {
            ++k;
        }
        StretchReading& r = current.reading;
        if (r.unit <= 0) {
            continue;
        }
        FillDropouts(r.chars, r.unit);
        MarkCut(r.chars, current, r.unit);
        unitFrames = r.unit;
        Append(std::move(r), current.span.first, chars, freeReading);
    }
    return chars;
}

// A line ends at a long pause, where a header begins, and after the
// last digit of a beacon (a sign-off after it is a line of its own).
bool LineAssembler::EndsLineBefore(const std::vector<HeardChar>& chars, std::size_t i,
                                   const std::vector<HeardChar>& line, double unitFrames) const {
    if (chars[i].character == ' ' || line.empty()) {
        return false;
    }
    int lastEnd = 0;
    std::size_t letters = 0;
    bool lastPlaced = false;
    for (const HeardChar& c : line) {
        if (c.character != ' ') {
            lastEnd = c.endFrame;
            lastPlaced = c.placed;
            ++letters;
        }
    }
    // Digits placed in a dropout stand for a silence that did not end the line.
    const bool dropout = lastPlaced || chars[i].placed;
    // A digit after the last one means a character too many in the line
    // (an element heard as a character of its own): the line goes on,
    // too long to pass, rather than pass with every digit after it shifted.
    const bool signOff = letters == kBeaconChars && HeaderBeginsAt(line, 0) &&
                         kBeaconHex.find(chars[i].character) == std::string_view::npos;
    return (!dropout && chars[i].firstFrame - lastEnd >= m_segmenter.PauseFrames(unitFrames)) ||
           HeaderBeginsAt(chars, i) || signOff;
}

LinesRead LineAssembler::Read(std::span<const float> y, std::span<const std::uint8_t> unheard,
                              double unitFrames) const {
    std::vector<HeardChar> freeReading;
    LinesRead read;
    const std::vector<HeardChar> chars =
        ReadChars(y, unheard, freeReading, unitFrames, read.givenUnitUsed);
    read.unitFrames = unitFrames;
    std::vector<AssembledLine>& lines = read.lines;
    std::vector<HeardChar> line;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (EndsLineBefore(chars, i, line, unitFrames)) {
            // No word space between the line and the character that ends it.
            const bool runOn = chars[i].character != ' ' && line.back().character != ' ';
            MakeLine(line, y, freeReading, unitFrames, lines, runOn);
            line.clear();
        }
        if (chars[i].character == ' ' && (line.empty() || line.back().character == ' ')) {
            continue;
        }
        line.push_back(chars[i]);
    }
    MakeLine(line, y, freeReading, unitFrames, lines);
    return read;
}

// Signal power while the key is down over the noise in 2500 Hz, from the
// detector's output inside the marks of the line.
double LineAssembler::LineSnrDb(const std::vector<HeardChar>& line,
                                std::span<const float> y) const {
    double sum = 0;
    std::size_t count = 0;
    for (const HeardChar& c : line) {
        for (const auto& [a, b] : c.marks) {
            for (int n = a + 1; n + 1 < b; ++n) {
                if (n >= 0 && static_cast<std::size_t>(n) < y.size()) {
                    sum += y[static_cast<std::size_t>(n)];
                    ++count;
                }
            }
        }
    }
    const double strength = count > 0 ? sum / static_cast<double>(count) - 1 : 0;
    const double snr = strength * 3 * m_sampleRate / (5000.0 * m_frameSize);
    return snr > 1e-3 ? 10 * std::log10(snr) : -30;
}

void LineAssembler::MakeLine(std::vector<HeardChar> line, std::span<const float> y,
                             const std::vector<HeardChar>& freeReading, double unitFrames,
                             std::vector<AssembledLine>& lines, bool runOn) const {
    while (!line.empty() && line.back().character == ' ') {
        line.pop_back();
    }
    if (line.empty()) {
        return;
    }
    AssembledLine made;
    made.firstFrame = line.front().firstFrame;
    made.endFrame = line.back().endFrame;
    made.out.snrDb = LineSnrDb(line, y);
    LineText text = ReadLine(line, freeReading, unitFrames, runOn);
    made.complete = text.complete;
    made.digitsLeft = HeaderBeginsAt(line, 0) ? DigitsLeft(line) : 0;
    made.out.text = std::move(text.text);
    made.out.confidence = std::move(text.confidence);
    made.out.beacon = JudgeBeaconLine(made.out.text).verdict == LineVerdict::Beacon;
    lines.push_back(std::move(made));
}

}  // namespace vantrel::cw
