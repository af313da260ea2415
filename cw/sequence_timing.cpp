#include "sequence_timing.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cw {
namespace {

// How much the timing priors weigh against the detector evidence.
constexpr double kPriorWeight = 1.0;
// The time resolution of the search, in steps per dot: a dot's length to a
// third, fine enough to tell dots from dashes at little cost.
constexpr double kStepsPerUnit = 3;

// A duration's bounds, usual length and spread in dots, and the most its prior
// may cost (a Gaussian in the length, cut off at the cap).
struct DurationShape {
    double low;
    double high;
    double centre;
    double spread;
    double cap;
};
// A dot: one unit; shorter than 0.6 is a click, longer than 2 nearer a dash.
constexpr DurationShape kDot{0.6, 2.0, 1.0, 0.2, 8};
// A dash: three units, looser than a dot, since hand keying stretches it most.
constexpr DurationShape kDash{1.8, 5.0, 3.0, 0.35, 8};
// The gap inside a character: one unit, a little wider than a dot for
// a receiver's slow release.
constexpr DurationShape kIntra{0.6, 2.2, 1.0, 0.25, 8};
// The gap between characters: three units but wide and cheap (cap 2), for
// senders who space characters out; its top is the word gap.
constexpr DurationShape kCharGap{1.8, 0, 3.0, 0.8, 2};
// A silence from five units on is a word space: halfway from three to seven.
constexpr double kWordGapUnits = 5.0;
// Never shorter than two steps, so a character gap always fits below it.
constexpr int kShortestWordGap = 2;

// With the keying measured: how many spreads from its centre a duration may
// stray, the bounds of marks and of the intra gap in dots, the least
// distance in dots of word gaps beyond character gaps, the most a duration's
// prior may cost, and the cost of a pause longer than the sender's word gaps.
constexpr double kMeasuredReach = 4;  // beyond four spreads is another element
constexpr double kMeasuredDotLow = 0.5;
constexpr double kMeasuredIntraLow = 0.5;   // a measured sender may key tighter
constexpr double kLeastWordOverChar = 1.5;  // else a word gap is not told apart
constexpr double kMeasuredCap = 12;         // measured spreads are tighter: trust them more
constexpr float kLongPauseCost = 4.0f;      // a pause, not a word space: the sender stopped

DurationRange MakeRange(double low, double high, double centre, double spread, double cap) {
    DurationRange r;
    r.low = std::max(1, static_cast<int>(std::lround(low)));
    r.high = std::max(r.low, static_cast<int>(std::lround(high)));
    for (int d = r.low; d <= r.high; ++d) {
        const double z = (d - centre) / spread;
        r.prior.push_back(static_cast<float>(-kPriorWeight * std::min(0.5 * z * z, cap)));
    }
    return r;
}

DurationRange MakeRange(const DurationShape& s, double u) {
    return MakeRange(s.low * u, s.high * u, s.centre * u, s.spread * u, s.cap);
}

// The usual tolerances of timing, from the unit alone.
void SetUsualTiming(SearchTiming& t) {
    const double u = t.unit;
    t.mark[0] = MakeRange(kDot, u);
    t.mark[1] = MakeRange(kDash, u);
    t.intra = MakeRange(kIntra, u);
    t.wordGap = std::max(kShortestWordGap, static_cast<int>(std::lround(kWordGapUnits * u)));
    t.charGap = MakeRange(kCharGap.low * u, t.wordGap - 1, kCharGap.centre * u, kCharGap.spread * u,
                          kCharGap.cap);
}

// The sender's own keying, within four spreads of what was measured.
DurationRange MeasuredRange(const KeyingTiming::Duration& d, double stepFrames, double low,
                            double high) {
    const double centre = d.centre / stepFrames;
    const double spread = d.spread / stepFrames;
    return MakeRange(std::max(low, centre - kMeasuredReach * spread),
                     std::min(high, centre + kMeasuredReach * spread), centre, spread,
                     kMeasuredCap);
}

void SetMeasuredTiming(SearchTiming& t, const KeyingTiming& measured) {
    const double u = t.unit;
    const double sf = t.stepFrames;
    t.mark[0] = MeasuredRange(measured.dot, sf, kMeasuredDotLow * u, kDot.high * u);
    t.mark[1] = MeasuredRange(measured.dash, sf, kDash.low * u, kDash.high * u);
    t.intra = MeasuredRange(measured.intra, sf, kMeasuredIntraLow * u, kIntra.high * u);
    const double charCentre = measured.charGap.centre / sf;
    const double wordCentre =
        std::max(measured.wordGap.centre / sf, charCentre + kLeastWordOverChar * u);
    const double split = 0.5 * (charCentre + wordCentre);
    // Up to the split a gap is one between characters, beyond it one between
    // words: every gap is one or the other.
    const double charSpread = measured.charGap.spread / sf;
    const double wordSpread = measured.wordGap.spread / sf;
    t.charGap = MakeRange(std::max(t.intra.low + 1.0, charCentre - kMeasuredReach * charSpread),
                          split, charCentre, charSpread, kMeasuredCap);
    t.wordRange =
        MakeRange(t.charGap.high + 1,
                  std::max<double>(t.charGap.high + 1, wordCentre + kMeasuredReach * wordSpread),
                  wordCentre, wordSpread, kMeasuredCap);
    t.wordGap = t.wordRange.high + 1;
    t.longPauseCost = kLongPauseCost;
    t.cap = kMeasuredCap;
}

}  // namespace

SearchTiming MakeSearchTiming(double unitFrames, const KeyingTiming* measured) {
    SearchTiming t;
    t.stepFrames = std::max(1, static_cast<int>(std::lround(unitFrames / kStepsPerUnit)));
    t.unit = unitFrames / t.stepFrames;
    if (measured == nullptr) {
        SetUsualTiming(t);
    } else {
        SetMeasuredTiming(t, *measured);
    }
    return t;
}

float GapPrior(const SearchTiming& timing, int g, bool word) {
    const DurationRange& between = timing.charGap;
    const float floor = -static_cast<float>(timing.cap);
    if (word) {
        if (g <= between.high) {
            return g >= between.low ? between.At(g) : floor;
        }
        // A sender whose word gaps were measured keys them as steadily as
        // the rest: a reading that stretches or shrinks one by an element
        // pays for it, as the search would (a longer silence is a pause).
        const DurationRange& words = timing.wordRange;
        if (words.high < words.low) {
            return 0.0f;
        }
        return g <= words.high ? words.At(g) : -timing.longPauseCost;
    }
    if (g >= between.low && g <= between.high) {
        return between.At(g);
    }
    if (g > between.high && g >= timing.wordRange.low && g <= timing.wordRange.high) {
        return timing.wordRange.At(g) - kWordCost;
    }
    if (g > between.high && timing.wordRange.high < timing.wordRange.low) {
        return -kWordCost;
    }
    return floor;
}

}  // namespace vantrel::cw
