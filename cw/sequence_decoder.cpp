#include "sequence_decoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "morse.h"

namespace vantrel::cw {
namespace {

constexpr float kNone = -1e30f;
// How much the timing priors weigh against the detector evidence.
constexpr double kPriorWeight = 1.0;
// The time resolution of the search, in steps per dot.
constexpr double kStepsPerUnit = 3;
// Log-prior costs of a character and of a word space, in log-likelihood units.
constexpr float kCharCost = 3.0f;
constexpr float kWordCost = 1.0f;

// Durations, in steps, that an element or a gap may take, with their log-priors.
struct DurationRange {
    int low = 1;
    int high = 1;
    std::vector<float> prior;  // indexed by duration - low

    float At(int d) const { return prior[static_cast<std::size_t>(d - low)]; }
};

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

struct Timing {
    int stepFrames = 1;
    double unit = 4;  // in steps
    DurationRange mark[2];
    DurationRange intra;
    DurationRange charGap;
    int wordGap = 5;  // the shortest word gap, in steps
};

Timing MakeTiming(double unitFrames) {
    Timing t;
    t.stepFrames = std::max(1, static_cast<int>(std::lround(unitFrames / kStepsPerUnit)));
    const double u = unitFrames / t.stepFrames;
    t.unit = u;
    t.mark[0] = MakeRange(0.6 * u, 2.0 * u, u, 0.2 * u, 8);
    t.mark[1] = MakeRange(1.8 * u, 5.0 * u, 3 * u, 0.35 * u, 8);
    t.intra = MakeRange(0.6 * u, 2.2 * u, u, 0.25 * u, 8);
    t.wordGap = std::max(2, static_cast<int>(std::lround(5.0 * u)));
    t.charGap = MakeRange(1.8 * u, t.wordGap - 1, 3 * u, 0.8 * u, 2);
    return t;
}

// The best score of every pattern placed anywhere inside steps [lo, hi) of
// the prefix sums, relative to no character there, by character. Patterns
// that share a beginning share its work: the search walks the Morse tree.
class PatternScorer {
public:
    PatternScorer(const std::vector<double>& prefix, const Timing& timing)
        : m_prefix(prefix), m_timing(timing), m_tree(TheMorseTree()) {}

    void Score(int lo, int hi, std::array<float, 128>& scores) {
        m_lo = lo;
        m_width = hi - lo + 1;
        scores.fill(kNone);
        m_levels.resize(8);
        Walk(0, 0, scores);
    }

private:
    void Walk(int node, std::size_t depth, std::array<float, 128>& scores) {
        const auto width = static_cast<std::size_t>(m_width);
        if (depth > 0) {
            // The gap after this node's last mark, before the next.
            const std::vector<float>& cur = m_levels[depth];
            m_gap.assign(width, kNone);
            for (std::size_t t = 0; t < width; ++t) {
                float best = kNone;
                for (int g = m_timing.intra.low;
                     g <= m_timing.intra.high && static_cast<std::size_t>(g) <= t; ++g) {
                    const float from = cur[t - static_cast<std::size_t>(g)];
                    if (from > kNone) {
                        best = std::max(best, from + m_timing.intra.At(g));
                    }
                }
                m_gap[t] = best;
            }
        }
        const std::vector<float> gap = depth > 0 ? m_gap : std::vector<float>();
        for (int element = 0; element < 2; ++element) {
            const int child = m_tree.nodes[static_cast<std::size_t>(node)]
                                  .child[static_cast<std::size_t>(element)];
            if (child < 0) {
                continue;
            }
            const DurationRange& mark = m_timing.mark[element];
            std::vector<float>& cur = m_levels[depth + 1];
            cur.assign(width, kNone);
            float top = kNone;
            for (std::size_t t = 0; t < width; ++t) {
                float best = kNone;
                for (int d = mark.low; d <= mark.high && static_cast<std::size_t>(d) <= t; ++d) {
                    const float from = depth == 0 ? 0.0f : gap[t - static_cast<std::size_t>(d)];
                    if (from <= kNone) {
                        continue;
                    }
                    const auto energy = static_cast<float>(
                        m_prefix[static_cast<std::size_t>(m_lo) + t] -
                        m_prefix[static_cast<std::size_t>(m_lo) + t - static_cast<std::size_t>(d)]);
                    best = std::max(best, from + energy + mark.At(d));
                }
                cur[t] = best;
                top = std::max(top, best);
            }
            const char character = m_tree.nodes[static_cast<std::size_t>(child)].character;
            if (character != 0) {
                scores[static_cast<unsigned char>(character) & 127u] = top - kCharCost;
            }
            Walk(child, depth + 1, scores);
        }
    }

    const std::vector<double>& m_prefix;
    const Timing& m_timing;
    const MorseTree& m_tree;
    int m_lo = 0;
    int m_width = 0;
    std::vector<std::vector<float>> m_levels;
    std::vector<float> m_gap;
};

}  // namespace

double EstimateUnit(std::span<const float> llr, double minUnit, double maxUnit) {
    double unit = 0;
    const int firstSmooth = std::max(1, static_cast<int>(0.8 * minUnit));
    int smooth = firstSmooth;
    const std::size_t n = llr.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + llr[i];
    }
    for (int pass = 0; pass < 3; ++pass) {
        // Runs of the smoothed sign; a mark counts when its evidence does.
        std::vector<int> marks;
        std::vector<int> spaces;
        const auto half = static_cast<std::size_t>(smooth / 2);
        auto smoothed = [&](std::size_t i) {
            const std::size_t lo = i >= half ? i - half : 0;
            const std::size_t hi = std::min(n, lo + static_cast<std::size_t>(smooth));
            return prefix[hi] - prefix[lo];
        };
        bool on = false;
        std::size_t runStart = 0;
        int lastMarkEnd = -1;
        struct Run {
            std::size_t begin;
            std::size_t end;
            double mass;
        };
        std::vector<Run> runs;
        for (std::size_t i = 0; i <= n; ++i) {
            const bool now = i < n && smoothed(i) > 0;
            if (i < n && now == on) {
                continue;
            }
            if (on && i > runStart) {
                const double mass = prefix[i] - prefix[runStart];
                if (mass > 2.0) {
                    runs.push_back({runStart, i, mass});
                }
            }
            on = now;
            runStart = i;
        }
        // Weak marks (a fading trough, noise) look shorter than they are:
        // only the clear ones tell the unit.
        std::vector<double> masses;
        for (const Run& r : runs) {
            masses.push_back(r.mass);
        }
        double floor = 2.0;
        if (!masses.empty()) {
            std::nth_element(masses.begin(),
                             masses.begin() + static_cast<std::ptrdiff_t>(masses.size() / 2),
                             masses.end());
            floor = std::max(floor, 0.35 * masses[masses.size() / 2]);
        }
        for (const Run& r : runs) {
            if (r.mass < floor) {
                lastMarkEnd = -1;
                continue;
            }
            if (lastMarkEnd >= 0) {
                spaces.push_back(static_cast<int>(r.begin) - lastMarkEnd);
            }
            marks.push_back(static_cast<int>(r.end - r.begin));
            lastMarkEnd = static_cast<int>(r.end);
        }
        if (marks.size() < 4) {
            return unit;
        }
        // In logarithms, so that the search over units needs none.
        std::vector<double> markLogs;
        std::vector<double> spaceLogs;
        for (const int m : marks) {
            markLogs.push_back(std::log(static_cast<double>(m)));
        }
        for (const int sp : spaces) {
            spaceLogs.push_back(std::log(static_cast<double>(sp)));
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
        unit = best;
        smooth = std::max(firstSmooth, static_cast<int>(unit / 2));
    }
    return unit;
}

static std::vector<HeardChar> Search(std::span<const float> llr, double unitFrames,
                                     std::string_view only, bool backtrack, float* score);

float SequenceScore(std::span<const float> llr, double unitFrames) {
    float score = 0;
    Search(llr, unitFrames, {}, false, &score);
    return score;
}

std::vector<HeardChar> DecodeSequence(std::span<const float> llr, double unitFrames,
                                      std::string_view only) {
    float score = 0;
    return Search(llr, unitFrames, only, true, &score);
}

static std::vector<HeardChar> Search(std::span<const float> llr, double unitFrames,
                                     std::string_view only, bool backtrack, float* score) {
    std::vector<HeardChar> heard;
    if (llr.empty() || !(unitFrames >= 1)) {
        return heard;
    }
    const Timing timing = MakeTiming(unitFrames);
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

    const MorseTree& tree = TheMorseTree();
    const int nodes = static_cast<int>(tree.nodes.size());
    std::vector<bool> ends(tree.nodes.size(), false);
    for (std::size_t v = 0; v < tree.nodes.size(); ++v) {
        const char character = tree.nodes[v].character;
        ends[v] =
            character != 0 && (only.empty() || only.find(character) != std::string_view::npos);
    }
    const std::size_t cells = static_cast<std::size_t>(steps + 1) * static_cast<std::size_t>(nodes);
    std::vector<float> markEnd(cells, kNone);    // a mark of prefix v ends at t
    std::vector<float> markStart(cells, kNone);  // prefix v, the next mark starts at t
    std::vector<std::uint8_t> markBack(cells, 0);
    std::vector<std::uint8_t> gapBack(cells, 0);
    std::vector<float> root(static_cast<std::size_t>(steps) + 1, 0.0f);
    std::vector<int> rootBack(static_cast<std::size_t>(steps) + 1, -1);  // -1 start, -2 word
    std::vector<float> word(static_cast<std::size_t>(steps) + 1, kNone);
    std::vector<int> wordBack(static_cast<std::size_t>(steps) + 1, -1);
    std::vector<float> charEnd(static_cast<std::size_t>(steps) + 1, kNone);
    std::vector<int> charEndNode(static_cast<std::size_t>(steps) + 1, -1);

    const auto span = static_cast<std::size_t>(steps) + 1;
    auto at = [span](int t, int v) {
        return static_cast<std::size_t>(v) * span + static_cast<std::size_t>(t);
    };
    for (int t = 1; t <= steps; ++t) {
        const auto st = static_cast<std::size_t>(t);
        for (int v = 1; v < nodes; ++v) {
            const MorseTree::Node& node = tree.nodes[static_cast<std::size_t>(v)];
            const DurationRange& range = timing.mark[node.element];
            float best = kNone;
            int bestD = 0;
            for (int d = range.low; d <= range.high && d <= t; ++d) {
                const int t0 = t - d;
                const float from = node.parent == 0 ? root[static_cast<std::size_t>(t0)]
                                                    : markStart[at(t0, node.parent)];
                if (from <= kNone) {
                    continue;
                }
                const float value =
                    from + static_cast<float>(prefix[st] - prefix[static_cast<std::size_t>(t0)]) +
                    range.At(d);
                if (value > best) {
                    best = value;
                    bestD = d;
                }
            }
            markEnd[at(t, v)] = best;
            markBack[at(t, v)] = static_cast<std::uint8_t>(bestD);
            if (ends[static_cast<std::size_t>(v)] && best - kCharCost > charEnd[st]) {
                charEnd[st] = best - kCharCost;
                charEndNode[st] = v;
            }
        }
        // Silence long enough for a word gap.
        word[st] = word[st - 1];
        wordBack[st] = wordBack[st - 1];
        if (t >= timing.wordGap) {
            const auto te = static_cast<std::size_t>(t - timing.wordGap);
            if (charEnd[te] - kWordCost > word[st]) {
                word[st] = charEnd[te] - kWordCost;
                wordBack[st] = static_cast<int>(te);
            }
        }
        float best = 0;
        int back = -1;
        for (int g = timing.charGap.low; g <= timing.charGap.high && g <= t; ++g) {
            const float value = charEnd[static_cast<std::size_t>(t - g)] + timing.charGap.At(g);
            if (value > best) {
                best = value;
                back = g;
            }
        }
        if (word[st] > best) {
            best = word[st];
            back = -2;
        }
        root[st] = best;
        rootBack[st] = back;
        for (int v = 1; v < nodes; ++v) {
            const MorseTree::Node& node = tree.nodes[static_cast<std::size_t>(v)];
            if (node.child[0] < 0 && node.child[1] < 0) {
                continue;
            }
            float bestGap = kNone;
            int bestG = 0;
            for (int g = timing.intra.low; g <= timing.intra.high && g <= t; ++g) {
                const float from = markEnd[at(t - g, v)];
                if (from <= kNone) {
                    continue;
                }
                const float value = from + timing.intra.At(g);
                if (value > bestGap) {
                    bestGap = value;
                    bestG = g;
                }
            }
            markStart[at(t, v)] = bestGap;
            gapBack[at(t, v)] = static_cast<std::uint8_t>(bestG);
        }
    }

    // The best ending, then back through the choices.
    float bestScore = 0;
    int t = -1;
    for (int s = 1; s <= steps; ++s) {
        if (charEnd[static_cast<std::size_t>(s)] > bestScore) {
            bestScore = charEnd[static_cast<std::size_t>(s)];
            t = s;
        }
    }
    struct Span {
        char character;
        int first;
        int end;
        std::vector<std::pair<int, int>> marks;
    };
    *score = bestScore;
    if (!backtrack) {
        return heard;
    }
    std::vector<Span> spans;
    while (t > 0) {
        const int v = charEndNode[static_cast<std::size_t>(t)];
        if (v <= 0) {
            break;
        }
        int node = v;
        int tt = t;
        int start = t;
        std::vector<std::pair<int, int>> marks;
        while (node != 0) {
            const int d = markBack[at(tt, node)];
            start = tt - d;
            marks.emplace_back(start * sf, tt * sf);
            const int parent = tree.nodes[static_cast<std::size_t>(node)].parent;
            if (parent != 0) {
                tt = start - gapBack[at(start, parent)];
            }
            node = parent;
        }
        std::reverse(marks.begin(), marks.end());
        spans.push_back({tree.nodes[static_cast<std::size_t>(v)].character, start, t, marks});
        const int back = rootBack[static_cast<std::size_t>(start)];
        if (back == -1) {
            break;
        } else if (back == -2) {
            spans.push_back({' ', 0, 0, {}});
            t = wordBack[static_cast<std::size_t>(start)];
        } else {
            t = start - back;
        }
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
        for (std::size_t j = i; j-- > 0;) {
            if (spans[j].character != ' ') {
                lo = std::max(lo, std::min(spans[i].first, spans[j].end + guard));
                break;
            }
        }
        for (std::size_t j = i + 1; j < spans.size(); ++j) {
            if (spans[j].character != ' ') {
                hi = std::min(hi, std::max(spans[i].end, spans[j].first - guard));
                break;
            }
        }
        c.scores.resize(alphabet.size());
        float best = kNone;
        float second = 0;  // no character at all
        std::size_t bestIndex = 0;
        scorer.Score(lo, hi, byCharacter);
        for (std::size_t k = 0; k < alphabet.size(); ++k) {
            const float score =
                byCharacter[static_cast<unsigned char>(alphabet[k].character) & 127u];
            c.scores[k] = score;
            if (score > best) {
                second = std::max(second, best);
                best = score;
                bestIndex = k;
            } else {
                second = std::max(second, score);
            }
        }
        c.character = alphabet[bestIndex].character;
        c.confidence = best - second;
        c.firstFrame = spans[i].first * sf;
        c.endFrame = spans[i].end * sf;
        c.marks = spans[i].marks;
        heard.push_back(std::move(c));
    }
    return heard;
}

}  // namespace vantrel::cw
