#include "sequence_decoder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "char_rescoring.h"
#include "morse.h"
#include "sequence_timing.h"
#include "sequence_trellis.h"

namespace vantrel::cw {
namespace {

// The unit from runs of the sign of the evidence. A run is a mark only when
// its evidence sums to more than kLeastMarkMass (less is a noise spike), and
// a clear one when it also holds kClearShare of the median mark's.
constexpr double kLeastMarkMass = 2.0;
constexpr double kClearShare = 0.35;  // a fading trough, not a weak dot, falls below it
// The first smoothing, in shortest units: short of a whole dot, so none is
// smoothed away; later passes smooth over half the unit the last one found.
constexpr double kFirstSmoothUnits = 0.8;
constexpr double kSmoothUnits = 0.5;
constexpr double kMostSmooth = 1e6;    // frames: keeps the width an int
constexpr int kUnitPasses = 3;         // the unit settles within three
constexpr std::size_t kLeastRuns = 4;  // fewer clear marks tell no unit
// Units are tried kUnitFactor apart, finer than the search's third of a dot.
constexpr double kUnitFactor = 1.01;
// A dash is three units; a run that fits neither costs at most kMostMisfit
// (in logarithms), so one misread run cannot drag the unit.
constexpr double kDashUnits = 3.0;
constexpr double kMostMisfit = 0.8;
// Spaces count half as much as marks (the receiver's release blurs them),
// and only those shorter than six units, which are inside or between
// characters, not between words.
constexpr double kSpaceWeight = 0.5;
constexpr double kLongestShortSpace = 6.0;

// Word gaps from character gaps, in dots: only gaps that could be either
// count, a cut falls in a range around the usual five, and the two groups
// it leaves must differ by a clear factor and hold two gaps each.
constexpr double kShortestGapUnits = 0.5;  // the logarithm of a zero gap is no use
constexpr double kEitherLow = 1.8;
constexpr double kEitherHigh = 25.0;
constexpr double kUsualWordCut = 5.0;  // halfway from three dots to seven
constexpr double kLowestCut = 3.8;
constexpr double kHighestCut = 12.0;
constexpr double kGroupsApart = 1.7;
constexpr std::size_t kLeastInGroup = 2;

// A sender's keying: how many samples of each element and of character gaps
// it takes (fewer leave a median to chance), how few word gaps, and the least
// spread of each in dots, since a few samples may agree too well.
constexpr std::size_t kEnoughSamples = 8;
constexpr std::size_t kEnoughWordGaps = 3;
constexpr double kLeastMarkSpread = 0.2;      // a fifth of a dot: the detector's own blur
constexpr double kLeastCharGapSpread = 0.25;  // senders space characters more loosely
constexpr double kLeastWordGapSpread = 0.5;   // and words more loosely still
// Word gaps, when too few are heard to measure: the standard seven dots.
constexpr KeyingTiming::Duration kUsualWordGap{7.0, 1.0};
// The median absolute deviation of a normal distribution, times this, is its
// standard deviation.
constexpr double kDeviationToSpread = 1.4826;

// The clear marks of a smoothed llr track and the spaces between them, in
// frames: runs of the smoothed sign, a mark counted when its evidence does.
struct MarkRuns {
    std::vector<int> marks;
    std::vector<int> spaces;
};

MarkRuns ClearRuns(const std::vector<double>& prefix, int smooth) {
    struct Run {
        std::size_t begin;
        std::size_t end;
        double mass;
    };
    const std::size_t n = prefix.size() - 1;
    const auto half = static_cast<std::size_t>(smooth / 2);
    auto smoothed = [&](std::size_t i) {
        const std::size_t lo = i >= half ? i - half : 0;
        const std::size_t hi = std::min(n, lo + static_cast<std::size_t>(smooth));
        return prefix[hi] - prefix[lo];
    };
    std::vector<Run> runs;
    std::vector<double> masses;
    bool on = false;
    std::size_t runStart = 0;
    for (std::size_t i = 0; i <= n; ++i) {
        const bool now = i < n && smoothed(i) > 0;
        if (i < n && now == on) {
            continue;
        }
        const double mass = prefix[i] - prefix[runStart];
        if (on && i > runStart && mass > kLeastMarkMass) {
            runs.push_back({runStart, i, mass});
            masses.push_back(mass);
        }
        on = now;
        runStart = i;
    }
    // Weak marks (a fading trough, noise) look shorter than they are: only
    // the clear ones tell the unit.
    double floor = kLeastMarkMass;
    if (!masses.empty()) {
        const auto middle = masses.begin() + static_cast<std::ptrdiff_t>(masses.size() / 2);
        std::nth_element(masses.begin(), middle, masses.end());
        floor = std::max(floor, kClearShare * *middle);
    }
    MarkRuns out;
    int lastMarkEnd = -1;
    for (const Run& r : runs) {
        if (r.mass < floor) {
            lastMarkEnd = -1;
            continue;
        }
        if (lastMarkEnd >= 0) {
            out.spaces.push_back(static_cast<int>(r.begin) - lastMarkEnd);
        }
        out.marks.push_back(static_cast<int>(r.end - r.begin));
        lastMarkEnd = static_cast<int>(r.end);
    }
    return out;
}

// How far, in logarithms, a run of logarithmic length r lies from one or
// three units, at most kMostMisfit.
double Misfit(double r, double log3) {
    return std::min(std::min(kMostMisfit, std::abs(r)), std::abs(r - log3));
}

// The unit in [minUnit, maxUnit] that makes the marks and the short spaces
// nearest to one or three units, in logarithms. Every unit tried is weighed
// at once, run by run, in vector lanes: each unit's cost is still summed
// in the order of the runs, marks first, and a space too long for it adds
// nothing (a zero, which leaves the sum as it was).
double BestUnitForRuns(const MarkRuns& runs, double minUnit, double maxUnit) {
    std::vector<double> units;
    std::vector<double> logUnits;
    for (double u = minUnit; u <= maxUnit; u *= kUnitFactor) {
        units.push_back(u);
        logUnits.push_back(std::log(u));
    }
    const std::size_t count = units.size();
    const double* const logU = logUnits.data();
    std::vector<double> costs(count, 0.0);
    double* const cost = costs.data();
    const double log3 = std::log(kDashUnits);
    const double log6 = std::log(kLongestShortSpace);
    for (const int m : runs.marks) {
        const double logM = std::log(static_cast<double>(m));
#pragma omp simd
        for (std::size_t k = 0; k < count; ++k) {
            cost[k] += Misfit(logM - logU[k], log3);
        }
    }
    for (const int sp : runs.spaces) {
        const double logS = std::log(static_cast<double>(std::max(sp, 1)));
#pragma omp simd
        for (std::size_t k = 0; k < count; ++k) {
            const double r = logS - logU[k];
            cost[k] += r < log6 ? kSpaceWeight * Misfit(r, log3) : 0.0;
        }
    }
    double bestCost = std::numeric_limits<double>::max();
    double best = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (cost[k] < bestCost) {
            bestCost = cost[k];
            best = units[k];
        }
    }
    return best;
}

// The lengths, in frames, of the elements and gaps of the sure characters:
// those read with enough confidence whose marks match their pattern. Gaps
// between characters are taken only between two sure ones.
struct KeyingSamples {
    std::vector<double> dots;
    std::vector<double> dashes;
    std::vector<double> intra;
    std::vector<double> gaps;
};

KeyingSamples SureSamples(const std::vector<HeardChar>& chars, float minConfidence) {
    KeyingSamples out;
    const HeardChar* previous = nullptr;  // the last sure character, next to this one
    for (const HeardChar& c : chars) {
        if (c.character == ' ') {
            continue;
        }
        const std::string_view pattern = MorsePattern(c.character);
        const bool sure =
            c.confidence >= minConfidence && !c.marks.empty() && pattern.size() == c.marks.size();
        if (!sure) {
            previous = nullptr;
            continue;
        }
        for (std::size_t i = 0; i < c.marks.size(); ++i) {
            const auto [a, b] = c.marks[i];
            (pattern[i] == '.' ? out.dots : out.dashes).push_back(b - a);
            if (i > 0) {
                out.intra.push_back(a - c.marks[i - 1].second);
            }
        }
        if (previous != nullptr) {
            out.gaps.push_back(c.marks.front().first - previous->marks.back().second);
        }
        previous = &c;
    }
    return out;
}

// The gaps between characters, parted where the sender's own spacing says.
void SplitGaps(const std::vector<double>& gaps, double unitFrames, std::vector<double>& charGaps,
               std::vector<double>& wordGaps) {
    std::vector<double> units;
    for (const double g : gaps) {
        units.push_back(g / unitFrames);
    }
    const double wordGap = WordGapThreshold(units) * unitFrames;
    for (const double g : gaps) {
        (g >= wordGap ? wordGaps : charGaps).push_back(g);
    }
}

// Median and a robust spread, never tighter than leastSpread; reorders values.
KeyingTiming::Duration MeasureDuration(std::vector<double>& values, double leastSpread) {
    KeyingTiming::Duration d;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    d.centre = *middle;
    for (double& v : values) {
        v = std::abs(v - d.centre);
    }
    std::nth_element(values.begin(), middle, values.end());
    d.spread = std::max(leastSpread, kDeviationToSpread * *middle);
    return d;
}

// The search: the best path through the trellis, its score, and, when
// asked for, its characters each judged again against the whole alphabet.
std::vector<HeardChar> Search(std::span<const float> llr, double unitFrames, const Grammar& grammar,
                              const KeyingTiming* measured, bool backtrack, float* score) {
    if (llr.empty() || !(unitFrames >= 1) || grammar.slots.empty()) {
        return {};
    }
    const SearchTiming timing = MakeSearchTiming(unitFrames, measured);
    const std::vector<double> prefix = StepEvidence(llr, timing.stepFrames);
    const Trellis trellis = RunTrellis(prefix, timing, grammar, backtrack);
    const TrellisEnd end = BestEnding(trellis, grammar);
    *score = end.score;
    if (!backtrack) {
        return {};
    }
    const std::vector<PlacedChar> placed = Traceback(trellis, end, timing.stepFrames);
    return RescoreCharacters(prefix, timing, placed, grammar);
}

}  // namespace

double EstimateUnit(std::span<const float> llr, double minUnit, double maxUnit) {
    // The search steps through units by a factor: it needs a positive start
    // and a finite end.
    if (!(minUnit > 0) || !(maxUnit >= minUnit) || !std::isfinite(maxUnit)) {
        return 0;
    }
    const int firstSmooth =
        std::max(1, static_cast<int>(std::min(kFirstSmoothUnits * minUnit, kMostSmooth)));
    std::vector<double> prefix(llr.size() + 1, 0.0);
    for (std::size_t i = 0; i < llr.size(); ++i) {
        prefix[i + 1] = prefix[i] + llr[i];
    }
    double unit = 0;
    int smooth = firstSmooth;
    for (int pass = 0; pass < kUnitPasses; ++pass) {
        const MarkRuns runs = ClearRuns(prefix, smooth);
        if (runs.marks.size() < kLeastRuns) {
            return unit;
        }
        unit = BestUnitForRuns(runs, minUnit, maxUnit);
        smooth =
            std::max(firstSmooth, static_cast<int>(std::min(unit * kSmoothUnits, kMostSmooth)));
    }
    return unit;
}

double WordGapThreshold(std::span<const double> gapsInUnits) {
    // In logarithms, among the gaps that could be either.
    std::vector<double> sorted;
    for (const double g : gapsInUnits) {
        const double l = std::log(std::max(kShortestGapUnits, g));
        if (l > std::log(kEitherLow) && l < std::log(kEitherHigh)) {
            sorted.push_back(l);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    double threshold = std::log(kUsualWordCut);
    double bestSpread = 0;
    for (std::size_t k = kLeastInGroup; k + kLeastInGroup <= sorted.size(); ++k) {
        const double cut = 0.5 * (sorted[k - 1] + sorted[k]);
        if (cut < std::log(kLowestCut) || cut > std::log(kHighestCut)) {
            continue;
        }
        const double low =
            std::accumulate(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k), 0.0) /
            static_cast<double>(k);
        const double high =
            std::accumulate(sorted.begin() + static_cast<std::ptrdiff_t>(k), sorted.end(), 0.0) /
            static_cast<double>(sorted.size() - k);
        const double spread = static_cast<double>(k) * static_cast<double>(sorted.size() - k) *
                              (high - low) * (high - low);
        if (high - low > std::log(kGroupsApart) && spread > bestSpread) {
            bestSpread = spread;
            threshold = cut;
        }
    }
    return std::exp(threshold);
}

std::optional<KeyingTiming> MeasureKeying(const std::vector<HeardChar>& chars, double unitFrames,
                                          float minConfidence) {
    KeyingSamples samples = SureSamples(chars, minConfidence);
    std::vector<double> charGaps;
    std::vector<double> wordGaps;
    SplitGaps(samples.gaps, unitFrames, charGaps, wordGaps);
    if (samples.dots.size() < kEnoughSamples || samples.dashes.size() < kEnoughSamples ||
        samples.intra.size() < kEnoughSamples || charGaps.size() < kEnoughSamples) {
        return std::nullopt;
    }
    KeyingTiming k;
    k.dot = MeasureDuration(samples.dots, kLeastMarkSpread * unitFrames);
    k.dash = MeasureDuration(samples.dashes, kLeastMarkSpread * unitFrames);
    k.intra = MeasureDuration(samples.intra, kLeastMarkSpread * unitFrames);
    k.charGap = MeasureDuration(charGaps, kLeastCharGapSpread * unitFrames);
    if (wordGaps.size() >= kEnoughWordGaps) {
        k.wordGap = MeasureDuration(wordGaps, kLeastWordGapSpread * unitFrames);
    } else {
        k.wordGap = {kUsualWordGap.centre * unitFrames, kUsualWordGap.spread * unitFrames};
    }
    return k;
}

Grammar AnyText() {
    Grammar g;
    g.slots.push_back({.alphabet = {}, .start = true, .next = {{0, 0.0f}}});
    return g;
}

Grammar BeaconGrammar(std::string_view header, std::string_view digits, std::size_t count,
                      float leaveCost, float freeCost) {
    // Slot 0 is free text before a header, then one slot per header
    // character and per digit, then free text after the beacon, from which
    // another header may begin.
    Grammar g;
    const int first = 1;
    const int firstDigit = first + static_cast<int>(header.size());
    const int after = firstDigit + static_cast<int>(count);
    g.slots.push_back(
        {.alphabet = {}, .start = true, .cost = freeCost, .next = {{0, 0.0f}, {first, 0.0f}}});
    for (std::size_t i = 0; i < header.size(); ++i) {
        g.slots.push_back({.alphabet = std::string(1, header[i]),
                           .start = i == 0,
                           .next = {{first + static_cast<int>(i) + 1, 0.0f}}});
    }
    for (std::size_t i = 0; i < count; ++i) {
        const int next = firstDigit + static_cast<int>(i) + 1;
        GrammarSlot slot{.alphabet = std::string(digits), .next = {{next, 0.0f}}};
        if (next != after) {
            // A beacon cut short.
            slot.next.emplace_back(after, leaveCost);
            slot.endCost = leaveCost;
        }
        g.slots.push_back(std::move(slot));
    }
    g.slots.push_back({.alphabet = {}, .cost = freeCost, .next = {{after, 0.0f}, {first, 0.0f}}});
    return g;
}

float SequenceScore(std::span<const float> llr, double unitFrames) {
    float score = 0;
    Search(llr, unitFrames, AnyText(), nullptr, false, &score);
    return score;
}

std::vector<HeardChar> DecodeSequence(std::span<const float> llr, double unitFrames,
                                      const Grammar& grammar, const KeyingTiming* measured) {
    float score = 0;
    return Search(llr, unitFrames, grammar, measured, true, &score);
}

}  // namespace vantrel::cw
