#include "stretch_reader.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "beacon_line.h"
#include "word_spaces.h"

namespace vantrel::cw {
namespace {

// The senders' speeds, and a dot's length at 1 WPM in seconds.
constexpr double kMinWpm = 10;
constexpr double kMaxWpm = 40;
constexpr double kDotSecondsAtOneWpm = 1.2;
// A reading clear enough that the search need not look again at its speed
// and strength, and whose timing may measure the sender's keying.
constexpr float kClearReading = 7.0f;
// Dot lengths of a transmission searched in the beacon's shape: a beacon is
// about 700, and the search's memory grows with this.
constexpr double kLongestBeaconSearch = 1500;
// Seconds from the middle of a stretch on which the sequence search scores
// each unit it tries: enough characters to tell speeds apart, at a bounded
// cost; less for the search over all speeds, which tries many more.
constexpr double kUnitSeconds = 12;
constexpr double kSearchSeconds = 10;
// Beyond this share of doubtful readings the unit itself may be wrong by a
// factor: every speed is tried, in steps the refinement around the best
// one (within 8%) covers.
constexpr double kWrongUnitShare = 0.3;
constexpr double kSpeedStep = 1.19;

double DoubtfulShare(const std::vector<HeardChar>& chars) {
    double doubtful = 0;
    double all = 0;
    for (const HeardChar& c : chars) {
        if (c.character == ' ') {
            continue;
        }
        all += 1;
        doubtful += c.confidence < kClearReading ? 1 : 0;
    }
    return all > 0 ? doubtful / all : 0;
}

}  // namespace

StretchReader::StretchReader(double frameRate, const KeyingEvidence& evidence)
    : m_frameRate(frameRate),
      m_minUnit(frameRate * kDotSecondsAtOneWpm / kMaxWpm),
      m_maxUnit(frameRate * kDotSecondsAtOneWpm / kMinWpm),
      m_evidence(evidence),
      m_beaconGrammar(BeaconLineGrammar()) {}

double RoughUnit(std::span<const float> llr, double frameRate) {
    return EstimateUnit(llr, frameRate * kDotSecondsAtOneWpm / kMaxWpm,
                        frameRate * kDotSecondsAtOneWpm / kMinWpm);
}

// The unit that best explains a stretch: the runs give a rough one, the
// sequence search picks the best near it.
double StretchReader::StretchUnit(std::span<const float> llr, double rough) const {
    double unit = rough;
    const std::size_t span =
        std::min(llr.size(), static_cast<std::size_t>(kUnitSeconds * m_frameRate));
    const auto part = llr.subspan((llr.size() - span) / 2, span);
    float best = SequenceScore(part, unit);
    for (const double factor : {0.84, 0.91, 1.09, 1.18, 1.27}) {
        const float score = SequenceScore(part, rough * factor);
        if (score > best) {
            best = score;
            unit = rough * factor;
        }
    }
    return unit;
}

// Deep in the noise the runs can mislead by a factor: the sequence search
// judges the whole range of speeds on a stretch of the transmission.
double StretchReader::SearchedUnit(std::span<const float> llr, double unit) const {
    const std::size_t span =
        std::min(llr.size(), static_cast<std::size_t>(kSearchSeconds * m_frameRate));
    const auto part = llr.subspan((llr.size() - span) / 2, span);
    double best = unit;
    float bestScore = SequenceScore(part, unit);
    for (double candidate = m_minUnit; candidate <= m_maxUnit * 1.01; candidate *= kSpeedStep) {
        const float score = SequenceScore(part, candidate);
        if (score > bestScore) {
            bestScore = score;
            best = candidate;
        }
    }
    const double rough = best;
    for (const double factor : {0.92, 0.96, 1.04, 1.08}) {
        const float score = SequenceScore(part, rough * factor);
        if (score > bestScore) {
            bestScore = score;
            best = rough * factor;
        }
    }
    return best;
}

// When some reading is in doubt, a second pass with the strength
// measured where the first found the marks. Where a beacon was heard,
// that pass knows its shape: the header letter by letter, then its
// digits, so that noise can neither merge two of its characters into one
// outside them (TR into '/', NT into '.') nor split one. The line is
// still judged character by character against every reading.
void StretchReader::SecondPass(std::span<const float> y, std::span<const std::uint8_t> unheard,
                               const KeyingEvidence::Basis& basis, double unit,
                               std::vector<HeardChar>& chars,
                               std::vector<HeardChar>& freeReading) const {
    std::vector<float> measured =
        m_evidence.LogLikelihoods(y, m_evidence.MeasuredStrength(y, chars, unit, basis));
    Forget(measured, unheard);
    // With the sender's own keying, measured on the sure characters, in
    // place of the tolerances for any sender.
    const std::optional<KeyingTiming> keying = MeasureKeying(chars, unit, kClearReading);
    const KeyingTiming* timing = keying ? &*keying : nullptr;
    freeReading = DecodeSequence(measured, unit, AnyText(), timing);
    // The beacon's shape is searched only on a stretch a beacon could
    // fill, so that its search stays small.
    const bool fits = static_cast<double>(y.size()) < kLongestBeaconSearch * unit;
    chars =
        fits ? DecodeSequence(measured, unit, m_beaconGrammar, timing) : std::vector<HeardChar>();
    if (!HoldsHeader(chars)) {
        // No beacon: the text as it comes, with no odds against it.
        chars = std::move(freeReading);
        freeReading.clear();
    }
}

StretchReading StretchReader::Read(std::span<const float> y, std::span<const std::uint8_t> unheard,
                                   double knownUnit) const {
    StretchReading reading;
    // Both passes build their strength on the same steady estimate and
    // envelope of the peaks.
    const KeyingEvidence::Basis basis = m_evidence.MeasureBasis(y);
    std::vector<float> llr = m_evidence.LogLikelihoods(y, m_evidence.Strength(basis));
    Forget(llr, unheard);
    // knownUnit, the unit of the sender heard just before, stands in where
    // the stretch has too few runs to tell (a sign-off of one character).
    const double rough = RoughUnit(llr, m_frameRate);
    reading.ownUnit = rough > 0;
    double unit = reading.ownUnit ? StretchUnit(llr, rough) : knownUnit;
    if (unit <= 0) {
        return reading;
    }
    std::vector<HeardChar> chars = DecodeSequence(llr, unit);
    if (DoubtfulShare(chars) > kWrongUnitShare) {
        const double searched = SearchedUnit(llr, unit);
        if (searched != unit) {
            unit = searched;
            chars = DecodeSequence(llr, unit);
        }
    }
    if (DoubtfulShare(chars) > 0) {
        SecondPass(y, unheard, basis, unit, chars, reading.freeReading);
    }
    reading.chars = WordSpaces(std::move(chars), unit);
    reading.unit = unit;
    return reading;
}

}  // namespace vantrel::cw
