#include "line_assembler.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

#include "beacon_decoder.h"
#include "beacon_line.h"
#include "dropouts.h"
#include "word_spaces.h"

namespace vantrel::cw {
namespace {

// Seconds of a fade, at most: a tumbling satellite's null, or the trough of
// a slow fade, lasts a few. Longer activity that reads as nothing is a
// signal not read (another sender's), not noise in a fade.
constexpr double kLongestFadeSeconds = 6;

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

void Append(StretchReading r, std::size_t from, std::vector<HeardChar>& chars,
            std::vector<HeardChar>& freeReading) {
    const int shift = static_cast<int>(from);
    if (!chars.empty() && !r.chars.empty()) {
        chars.push_back(WordSpace());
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

LineAssembler::LineAssembler(double frameRate, const KeyingEvidence& evidence, double sampleRate,
                             int frameSize)
    : m_frameRate(frameRate),
      m_segmenter(frameRate),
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
        for (const Stretch& d : DropoutFrames(r.chars, m_segmenter.PauseFrames(r.unit), r.unit)) {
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
    // A character heard surely that is no digit: another sender's text. Not
    // the first after the silence: the rest of a digit the fade cut ('N'
    // of a '6', 'T' of a 'C').
    const auto afterFirst =
        ahead->chars.empty() ? ahead->chars.end() : std::next(ahead->chars.begin());
    const bool text = std::any_of(afterFirst, ahead->chars.end(), [](const HeardChar& c) {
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
    const int margin = DropoutMargin(r.unit);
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

// Whether a stretch after the beacon current reads, short of digits, may
// still lie in the fade that took them: it ends within the longest fade
// since the beacon's last character.
bool LineAssembler::InFade(const SpanReading& current, Stretch next) const {
    const auto lastEnd =
        static_cast<double>(current.span.first) + current.reading.chars.back().endFrame;
    return static_cast<double>(next.second) - lastEnd <= kLongestFadeSeconds * m_frameRate;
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
        while (k < stretches.size() && current.reading.unit > 0) {
            if (JoinNext(y, unheard, current, stretches[k], ahead, unitFrames)) {
                ++k;
            } else if (ahead && ahead->chars.empty() && k + 1 < stretches.size() &&
                       InFade(current, stretches[k])) {
                // Noise that reads as nothing, between a beacon short of
                // digits (JoinNext reads ahead only after one) and what
                // follows: part of the silence.
                current.span.second = stretches[k].second;
                ahead.reset();
                ++k;
            } else {
                break;
            }
        }
        StretchReading& r = current.reading;
        if (r.unit <= 0) {
            continue;
        }
        FillDropouts(r.chars, m_segmenter.PauseFrames(r.unit), r.unit);
        MarkCut(r.chars, current.dropouts, current.span.first, r.unit);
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
