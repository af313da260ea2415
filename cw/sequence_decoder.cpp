#include "sequence_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "char_rescoring.h"
#include "morse.h"
#include "sequence_timing.h"
#include "sequence_trellis.h"

namespace vantrel::cw {
namespace {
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
        if (on && i > runStart && mass > 2.0) {
            runs.push_back({runStart, i, mass});
            masses.push_back(mass);
        }
        on = now;
        runStart = i;
    }
    // Weak marks (a fading trough, noise) look shorter than they are: only
    // the clear ones tell the unit.
    double floor = 2.0;
    if (!masses.empty()) {
        const auto middle = masses.begin() + static_cast<std::ptrdiff_t>(masses.size() / 2);
        std::nth_element(masses.begin(), middle, masses.end());
        floor = std::max(floor, 0.35 * *middle);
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

// The unit in [minUnit, maxUnit] that makes the marks and the short spaces
// nearest to one or three units, in logarithms.
double BestUnitForRuns(const MarkRuns& runs, double minUnit, double maxUnit) {
    std::vector<double> markLogs;
    std::vector<double> spaceLogs;
    for (const int m : runs.marks) {
        markLogs.push_back(std::log(static_cast<double>(m)));
    }
    for (const int sp : runs.spaces) {
        spaceLogs.push_back(std::log(static_cast<double>(std::max(sp, 1))));
    }
    const double log3 = std::log(3.0);
    const double log6 = std::log(6.0);
    double bestCost = std::numeric_limits<double>::max();
    double best = 0;
    for (double u = minUnit; u <= maxUnit; u *= 1.01) {
        const double logU = std::log(u);
        double cost = 0;
        for (const double m : markLogs) {
            const double r = m - logU;
            cost += std::min({0.8, std::abs(r), std::abs(r - log3)});
        }
        for (const double sp : spaceLogs) {
            const double r = sp - logU;
            if (r < log6) {
                cost += 0.5 * std::min({0.8, std::abs(r), std::abs(r - log3)});
            }
        }
        if (cost < bestCost) {
            bestCost = cost;
            best = u;
        }
    }
    return best;
}

// The per-frame evidence summed over each step of the search, and summed on
// from the start: prefix[t] - prefix[t - d] is the evidence of a mark over
// steps [t - d, t).
std::vector<double> StepPrefix(std::span<const float> llr, int stepFrames) {
    const auto sf = static_cast<std::size_t>(stepFrames);
    const std::size_t steps = (llr.size() + sf - 1) / sf;
    std::vector<double> prefix(steps + 1, 0.0);
    for (std::size_t i = 0; i < llr.size(); ++i) {
        prefix[i / sf + 1] += llr[i];
    }
    for (std::size_t j = 0; j < steps; ++j) {
        prefix[j + 1] += prefix[j];
    }
    return prefix;
}

// The search: the best path through the trellis, its score, and, when
// asked for, its characters each judged again against the whole alphabet.
std::vector<HeardChar> Search(std::span<const float> llr, double unitFrames, const Grammar& grammar,
                              const KeyingTiming* measured, bool backtrack, float* score) {
    if (llr.empty() || !(unitFrames >= 1) || grammar.slots.empty()) {
        return {};
    }
    const SearchTiming timing = MakeSearchTiming(unitFrames, measured);
    const std::vector<double> prefix = StepPrefix(llr, timing.stepFrames);
    const Trellis trellis = RunTrellis(prefix, timing, grammar);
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
    const int firstSmooth = std::max(1, static_cast<int>(std::min(0.8 * minUnit, 1e6)));
    std::vector<double> prefix(llr.size() + 1, 0.0);
    for (std::size_t i = 0; i < llr.size(); ++i) {
        prefix[i + 1] = prefix[i] + llr[i];
    }
    double unit = 0;
    int smooth = firstSmooth;
    for (int pass = 0; pass < 3; ++pass) {
        const MarkRuns runs = ClearRuns(prefix, smooth);
        if (runs.marks.size() < 4) {
            return unit;
        }
        unit = BestUnitForRuns(runs, minUnit, maxUnit);
        smooth = std::max(firstSmooth, static_cast<int>(std::min(unit / 2, 1e6)));
    }
    return unit;
}

double WordGapThreshold(std::span<const double> gapsInUnits) {
    // In logarithms, among the gaps that could be either.
    std::vector<double> sorted;
    for (const double g : gapsInUnits) {
        const double l = std::log(std::max(0.5, g));
        if (l > std::log(1.8) && l < std::log(25.0)) {
            sorted.push_back(l);
        }
    }
    std::sort(sorted.begin(), sorted.end());
    double threshold = std::log(5.0);
    double bestSpread = 0;
    for (std::size_t k = 2; k + 2 <= sorted.size(); ++k) {
        const double cut = 0.5 * (sorted[k - 1] + sorted[k]);
        if (cut < std::log(3.8) || cut > std::log(12.0)) {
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
        if (high - low > std::log(1.7) && spread > bestSpread) {
            bestSpread = spread;
            threshold = cut;
        }
    }
    return std::exp(threshold);
}

std::optional<KeyingTiming> MeasureKeying(const std::vector<HeardChar>& chars, double unitFrames,
                                          float minConfidence) {
    std::vector<double> dots;
    std::vector<double> dashes;
    std::vector<double> intra;
    std::vector<double> charGaps;
    std::vector<double> wordGaps;
    std::vector<double> gaps;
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
            (pattern[i] == '.' ? dots : dashes).push_back(b - a);
            if (i > 0) {
                intra.push_back(a - c.marks[i - 1].second);
            }
        }
        if (previous != nullptr) {
            gaps.push_back(c.marks.front().first - previous->marks.back().second);
        }
        previous = &c;
    }
    std::vector<double> units;
    for (const double g : gaps) {
        units.push_back(g / unitFrames);
    }
    const double wordGap = WordGapThreshold(units) * unitFrames;
    for (const double g : gaps) {
        (g >= wordGap ? wordGaps : charGaps).push_back(g);
    }
    constexpr std::size_t kEnough = 8;
    if (dots.size() < kEnough || dashes.size() < kEnough || intra.size() < kEnough ||
        charGaps.size() < kEnough) {
        return std::nullopt;
    }
    // Median and a robust spread, never tighter than a fifth of a dot.
    auto measure = [unitFrames](std::vector<double>& values, double floor) {
        KeyingTiming::Duration d;
        const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
        std::nth_element(values.begin(), middle, values.end());
        d.centre = *middle;
        for (double& v : values) {
            v = std::abs(v - d.centre);
        }
        std::nth_element(values.begin(), middle, values.end());
        d.spread = std::max(floor * unitFrames, 1.4826 * *middle);
        return d;
    };
    KeyingTiming k;
    k.dot = measure(dots, 0.2);
    k.dash = measure(dashes, 0.2);
    k.intra = measure(intra, 0.2);
    k.charGap = measure(charGaps, 0.25);
    if (wordGaps.size() >= 3) {
        k.wordGap = measure(wordGaps, 0.5);
    } else {
        k.wordGap = {7 * unitFrames, 1.0 * unitFrames};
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
