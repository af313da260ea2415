#include "line_assembler.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "beacon_decoder.h"
#include "beacon_line.h"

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

}  // namespace

LineAssembler::LineAssembler(double frameRate, const KeyingEvidence& evidence, double sampleRate,
                             int frameSize)
    : m_segmenter(frameRate),
      m_reader(frameRate, evidence),
      m_sampleRate(sampleRate),
      m_frameSize(frameSize) {}

// The characters of the first frames of the transmission: each stretch
// between pauses of a second or more is read at a unit of its own, since
// transmissions may come at different speeds. Also the reading without
// the beacon's shape, where that shape was used.
std::vector<HeardChar> LineAssembler::ReadChars(std::span<const float> y,
                                                std::span<const std::uint8_t> unheard,
                                                std::vector<HeardChar>& freeReading,
                                                double& unitFrames, bool& givenUnitUsed) const {
    std::vector<HeardChar> chars;
    bool first = true;
    for (const auto& [from, to] : m_segmenter.Stretches(y)) {
        const auto stretchUnheard = unheard.size() >= to ? unheard.subspan(from, to - from)
                                                         : std::span<const std::uint8_t>();
        StretchReading r = m_reader.Read(y.subspan(from, to - from), stretchUnheard, unitFrames);
        givenUnitUsed = first ? !r.ownUnit : givenUnitUsed;
        first = false;
        if (r.unit <= 0) {
            continue;
        }
        unitFrames = r.unit;
        const int shift = static_cast<int>(from);
        if (!chars.empty() && !r.chars.empty()) {
            HeardChar space;
            space.character = ' ';
            chars.push_back(space);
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
    for (const HeardChar& c : line) {
        if (c.character != ' ') {
            lastEnd = c.endFrame;
            ++letters;
        }
    }
    // A digit after the last one means a character too many in the line
    // (an element heard as a character of its own): the line goes on,
    // too long to pass, rather than pass with every digit after it shifted.
    const bool signOff = letters == kBeaconChars && HeaderBeginsAt(line, 0) &&
                         kBeaconHex.find(chars[i].character) == std::string_view::npos;
    return chars[i].firstFrame - lastEnd >= m_segmenter.PauseFrames(unitFrames) ||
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
    made.out.text = std::move(text.text);
    made.out.confidence = std::move(text.confidence);
    made.out.beacon = JudgeBeaconLine(made.out.text).verdict == LineVerdict::Beacon;
    lines.push_back(std::move(made));
}

}  // namespace vantrel::cw
