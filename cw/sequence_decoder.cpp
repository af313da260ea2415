#include "sequence_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numeric>

#include "morse.h"
#include "sequence_timing.h"

namespace vantrel::cw {
namespace {

// How far below the best path a slot of a grammar may fall and still be searched.
constexpr float kBeam = 20.0f;

// The best score of every pattern placed anywhere inside steps [lo, hi) of
// the mark evidence, relative to no character there, by character. Patterns
// that share a beginning share its work: the search walks the Morse tree.
class PatternScorer {
public:
    PatternScorer(const std::vector<double>& prefix, const SearchTiming& timing)
        : m_prefix(prefix),
          m_timing(timing),
          m_tree(TheMorseTree()),
          m_longest(std::max(timing.mark[0].high, timing.mark[1].high)) {}

    // startPrior and endPrior: the log-prior of a character beginning or
    // ending at each step of [lo, hi], from the gaps it leaves to its
    // neighbours.
    void Score(int lo, int hi, std::array<float, 128>& scores, std::vector<float> startPrior,
               std::vector<float> endPrior) {
        m_lo = lo;
        m_width = hi - lo + 1;
        m_start = std::move(startPrior);
        m_end = std::move(endPrior);
        scores.fill(kNoPath);
        m_levels.resize(8);
        m_gaps.resize(8);
        FillEnergy();
        Walk(0, 0, scores);
    }

private:
    // The evidence of a mark of each duration ending at each step, shared by
    // every pattern; by duration, then step.
    void FillEnergy() {
        const auto width = static_cast<std::size_t>(m_width);
        const auto row = static_cast<std::size_t>(m_longest) + 1;
        m_energy.resize(width * row);
        const auto lo = static_cast<std::size_t>(m_lo);
        for (std::size_t d = 1; d < row; ++d) {
            for (std::size_t t = d; t < width; ++t) {
                m_energy[d * width + t] =
                    static_cast<float>(m_prefix[lo + t] - m_prefix[lo + t - d]);
            }
        }
    }

    // The rows below are built one duration at a time over all steps, which
    // keeps each step's maximum taken in the same order of durations as a
    // step-by-step loop would, and lets the steps go in parallel. A missing
    // source stays kNoPath through the sum and never wins.

    // The gap after the last mark of the patterns in cur, before the next.
    void FillGap(const std::vector<float>& cur, std::vector<float>& gap) const {
        const auto width = static_cast<std::size_t>(m_width);
        const DurationRange& intra = m_timing.intra;
        gap.assign(width, kNoPath);
        for (auto g = static_cast<std::size_t>(intra.low);
             g <= static_cast<std::size_t>(intra.high); ++g) {
            const float prior = intra.At(static_cast<int>(g));
            for (std::size_t t = g; t < width; ++t) {
                gap[t] = std::max(gap[t], cur[t - g] + prior);
            }
        }
    }

    // The patterns one element longer than those ending in from; returns the
    // best of them that ends the character.
    float FillMark(const std::vector<float>& from, const DurationRange& mark,
                   std::vector<float>& cur) const {
        const auto width = static_cast<std::size_t>(m_width);
        cur.assign(width, kNoPath);
        for (auto d = static_cast<std::size_t>(mark.low); d <= static_cast<std::size_t>(mark.high);
             ++d) {
            const float prior = mark.At(static_cast<int>(d));
            const float* energy = &m_energy[d * width];
            for (std::size_t t = d; t < width; ++t) {
                cur[t] = std::max(cur[t], from[t - d] + energy[t] + prior);
            }
        }
        float top = kNoPath;
        for (std::size_t t = 0; t < width; ++t) {
            top = std::max(top, cur[t] + m_end[t]);
        }
        return top;
    }

    void Walk(int node, std::size_t depth, std::array<float, 128>& scores) {
        if (depth > 0) {
            FillGap(m_levels[depth], m_gaps[depth]);
        }
        const std::vector<float>& from = depth > 0 ? m_gaps[depth] : m_start;
        for (int element = 0; element < 2; ++element) {
            const int child = m_tree.nodes[static_cast<std::size_t>(node)]
                                  .child[static_cast<std::size_t>(element)];
            if (child < 0) {
                continue;
            }
            const float top = FillMark(from, m_timing.mark[element], m_levels[depth + 1]);
            const char character = m_tree.nodes[static_cast<std::size_t>(child)].character;
            if (character != 0) {
                scores[static_cast<unsigned char>(character) & 127u] = top - kCharCost;
            }
            Walk(child, depth + 1, scores);
        }
    }

    const std::vector<double>& m_prefix;
    const SearchTiming& m_timing;
    const MorseTree& m_tree;
    int m_longest = 1;
    int m_lo = 0;
    int m_width = 0;
    std::vector<std::vector<float>> m_levels;
    std::vector<std::vector<float>> m_gaps;  // by depth, kept while its children are walked
    std::vector<float> m_energy;             // by step, then duration
    std::vector<float> m_start;
    std::vector<float> m_end;
};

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

static std::vector<HeardChar> Search(std::span<const float> llr, double unitFrames,
                                     const Grammar& grammar, const KeyingTiming* measured,
                                     bool backtrack, float* score);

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

namespace {

// A prefix of a Morse pattern inside one slot of a grammar.
struct State {
    int slot = 0;
    int parent = -1;  // the state of the prefix one element shorter, -1 at the slot's start
    int element = 0;
    char character = 0;  // the allowed character this prefix spells, or 0
    bool grows = false;  // a longer allowed prefix follows
};

// The best way to reach step t by a mark or gap of a duration in range from
// a score at t - d (from(t - d)), with the evidence of the duration when
// there is some; the shortest duration wins a tie.
struct Choice {
    float score = kNoPath;
    int length = 0;
};

template <bool kEvidence, typename From>
inline Choice BestDuration(const DurationRange& range, int t, const float* energy, From from) {
    Choice c;
    const int high = std::min(range.high, t);
    const float* prior = range.prior.data() - range.low;
    // No source at all (kNoPath) needs no test of its own: the evidence and
    // prior of a duration are far below the spacing of floats near kNoPath, so
    // its value stays kNoPath and never beats the kNoPath it starts from.
    for (int d = range.low; d <= high; ++d) {
        const float source = from(t - d);
        float value;
        if constexpr (kEvidence) {
            value = source + energy[d] + prior[d];
        } else {
            value = source + prior[d];
        }
        if (value > c.score) {
            c.score = value;
            c.length = d;
        }
    }
    return c;
}

std::vector<State> GrammarStates(const Grammar& grammar) {
    const MorseTree& tree = TheMorseTree();
    std::vector<State> states;
    for (std::size_t s = 0; s < grammar.slots.size(); ++s) {
        const std::string& alphabet = grammar.slots[s].alphabet;
        std::vector<bool> used(tree.nodes.size(), false);
        std::vector<bool> allowed(tree.nodes.size(), false);
        for (std::size_t v = 1; v < tree.nodes.size(); ++v) {
            const char c = tree.nodes[v].character;
            if (c != 0 && (alphabet.empty() || alphabet.find(c) != std::string::npos)) {
                allowed[v] = true;
                for (int u = static_cast<int>(v); u > 0;
                     u = tree.nodes[static_cast<std::size_t>(u)].parent) {
                    used[static_cast<std::size_t>(u)] = true;
                }
            }
        }
        // Parents come before children in the tree, so they do here too.
        std::vector<int> index(tree.nodes.size(), -1);
        for (std::size_t v = 1; v < tree.nodes.size(); ++v) {
            if (!used[v]) {
                continue;
            }
            const MorseTree::Node& node = tree.nodes[v];
            State state;
            state.slot = static_cast<int>(s);
            state.parent = node.parent == 0 ? -1 : index[static_cast<std::size_t>(node.parent)];
            state.element = node.element;
            state.character = allowed[v] ? node.character : 0;
            index[v] = static_cast<int>(states.size());
            if (state.parent >= 0) {
                states[static_cast<std::size_t>(state.parent)].grows = true;
            }
            states.push_back(state);
        }
    }
    return states;
}

}  // namespace

static std::vector<HeardChar> Search(std::span<const float> llr, double unitFrames,
                                     const Grammar& grammar, const KeyingTiming* measured,
                                     bool backtrack, float* score) {
    std::vector<HeardChar> heard;
    if (llr.empty() || !(unitFrames >= 1) || grammar.slots.empty()) {
        return heard;
    }
    const SearchTiming timing = MakeSearchTiming(unitFrames, measured);
    const int sf = timing.stepFrames;
    const int steps = static_cast<int>((llr.size() + static_cast<std::size_t>(sf) - 1) /
                                       static_cast<std::size_t>(sf));
    std::vector<double> prefix(static_cast<std::size_t>(steps) + 1, 0.0);
    for (std::size_t i = 0; i < llr.size(); ++i) {
        prefix[i / static_cast<std::size_t>(sf) + 1] += llr[i];
    }
    for (int j = 0; j < steps; ++j) {
        prefix[static_cast<std::size_t>(j) + 1] += prefix[static_cast<std::size_t>(j)];
    }

    const std::vector<State> states = GrammarStates(grammar);
    if (states.size() > 32767 || grammar.slots.size() > 32767) {
        return heard;
    }
    const int slots = static_cast<int>(grammar.slots.size());
    // Which slots a character of each slot may lead to, seen from the far end.
    struct Arrival {
        int from;
        float cost;
    };
    std::vector<std::vector<Arrival>> arrivals(static_cast<std::size_t>(slots));
    for (int s = 0; s < slots; ++s) {
        for (const auto& [to, cost] : grammar.slots[static_cast<std::size_t>(s)].next) {
            if (to >= 0 && to < slots) {
                arrivals[static_cast<std::size_t>(to)].push_back({s, cost});
            }
        }
    }
    const auto span = static_cast<std::size_t>(steps) + 1;
    auto at = [span](int t, int v) {
        return static_cast<std::size_t>(v) * span + static_cast<std::size_t>(t);
    };
    const std::size_t cells = span * states.size();
    const std::size_t slotCells = span * static_cast<std::size_t>(slots);
    // Scores look back no further than the longest mark or gap: they are
    // kept for that many steps only, the choices for backtracking for all.
    // A power of two, so that the ring is indexed by a mask, not a division.
    int depth = 1;
    while (depth <= std::max(timing.mark[1].high, timing.intra.high)) {
        depth *= 2;
    }
    // Each state's ring is contiguous, so that looking back over durations
    // reads neighbouring cells, and held twice over, so that a look back
    // from t reads one unbroken run with no mask: see lookBack.
    const int mask = depth - 1;
    auto recent = [depth, mask](int t, int v) {
        return static_cast<std::size_t>(v) * static_cast<std::size_t>(2 * depth) +
               static_cast<std::size_t>(t & mask);
    };
    auto keep = [depth, &recent](std::vector<float>& ring, int t, int v, float value) {
        const std::size_t cell = recent(t, v);
        ring[cell] = value;
        ring[cell + static_cast<std::size_t>(depth)] = value;
    };
    // Reads the ring of state v at t0 in (t - depth, t].
    auto lookBack = [depth, mask, &recent](const std::vector<float>& ring, int t, int v) {
        const float* base = &ring[recent(0, v)];
        const int shift = (t & mask) + depth - t;
        return [base, shift](int t0) { return base[t0 + shift]; };
    };
    const std::size_t recentCells = static_cast<std::size_t>(2 * depth) * states.size();
    std::vector<float> markEnd(recentCells, kNoPath);    // a mark of state v ends at t
    std::vector<float> markStart(recentCells, kNoPath);  // state v, its next mark starts at t
    // The choices are written state by state at each step, so laid out that way.
    auto choice = [stride = states.size()](int t, int v) {
        return static_cast<std::size_t>(t) * stride + static_cast<std::size_t>(v);
    };
    std::vector<std::uint8_t> markBack(cells, 0);
    std::vector<std::uint8_t> gapBack(cells, 0);
    // Per slot: a character of it may begin at t (root), one of it ended at t
    // (charEnd), and a word gap into it has lasted long enough by t (word).
    std::vector<float> root(slotCells, kNoPath);
    // The gap before the character: its length, -1 the start, -2 a long
    // pause, kWordOf - length a word gap.
    constexpr int kWordOf = -3;
    std::vector<std::int16_t> rootBack(slotCells, -1);
    std::vector<std::int16_t> rootFrom(slotCells, -1);
    std::vector<float> word(slotCells, kNoPath);
    std::vector<int> wordBack(slotCells, -1);
    std::vector<std::int16_t> wordFrom(slotCells, -1);
    std::vector<float> charEnd(slotCells, kNoPath);
    std::vector<std::int16_t> charEndState(slotCells, -1);
    for (int s = 0; s < slots; ++s) {
        if (grammar.slots[static_cast<std::size_t>(s)].start) {
            root[at(0, s)] = 0.0f;
        }
    }
    // A beam: a slot none of whose paths has come within reach of the best
    // one for the length of an element and a gap is not searched, so that a
    // long grammar (one slot per character of a beacon) costs little more
    // than a short one.
    const int grace = timing.mark[1].high + timing.intra.high;
    const int gapReach = std::max({timing.charGap.high, timing.wordRange.high, timing.wordGap});
    std::vector<int> lastGood(static_cast<std::size_t>(slots), -grace - gapReach - 1);
    std::vector<float> peak(static_cast<std::size_t>(slots), kNoPath);
    for (int s = 0; s < slots; ++s) {
        if (grammar.slots[static_cast<std::size_t>(s)].start) {
            lastGood[static_cast<std::size_t>(s)] = 0;
        }
    }
    auto asleep = [&](int t, int slot) {
        return t - lastGood[static_cast<std::size_t>(slot)] > grace;
    };
    // Asleep for longer than the rings reach back: its rings hold nothing but
    // kNoPath already, so its states need not be visited at all.
    auto dormant = [&](int t, int slot) {
        return t - lastGood[static_cast<std::size_t>(slot)] - grace > depth;
    };
    // Where the states of each slot end; GrammarStates keeps them together.
    std::vector<std::size_t> slotBegin(static_cast<std::size_t>(slots), 0);
    std::vector<std::size_t> slotEnd(static_cast<std::size_t>(slots), 0);
    for (std::size_t v = states.size(); v-- > 0;) {
        const auto slot = static_cast<std::size_t>(states[v].slot);
        slotBegin[slot] = v;
        slotEnd[slot] = std::max(slotEnd[slot], v + 1);
    }
    // No character of this slot's sources can have ended within a gap of t.
    auto unreachable = [&](int t, int slot) {
        if (!asleep(t, slot) || grammar.slots[static_cast<std::size_t>(slot)].start) {
            return false;
        }
        for (const Arrival& a : arrivals[static_cast<std::size_t>(slot)]) {
            if (t - lastGood[static_cast<std::size_t>(a.from)] <= grace + gapReach) {
                return false;
            }
        }
        return true;
    };
    // The evidence of a mark of each duration ending at t, shared by every state.
    const int longest = std::max(timing.mark[0].high, timing.mark[1].high);
    std::vector<float> energy(static_cast<std::size_t>(longest) + 1, 0.0f);
    for (int t = 1; t <= steps; ++t) {
        const auto st = static_cast<std::size_t>(t);
        for (int d = 1; d <= std::min(longest, t); ++d) {
            energy[static_cast<std::size_t>(d)] =
                static_cast<float>(prefix[st] - prefix[static_cast<std::size_t>(t - d)]);
        }
        for (int s = 0; s < slots; ++s) {
            const auto slot = static_cast<std::size_t>(s);
            if (asleep(t, s)) {
                for (std::size_t v = slotBegin[slot]; v < slotEnd[slot] && !dormant(t, s); ++v) {
                    keep(markEnd, t, static_cast<int>(v), kNoPath);
                }
                continue;
            }
            const auto end = at(t, s);
            const float cost = kCharCost + grammar.slots[slot].cost;
            for (std::size_t v = slotBegin[slot]; v < slotEnd[slot]; ++v) {
                const State& state = states[v];
                const DurationRange& range = timing.mark[state.element];
                Choice mark;
                if (state.parent < 0) {
                    const float* rootOf = &root[at(0, s)];
                    mark = BestDuration<true>(range, t, energy.data(),
                                              [rootOf](int t0) { return rootOf[t0]; });
                } else {
                    mark = BestDuration<true>(range, t, energy.data(),
                                              lookBack(markStart, t, state.parent));
                }
                keep(markEnd, t, static_cast<int>(v), mark.score);
                peak[slot] = std::max(peak[slot], mark.score);
                markBack[choice(t, static_cast<int>(v))] = static_cast<std::uint8_t>(mark.length);
                if (state.character != 0 && mark.score - cost > charEnd[end]) {
                    charEnd[end] = mark.score - cost;
                    charEndState[end] = static_cast<std::int16_t>(v);
                }
            }
        }
        for (int s = 0; s < slots; ++s) {
            const auto here = at(t, s);
            // Silence long enough for a word gap.
            word[here] = word[here - 1];
            wordBack[here] = wordBack[here - 1];
            wordFrom[here] = wordFrom[here - 1];
            if (t >= timing.wordGap) {
                const int te = t - timing.wordGap;
                for (const Arrival& a : arrivals[static_cast<std::size_t>(s)]) {
                    const float value =
                        charEnd[at(te, a.from)] - kWordCost - timing.longPauseCost - a.cost;
                    if (value > word[here]) {
                        word[here] = value;
                        wordBack[here] = te;
                        wordFrom[here] = static_cast<std::int16_t>(a.from);
                    }
                }
            }
            float best = grammar.slots[static_cast<std::size_t>(s)].start ? 0.0f : kNoPath;
            int back = -1;
            int from = -1;
            const bool reachable = !unreachable(t, s);
            for (const Arrival& a : arrivals[static_cast<std::size_t>(s)]) {
                if (!reachable) {
                    break;
                }
                // As for a whole slot: nothing of this source ended within reach.
                if (t - lastGood[static_cast<std::size_t>(a.from)] > grace + gapReach) {
                    continue;
                }
                for (int g = timing.charGap.low; g <= timing.charGap.high && g <= t; ++g) {
                    const float value = charEnd[at(t - g, a.from)] + timing.charGap.At(g) - a.cost;
                    if (value > best) {
                        best = value;
                        back = g;
                        from = a.from;
                    }
                }
                for (int g = timing.wordRange.low; g <= timing.wordRange.high && g <= t; ++g) {
                    const float value =
                        charEnd[at(t - g, a.from)] + timing.wordRange.At(g) - kWordCost - a.cost;
                    if (value > best) {
                        best = value;
                        back = kWordOf - g;
                        from = a.from;
                    }
                }
            }
            if (word[here] > best) {
                best = word[here];
                back = -2;
                from = wordFrom[here];
            }
            root[here] = best;
            rootBack[here] = static_cast<std::int16_t>(back);
            rootFrom[here] = static_cast<std::int16_t>(from);
        }
        float rootBest = kNoPath;
        for (int s = 0; s < slots; ++s) {
            rootBest = std::max(rootBest, root[at(t, s)]);
        }
        for (int s = 0; s < slots; ++s) {
            const auto slot = static_cast<std::size_t>(s);
            const bool awake = !asleep(t, s);
            for (std::size_t v = slotBegin[slot]; v < slotEnd[slot]; ++v) {
                if (!states[v].grows) {
                    continue;
                }
                if (!awake) {
                    if (dormant(t, s)) {
                        break;
                    }
                    keep(markStart, t, static_cast<int>(v), kNoPath);
                    continue;
                }
                const Choice gap = BestDuration<false>(timing.intra, t, nullptr,
                                                       lookBack(markEnd, t, static_cast<int>(v)));
                keep(markStart, t, static_cast<int>(v), gap.score);
                gapBack[choice(t, static_cast<int>(v))] = static_cast<std::uint8_t>(gap.length);
                peak[slot] = std::max(peak[slot], gap.score);
            }
            // Only this slot's own lastGood decides whether it is asleep, so
            // it may be brought up to date here.
            const float best = std::max(root[at(t, s)], peak[slot]);
            if (best > kNoPath && best >= rootBest - kBeam) {
                lastGood[slot] = t;
            }
            peak[slot] = kNoPath;
        }
    }

    // The best ending, then back through the choices.
    float bestScore = 0;
    int t = -1;
    int slot = -1;
    for (int s = 0; s < slots; ++s) {
        const float endCost = grammar.slots[static_cast<std::size_t>(s)].endCost;
        for (int u = 1; u <= steps; ++u) {
            if (charEnd[at(u, s)] - endCost > bestScore) {
                bestScore = charEnd[at(u, s)] - endCost;
                t = u;
                slot = s;
            }
        }
    }
    *score = bestScore;
    if (!backtrack) {
        return heard;
    }
    struct Span {
        char character;
        int slot;
        int first;
        int end;
        std::vector<std::pair<int, int>> marks;
    };
    std::vector<Span> spans;
    while (t > 0 && slot >= 0) {
        const int v = charEndState[at(t, slot)];
        if (v < 0) {
            break;
        }
        int state = v;
        int tt = t;
        int start = t;
        std::vector<std::pair<int, int>> marks;
        while (state >= 0) {
            const int d = markBack[choice(tt, state)];
            start = tt - d;
            marks.emplace_back(start * sf, tt * sf);
            const int parent = states[static_cast<std::size_t>(state)].parent;
            if (parent >= 0) {
                tt = start - gapBack[choice(start, parent)];
            }
            state = parent;
        }
        std::reverse(marks.begin(), marks.end());
        spans.push_back({states[static_cast<std::size_t>(v)].character, slot, start, t, marks});
        const int back = rootBack[at(start, slot)];
        const int from = rootFrom[at(start, slot)];
        if (back == -1) {
            break;
        } else if (back == -2) {
            spans.push_back({' ', -1, 0, 0, {}});
            t = wordBack[at(start, slot)];
        } else if (back <= kWordOf) {
            spans.push_back({' ', -1, 0, 0, {}});
            t = start - (kWordOf - back);
        } else {
            t = start - back;
        }
        slot = from;
    }
    std::reverse(spans.begin(), spans.end());

    // Each character judged again on its own stretch against every other.
    const auto& alphabet = MorseAlphabet();
    PatternScorer scorer(prefix, timing);
    std::array<float, 128> byCharacter{};
    const int reach = static_cast<int>(std::lround(2 * timing.unit));
    // Alternatives keep clear of the neighbours' marks, edges included.
    const int guard = static_cast<int>(std::lround(1.5 * timing.unit));
    for (std::size_t i = 0; i < spans.size(); ++i) {
        HeardChar c;
        c.character = spans[i].character;
        if (c.character == ' ') {
            heard.push_back(c);
            continue;
        }
        int lo = std::max(0, spans[i].first - reach);
        int hi = std::min(steps, spans[i].end + reach);
        int before = -1;  // where the character before ends, if any
        int after = -1;   // where the one after begins
        bool spaceBefore = false;
        bool spaceAfter = false;
        for (std::size_t j = i; j-- > 0;) {
            if (spans[j].character == ' ') {
                spaceBefore = true;
            } else {
                lo = std::max(lo, std::min(spans[i].first, spans[j].end + guard));
                before = spans[j].end;
                break;
            }
        }
        for (std::size_t j = i + 1; j < spans.size(); ++j) {
            if (spans[j].character == ' ') {
                spaceAfter = true;
            } else {
                hi = std::min(hi, std::max(spans[i].end, spans[j].first - guard));
                after = spans[j].first;
                break;
            }
        }
        // A reading that moves the character's edges pays for the gaps it
        // leaves, as the search would: by the gaps between characters, or
        // between words where the search heard a word space.
        std::vector<float> startPrior(static_cast<std::size_t>(hi - lo + 1), 0.0f);
        std::vector<float> endPrior(startPrior.size(), 0.0f);
        for (int p = lo; p <= hi; ++p) {
            const auto k = static_cast<std::size_t>(p - lo);
            if (before >= 0) {
                startPrior[k] = GapPrior(timing, p - before, spaceBefore);
            }
            if (after >= 0) {
                endPrior[k] = GapPrior(timing, after - p, spaceAfter);
            }
        }
        // The reading is the best one the slot allows; its margin is over
        // every other reading, allowed or not, and over none at all.
        const std::string& allowed =
            grammar.slots[static_cast<std::size_t>(spans[i].slot)].alphabet;
        c.scores.resize(alphabet.size());
        float best = kNoPath;
        std::size_t bestIndex = alphabet.size();
        scorer.Score(lo, hi, byCharacter, std::move(startPrior), std::move(endPrior));
        for (std::size_t k = 0; k < alphabet.size(); ++k) {
            const char ch = alphabet[k].character;
            c.scores[k] = byCharacter[static_cast<unsigned char>(ch) & 127u];
            const bool ok = allowed.empty() || allowed.find(ch) != std::string::npos;
            if (ok && c.scores[k] > best) {
                best = c.scores[k];
                bestIndex = k;
            }
        }
        float second = 0;  // no character at all
        for (std::size_t k = 0; k < alphabet.size(); ++k) {
            if (k != bestIndex) {
                second = std::max(second, c.scores[k]);
            }
        }
        if (bestIndex < alphabet.size()) {
            c.character = alphabet[bestIndex].character;
        }
        c.confidence = best - second;
        c.firstFrame = spans[i].first * sf;
        c.endFrame = spans[i].end * sf;
        c.marks = spans[i].marks;
        heard.push_back(std::move(c));
    }
    return heard;
}

}  // namespace vantrel::cw
