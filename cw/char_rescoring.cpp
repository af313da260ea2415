#include "char_rescoring.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "best_durations.h"
#include "morse.h"

namespace vantrel::cw {
namespace {

// How far, in dots, a reading may reach beyond the search's own placing on
// either side: a whole element of slack for a mark the search misplaced.
constexpr double kReachUnits = 2;
// How close, in dots, a reading may come to a neighbour's marks: clear of
// them by more than the gap inside a character, edges included.
constexpr double kGuardUnits = 1.5;

// The best score of every pattern placed anywhere inside steps [lo, hi) of
// the mark evidence, relative to no character there, by character. Patterns
// that share a beginning share its work: the search walks the Morse tree.
class PatternScorer {
public:
    PatternScorer(std::span<const double> prefix, const SearchTiming& timing)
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

    // The gap after the last mark of the patterns in cur, before the next.
    void FillGap(const std::vector<float>& cur, std::vector<float>& gap) const {
        const auto width = static_cast<std::size_t>(m_width);
        gap.resize(width);
        BestOverDurations<false>(cur.data(), nullptr, width, m_timing.intra, gap.data());
    }

    // The patterns one element longer than those ending in from; returns the
    // best of them that ends the character.
    float FillMark(const std::vector<float>& from, const DurationRange& mark,
                   std::vector<float>& cur) const {
        const auto width = static_cast<std::size_t>(m_width);
        cur.resize(width);
        BestOverDurations<true>(from.data(), m_energy.data(), width, mark, cur.data());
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

    std::span<const double> m_prefix;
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

// Where a reading of one placed character may lie, [lo, hi] in steps, and
// what it leaves on either side.
struct Stretch {
    int lo = 0;
    int hi = 0;
    int before = -1;  // where the character before ends, if any
    int after = -1;   // where the one after begins
    bool spaceBefore = false;
    bool spaceAfter = false;
};

Stretch StretchOf(const std::vector<PlacedChar>& placed, std::size_t i, int steps, int reach,
                  int guard) {
    const PlacedChar& here = placed[i];
    Stretch s;
    s.lo = std::max(0, here.first - reach);
    s.hi = std::min(steps, here.end + reach);
    for (std::size_t j = i; j-- > 0;) {
        if (placed[j].character == ' ') {
            s.spaceBefore = true;
        } else {
            s.lo = std::max(s.lo, std::min(here.first, placed[j].end + guard));
            s.before = placed[j].end;
            break;
        }
    }
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
        if (placed[j].character == ' ') {
            s.spaceAfter = true;
        } else {
            s.hi = std::min(s.hi, std::max(here.end, placed[j].first - guard));
            s.after = placed[j].first;
            break;
        }
    }
    return s;
}

// A reading that moves the character's edges pays for the gaps it leaves, as
// the search would: by the gaps between characters, or between words where
// the search heard a word space. By step of the stretch: {start, end}.
std::array<std::vector<float>, 2> EdgePriors(const SearchTiming& timing, const Stretch& s) {
    std::vector<float> startPrior(static_cast<std::size_t>(s.hi - s.lo + 1), 0.0f);
    std::vector<float> endPrior(startPrior.size(), 0.0f);
    for (int p = s.lo; p <= s.hi; ++p) {
        const auto k = static_cast<std::size_t>(p - s.lo);
        if (s.before >= 0) {
            startPrior[k] = GapPrior(timing, p - s.before, s.spaceBefore);
        }
        if (s.after >= 0) {
            endPrior[k] = GapPrior(timing, s.after - p, s.spaceAfter);
        }
    }
    return {std::move(startPrior), std::move(endPrior)};
}

// The reading is the best one the slot allows; its margin is over every
// other reading, allowed or not, and over none at all.
void Judge(const std::array<float, 128>& byCharacter, const std::string& allowed, HeardChar& c) {
    const auto& alphabet = MorseAlphabet();
    c.scores.resize(alphabet.size());
    float best = kNoPath;
    std::size_t bestIndex = alphabet.size();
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
}

}  // namespace

std::vector<HeardChar> RescoreCharacters(std::span<const double> prefix, const SearchTiming& timing,
                                         const std::vector<PlacedChar>& placed,
                                         const Grammar& grammar) {
    std::vector<HeardChar> heard;
    PatternScorer scorer(prefix, timing);
    std::array<float, 128> byCharacter{};
    const int steps = static_cast<int>(prefix.size()) - 1;
    const int reach = static_cast<int>(std::lround(kReachUnits * timing.unit));
    const int guard = static_cast<int>(std::lround(kGuardUnits * timing.unit));
    const int sf = timing.stepFrames;
    for (std::size_t i = 0; i < placed.size(); ++i) {
        HeardChar c;
        c.character = placed[i].character;
        if (c.character == ' ') {
            heard.push_back(c);
            continue;
        }
        const Stretch stretch = StretchOf(placed, i, steps, reach, guard);
        auto [startPrior, endPrior] = EdgePriors(timing, stretch);
        scorer.Score(stretch.lo, stretch.hi, byCharacter, std::move(startPrior),
                     std::move(endPrior));
        Judge(byCharacter, grammar.slots[static_cast<std::size_t>(placed[i].slot)].alphabet, c);
        c.firstFrame = placed[i].first * sf;
        c.endFrame = placed[i].end * sf;
        c.marks = placed[i].marks;
        heard.push_back(std::move(c));
    }
    return heard;
}

}  // namespace vantrel::cw
