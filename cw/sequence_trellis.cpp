#include "sequence_trellis.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

#include "best_durations.h"
#include "morse.h"

namespace vantrel::cw {
namespace {

// How far below the best path a slot of a grammar may fall and still be
// searched: well beyond what one character's evidence swings at a low SNR.
constexpr float kBeam = 20.0f;
// The gap before a character, as rootBack holds it: its length in steps
// when between characters, or one of these.
constexpr int kAtStart = -1;    // the path begins with this character
constexpr int kLongPause = -2;  // a silence at least a word gap long, from wordBack
constexpr int kWordOf = -3;     // kWordOf - length: a word gap of a measured length

// A slot a character of another may lead to, at a log-prior cost.
struct Arrival {
    int from;
    float cost;
};

// Which tree nodes one slot uses (a prefix of an allowed character) and
// which spell an allowed character.
void MarkAllowed(const MorseTree& tree, const std::string& alphabet, std::vector<bool>& used,
                 std::vector<bool>& allowed) {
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
}

// Which slots a character of each slot may lead to, seen from the far end.
std::vector<std::vector<Arrival>> Arrivals(const Grammar& grammar) {
    const int slots = static_cast<int>(grammar.slots.size());
    std::vector<std::vector<Arrival>> arrivals(static_cast<std::size_t>(slots));
    for (int s = 0; s < slots; ++s) {
        for (const auto& [to, cost] : grammar.slots[static_cast<std::size_t>(s)].next) {
            if (to >= 0 && to < slots) {
                arrivals[static_cast<std::size_t>(to)].push_back({s, cost});
            }
        }
    }
    return arrivals;
}

// The best way found so far into the start of a character: its score, the
// gap before it as rootBack holds it, and the slot of the character before.
struct RootChoice {
    float score;
    int back;
    int from;
};

// The best character ending at a step of a slot, and the state it ends in.
// Ties go to the lowest state, so the states may be offered in any order;
// chosen with no jump, since the winner changes from step to step in no
// pattern a branch predictor could learn. A state that ends no character
// offers its score plus kNoPath, which never wins: a finite score vanishes
// into kNoPath, and the best starts at kNoPath and only rises.
struct CharEnd {
    float score;
    int state;

    void Offer(float candidate, int v) {
        const bool better = (candidate > score) | ((candidate == score) & (v < state));
        state ^= (state ^ v) & -static_cast<int>(better);
        score = std::max(score, candidate);
    }
};

// The forward pass, a step at a time: marks ending at the step, then the
// characters that may begin there, then the gaps after marks. Scores look
// back no further than the longest mark or gap, so they are kept in rings
// that long; the choices for the way back are kept for every step.
class ForwardPass {
public:
    ForwardPass(std::span<const double> prefix, const SearchTiming& timing, const Grammar& grammar,
                std::vector<TrellisState> states)
        : m_prefix(prefix),
          m_timing(timing),
          m_grammar(grammar),
          m_slots(static_cast<int>(grammar.slots.size())),
          m_arrivals(Arrivals(grammar)),
          m_depth(RingDepth(timing)),
          m_mask(m_depth - 1),
          m_grace(timing.mark[1].high + timing.intra.high),
          m_gapReach(std::max({timing.charGap.high, timing.wordRange.high, timing.wordGap})),
          m_longest(std::max(timing.mark[0].high, timing.mark[1].high)) {
        m_out.steps = static_cast<int>(prefix.size()) - 1;
        m_out.slots = m_slots;
        m_out.states = std::move(states);
        Allocate();
        StartSlots();
    }

    // choices: whether the way back is kept, or only the scores.
    void Run(bool choices) {
        for (int t = 1; t <= m_out.steps; ++t) {
            FillEnergy(t);
            for (int s = 0; s < m_slots; ++s) {
                if (choices) {
                    ExtendMarks<true>(t, s);
                } else {
                    ExtendMarks<false>(t, s);
                }
            }
            for (int s = 0; s < m_slots; ++s) {
                CarryWordGap(t, s);
                ReachRoot(t, s);
            }
            float rootBest = kNoPath;
            for (int s = 0; s < m_slots; ++s) {
                rootBest = std::max(rootBest, m_root[m_out.At(t, s)]);
            }
            for (int s = 0; s < m_slots; ++s) {
                if (choices) {
                    ExtendGaps<true>(t, s, rootBest);
                } else {
                    ExtendGaps<false>(t, s, rootBest);
                }
            }
        }
    }

    Trellis Take() && { return std::move(m_out); }

private:
    // A power of two above the longest mark or gap, so that a ring is indexed
    // by a mask, not a division.
    static int RingDepth(const SearchTiming& timing) {
        int depth = 1;
        while (depth <= std::max(timing.mark[1].high, timing.intra.high)) {
            depth *= 2;
        }
        return depth;
    }

    // The cell of a column at t in a time-major ring of stride columns.
    std::size_t Cell(int t, std::size_t stride, std::size_t column) const {
        return static_cast<std::size_t>(t & m_mask) * stride + column;
    }
    // Where a score is stored that belongs to no column: whether a state
    // has a child, or grows, follows no pattern a branch predictor could
    // learn, so every state's score is stored, those of none here. It is
    // the ring's last float of padding, which only the spare lanes of a
    // block read, and none keeps.
    static std::size_t Sink(const std::vector<float>& ring) { return ring.size() - 1; }
    std::size_t CellOrSink(std::size_t row, int column, std::size_t sink) const {
        return column >= 0 ? row + static_cast<std::size_t>(column) : sink;
    }
    // The score from which the next mark of the children of state v starts at t.
    void KeepStart(int t, std::size_t v, float value) {
        const std::size_t row = Cell(t, m_out.states.size(), 0);
        for (const int column : m_childColumns[v]) {
            m_sources[CellOrSink(row, column, Sink(m_sources))] = value;
        }
    }

    void Allocate();
    void StartSlots();
    void MapColumns();

    // A beam: a slot none of whose paths has come within reach of the best
    // one for the length of an element and a gap is not searched, so that a
    // long grammar (one slot per character of a beacon) costs little more
    // than a short one.
    bool Asleep(int t, int slot) const {
        return t - m_lastGood[static_cast<std::size_t>(slot)] > m_grace;
    }
    // Asleep for longer than the rings reach back: its rings hold nothing but
    // kNoPath already, so its states need not be visited at all.
    bool Dormant(int t, int slot) const {
        return t - m_lastGood[static_cast<std::size_t>(slot)] - m_grace > m_depth;
    }
    // No character of this source can have ended within a gap of t.
    bool OutOfReach(int t, int from) const {
        return t - m_lastGood[static_cast<std::size_t>(from)] > m_grace + m_gapReach;
    }
    bool Unreachable(int t, int slot) const;

    void FillEnergy(int t);
    template <bool kChoices>
    void ExtendMarks(int t, int s);
    void CarryWordGap(int t, int s);
    void ReachRoot(int t, int s);
    void BestGapFrom(int t, const Arrival& a, RootChoice& best) const;
    template <bool kChoices>
    void ExtendGaps(int t, int s, float rootBest);

    std::span<const double> m_prefix;
    const SearchTiming& m_timing;
    const Grammar& m_grammar;
    Trellis m_out;
    int m_slots = 0;
    std::vector<std::vector<Arrival>> m_arrivals;
    int m_depth = 1;
    int m_mask = 0;
    // Rings, time-major: where the next mark of each state starts at t
    // (its parent's gap ends there, or a character begins), a column a
    // state in m_byElement order; and where a mark of each growing state
    // ends at t, a column a state in m_growing order.
    std::vector<float> m_sources;
    std::vector<float> m_markEnds;
    // By state: the column of its children in m_sources (dot, dash; -1 for
    // none), and its column in m_markEnds (-1 where it does not grow).
    std::vector<std::array<int, 2>> m_childColumns;
    std::vector<int> m_growColumn;
    // By slot, from m_rootColumnBegin: the columns of its first elements.
    std::vector<std::size_t> m_rootColumns;
    std::vector<std::size_t> m_rootColumnBegin;
    // The best of each column of a run, and its length.
    std::vector<float> m_best;
    std::vector<int> m_length;
    // Per slot and step: a character of it may begin at t (root), and a word
    // gap into it has lasted long enough by t (word), from a character of
    // the slot wordFrom.
    std::vector<float> m_root;
    std::vector<float> m_word;
    std::vector<std::int16_t> m_wordFrom;
    int m_grace = 0;
    int m_gapReach = 0;
    std::vector<int> m_lastGood;  // by slot: the last step it came within the beam
    std::vector<float> m_peak;    // by slot: its best mark or gap at this step
    // Where the states of each slot begin and end; GrammarStates keeps them together.
    std::vector<std::size_t> m_slotBegin;
    std::vector<std::size_t> m_slotEnd;
    // The states a longer prefix follows, slot by slot in state order, and
    // where the run of each slot begins (one past the last slot: the end),
    // so that the gaps are extended with no test of each state.
    std::vector<std::size_t> m_growing;
    std::vector<std::size_t> m_growingBegin;
    // Each slot's states again, those whose last element is a dot first,
    // then a dash; group (slot, element) begins at m_byElementBegin[2 *
    // slot + element] and ends where the next begins.
    std::vector<std::size_t> m_byElement;
    std::vector<std::size_t> m_byElementBegin;
    // By state: 0 where it spells a character, kNoPath where it does not.
    std::vector<float> m_noCharacter;
    int m_longest = 1;
    // The evidence of a mark of each duration ending at t, shared by every state.
    std::vector<float> m_energy;
};

void ForwardPass::Allocate() {
    const auto span = static_cast<std::size_t>(m_out.steps) + 1;
    const std::size_t slotCells = span * static_cast<std::size_t>(m_slots);
    const std::size_t states = m_out.states.size();
    m_sources.assign(static_cast<std::size_t>(m_depth) * states + kRingPadding, kNoPath);
    m_markEnds.assign(static_cast<std::size_t>(m_depth) * states + kRingPadding, kNoPath);
    m_best.assign(states, kNoPath);
    m_length.assign(states, 0);
    m_root.assign(slotCells, kNoPath);
    m_out.rootBack.assign(slotCells, kAtStart);
    m_out.rootFrom.assign(slotCells, -1);
    m_word.assign(slotCells, kNoPath);
    m_out.wordBack.assign(slotCells, -1);
    m_wordFrom.assign(slotCells, -1);
    m_out.charEnd.assign(slotCells, kNoPath);
    m_out.charEndState.assign(slotCells, -1);
    m_energy.assign(static_cast<std::size_t>(m_longest) + 1, 0.0f);
}

void ForwardPass::StartSlots() {
    const auto slots = static_cast<std::size_t>(m_slots);
    m_lastGood.assign(slots, -m_grace - m_gapReach - 1);
    m_peak.assign(slots, kNoPath);
    for (int s = 0; s < m_slots; ++s) {
        if (m_grammar.slots[static_cast<std::size_t>(s)].start) {
            m_root[m_out.At(0, s)] = 0.0f;
            m_lastGood[static_cast<std::size_t>(s)] = 0;
        }
    }
    m_slotBegin.assign(slots, 0);
    m_slotEnd.assign(slots, 0);
    for (std::size_t v = m_out.states.size(); v-- > 0;) {
        const auto slot = static_cast<std::size_t>(m_out.states[v].slot);
        m_slotBegin[slot] = v;
        m_slotEnd[slot] = std::max(m_slotEnd[slot], v + 1);
    }
    m_growing.clear();
    m_growingBegin.assign(slots + 1, 0);
    for (std::size_t s = 0; s < slots; ++s) {
        m_growingBegin[s] = m_growing.size();
        for (std::size_t v = m_slotBegin[s]; v < m_slotEnd[s]; ++v) {
            if (m_out.states[v].grows) {
                m_growing.push_back(v);
            }
        }
    }
    m_growingBegin[slots] = m_growing.size();
    m_byElement.clear();
    m_byElementBegin.assign(2 * slots + 1, 0);
    for (std::size_t g = 0; g < 2 * slots; ++g) {
        m_byElementBegin[g] = m_byElement.size();
        for (std::size_t v = m_slotBegin[g / 2]; v < m_slotEnd[g / 2]; ++v) {
            if (static_cast<std::size_t>(m_out.states[v].element) == g % 2) {
                m_byElement.push_back(v);
            }
        }
    }
    m_byElementBegin[2 * slots] = m_byElement.size();
    std::vector<std::size_t> sizes(slots);
    std::vector<int> slotOf;
    for (std::size_t slot = 0; slot < slots; ++slot) {
        sizes[slot] = m_slotEnd[slot] - m_slotBegin[slot];
    }
    for (const TrellisState& state : m_out.states) {
        slotOf.push_back(state.slot);
    }
    m_out.markBack.Reset(m_out.steps, m_slotBegin, sizes, slotOf);
    m_out.gapBack.Reset(m_out.steps, m_slotBegin, std::move(sizes), std::move(slotOf));
    m_noCharacter.clear();
    for (const TrellisState& state : m_out.states) {
        m_noCharacter.push_back(state.character != 0 ? 0.0f : kNoPath);
    }
    MapColumns();
}

// Where each state's scores are kept in the rings, and the start of the
// slots that may begin at once.
void ForwardPass::MapColumns() {
    const std::size_t states = m_out.states.size();
    m_childColumns.assign(states, {-1, -1});
    m_rootColumns.clear();
    m_rootColumnBegin.assign(static_cast<std::size_t>(m_slots) + 1, 0);
    for (std::size_t g = 0; g < m_byElement.size(); ++g) {
        const TrellisState& state = m_out.states[m_byElement[g]];
        if (state.parent >= 0) {
            m_childColumns[static_cast<std::size_t>(state.parent)]
                          [static_cast<std::size_t>(state.element)] = static_cast<int>(g);
        }
    }
    for (std::size_t slot = 0; slot < static_cast<std::size_t>(m_slots); ++slot) {
        m_rootColumnBegin[slot] = m_rootColumns.size();
        for (std::size_t g = m_byElementBegin[2 * slot]; g < m_byElementBegin[2 * slot + 2]; ++g) {
            if (m_out.states[m_byElement[g]].parent < 0) {
                m_rootColumns.push_back(g);
                m_sources[Cell(0, states, g)] = m_root[m_out.At(0, static_cast<int>(slot))];
            }
        }
    }
    m_rootColumnBegin[static_cast<std::size_t>(m_slots)] = m_rootColumns.size();
    m_growColumn.assign(states, -1);
    for (std::size_t g = 0; g < m_growing.size(); ++g) {
        m_growColumn[m_growing[g]] = static_cast<int>(g);
    }
}

bool ForwardPass::Unreachable(int t, int slot) const {
    if (!Asleep(t, slot) || m_grammar.slots[static_cast<std::size_t>(slot)].start) {
        return false;
    }
    for (const Arrival& a : m_arrivals[static_cast<std::size_t>(slot)]) {
        if (!OutOfReach(t, a.from)) {
            return false;
        }
    }
    return true;
}

void ForwardPass::FillEnergy(int t) {
    const auto st = static_cast<std::size_t>(t);
#pragma omp simd
    for (int d = 1; d <= std::min(m_longest, t); ++d) {
        m_energy[static_cast<std::size_t>(d)] =
            static_cast<float>(m_prefix[st] - m_prefix[static_cast<std::size_t>(t - d)]);
    }
}

// Every mark of the slot's states that may end at t, and the characters
// they end. The tables are reached through local pointers, which the stores
// of choices (bytes, which may alias anything) would otherwise reload.
template <bool kChoices>
void ForwardPass::ExtendMarks(int t, int s) {
    const auto slot = static_cast<std::size_t>(s);
    const std::size_t states = m_out.states.size();
    float* const markEnds = m_markEnds.data();
    if (Asleep(t, s)) {
        for (std::size_t g = m_growingBegin[slot]; g < m_growingBegin[slot + 1] && !Dormant(t, s);
             ++g) {
            markEnds[Cell(t, states, g)] = kNoPath;
        }
        return;
    }
    const std::size_t begin = m_slotBegin[slot];
    std::uint8_t* const markBack = kChoices ? m_out.markBack.Row(t, s) : nullptr;
    const float cost = kCharCost + m_grammar.slots[slot].cost;
    const std::size_t row = Cell(t, states, 0);
    const std::size_t sink = Sink(m_markEnds);
    float peak = m_peak[slot];
    CharEnd best{m_out.charEnd[m_out.At(t, s)], m_out.charEndState[m_out.At(t, s)]};
    // Dots, then dashes: each group's durations are alike.
    for (std::size_t e = 0; e < 2; ++e) {
        const std::size_t first = m_byElementBegin[2 * slot + e];
        const std::size_t count = m_byElementBegin[2 * slot + e + 1] - first;
        BestDurations<true, kChoices>(m_timing.mark[e], t, m_energy.data(),
                                      m_sources.data() + first, states, m_mask,
                                      {{m_best.data(), count}, {m_length.data(), count}});
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t v = m_byElement[first + i];
            const float score = m_best[i];
            markEnds[CellOrSink(row, m_growColumn[v], sink)] = score;
            peak = std::max(peak, score);
            if constexpr (kChoices) {
                markBack[v - begin] = static_cast<std::uint8_t>(m_length[i]);
                best.Offer(score - cost + m_noCharacter[v], static_cast<int>(v));
            } else {
                best.score = std::max(best.score, score - cost + m_noCharacter[v]);
            }
        }
    }
    m_peak[slot] = peak;
    m_out.charEnd[m_out.At(t, s)] = best.score;
    if constexpr (kChoices) {
        m_out.charEndState[m_out.At(t, s)] = static_cast<std::int16_t>(best.state);
    }
}

// Silence long enough for a word gap into the slot: the best such, carried
// on from step to step.
void ForwardPass::CarryWordGap(int t, int s) {
    const auto here = m_out.At(t, s);
    const auto before = m_out.At(t - 1, s);
    m_word[here] = m_word[before];
    m_out.wordBack[here] = m_out.wordBack[before];
    m_wordFrom[here] = m_wordFrom[before];
    if (t < m_timing.wordGap) {
        return;
    }
    const int te = t - m_timing.wordGap;
    for (const Arrival& a : m_arrivals[static_cast<std::size_t>(s)]) {
        const float value =
            m_out.charEnd[m_out.At(te, a.from)] - kWordCost - m_timing.longPauseCost - a.cost;
        if (value > m_word[here]) {
            m_word[here] = value;
            m_out.wordBack[here] = te;
            m_wordFrom[here] = static_cast<std::int16_t>(a.from);
        }
    }
}

// The best gap from a character of the source a.from to one that begins at t.
void ForwardPass::BestGapFrom(int t, const Arrival& a, RootChoice& best) const {
    const DurationRange& between = m_timing.charGap;
    for (int g = between.low; g <= between.high && g <= t; ++g) {
        const float value = m_out.charEnd[m_out.At(t - g, a.from)] + between.At(g) - a.cost;
        if (value > best.score) {
            best = {value, g, a.from};
        }
    }
    const DurationRange& words = m_timing.wordRange;
    for (int g = words.low; g <= words.high && g <= t; ++g) {
        const float value =
            m_out.charEnd[m_out.At(t - g, a.from)] + words.At(g) - kWordCost - a.cost;
        if (value > best.score) {
            best = {value, kWordOf - g, a.from};
        }
    }
}

// The best way for a character of the slot to begin at t.
void ForwardPass::ReachRoot(int t, int s) {
    const auto slot = static_cast<std::size_t>(s);
    const auto here = m_out.At(t, s);
    RootChoice best{m_grammar.slots[slot].start ? 0.0f : kNoPath, kAtStart, -1};
    if (!Unreachable(t, s)) {
        for (const Arrival& a : m_arrivals[slot]) {
            // As for a whole slot: nothing of this source ended within reach.
            if (!OutOfReach(t, a.from)) {
                BestGapFrom(t, a, best);
            }
        }
    }
    if (m_word[here] > best.score) {
        best = {m_word[here], kLongPause, m_wordFrom[here]};
    }
    m_root[here] = best.score;
    for (std::size_t i = m_rootColumnBegin[slot]; i < m_rootColumnBegin[slot + 1]; ++i) {
        m_sources[Cell(t, m_out.states.size(), m_rootColumns[i])] = best.score;
    }
    m_out.rootBack[here] = static_cast<std::int16_t>(best.back);
    m_out.rootFrom[here] = static_cast<std::int16_t>(best.from);
}

// The gaps after the last mark of every growing state of the slot that may
// end at t, and whether the slot is still within the beam.
template <bool kChoices>
void ForwardPass::ExtendGaps(int t, int s, float rootBest) {
    const auto slot = static_cast<std::size_t>(s);
    const std::size_t first = m_growingBegin[slot];
    const std::size_t count = m_growingBegin[slot + 1] - first;
    float peak = m_peak[slot];
    if (!Asleep(t, s)) {
        std::uint8_t* const gapBack = kChoices ? m_out.gapBack.Row(t, s) : nullptr;
        BestDurations<false, kChoices>(m_timing.intra, t, nullptr, m_markEnds.data() + first,
                                       m_out.states.size(), m_mask,
                                       {{m_best.data(), count}, {m_length.data(), count}});
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t v = m_growing[first + i];
            KeepStart(t, v, m_best[i]);
            if constexpr (kChoices) {
                gapBack[v - m_slotBegin[slot]] = static_cast<std::uint8_t>(m_length[i]);
            }
            peak = std::max(peak, m_best[i]);
        }
    } else if (!Dormant(t, s)) {
        // A slot asleep makes no choice, and needs no block for one.
        for (std::size_t i = 0; i < count; ++i) {
            KeepStart(t, m_growing[first + i], kNoPath);
        }
    }
    // Only this slot's own lastGood decides whether it is asleep, so it may
    // be brought up to date here.
    const float best = std::max(m_root[m_out.At(t, s)], peak);
    if (best > kNoPath && best >= rootBest - kBeam) {
        m_lastGood[slot] = t;
    }
    m_peak[slot] = kNoPath;
}

// The marks of the character whose last mark, of state v, ends at t.
PlacedChar PlaceMarks(const Trellis& trellis, int v, int t, int stepFrames) {
    int state = v;
    int tt = t;
    int start = t;
    std::vector<std::pair<int, int>> marks;
    while (state >= 0) {
        const int d = trellis.markBack.At(tt, state);
        start = tt - d;
        marks.emplace_back(start * stepFrames, tt * stepFrames);
        const int parent = trellis.states[static_cast<std::size_t>(state)].parent;
        if (parent >= 0) {
            tt = start - trellis.gapBack.At(start, parent);
        }
        state = parent;
    }
    std::reverse(marks.begin(), marks.end());
    return {trellis.states[static_cast<std::size_t>(v)].character, -1, start, t, std::move(marks)};
}

}  // namespace

void ChoiceTable::Reset(int steps, std::vector<std::size_t> slotBegin,
                        std::vector<std::size_t> slotSize, std::vector<int> slotOf) {
    m_blocksPerSlot = static_cast<std::size_t>(steps / kBlockSteps + 1);
    m_slotBegin = std::move(slotBegin);
    m_slotSize = std::move(slotSize);
    m_slotOf = std::move(slotOf);
    m_blocks.clear();
    m_blocks.resize(m_blocksPerSlot * m_slotSize.size());
}

std::uint8_t* ChoiceTable::Row(int t, int s) {
    std::unique_ptr<std::uint8_t[]>& block = m_blocks[Block(t, s)];
    const std::size_t size = m_slotSize[static_cast<std::size_t>(s)];
    if (!block) {
        block = std::make_unique<std::uint8_t[]>(kBlockSteps * size);
    }
    return block.get() + static_cast<std::size_t>(t % kBlockSteps) * size;
}

std::uint8_t ChoiceTable::At(int t, int v) const {
    const int s = m_slotOf[static_cast<std::size_t>(v)];
    const std::unique_ptr<std::uint8_t[]>& block = m_blocks[Block(t, s)];
    if (!block) {
        return 0;
    }
    const std::size_t size = m_slotSize[static_cast<std::size_t>(s)];
    return block[static_cast<std::size_t>(t % kBlockSteps) * size + static_cast<std::size_t>(v) -
                 m_slotBegin[static_cast<std::size_t>(s)]];
}

std::vector<double> StepEvidence(std::span<const float> llr, int stepFrames) {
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

std::vector<TrellisState> GrammarStates(const Grammar& grammar) {
    const MorseTree& tree = TheMorseTree();
    std::vector<TrellisState> states;
    for (std::size_t s = 0; s < grammar.slots.size(); ++s) {
        std::vector<bool> used(tree.nodes.size(), false);
        std::vector<bool> allowed(tree.nodes.size(), false);
        MarkAllowed(tree, grammar.slots[s].alphabet, used, allowed);
        // Parents come before children in the tree, so they do here too.
        std::vector<int> index(tree.nodes.size(), -1);
        for (std::size_t v = 1; v < tree.nodes.size(); ++v) {
            if (!used[v]) {
                continue;
            }
            const MorseTree::Node& node = tree.nodes[v];
            TrellisState state;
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

Trellis RunTrellis(std::span<const double> prefix, const SearchTiming& timing,
                   const Grammar& grammar, bool choices) {
    std::vector<TrellisState> states = GrammarStates(grammar);
    // States and slots are held in 16 bits on the way back.
    constexpr std::size_t kMostIndexed = std::numeric_limits<std::int16_t>::max();
    if (prefix.empty() || states.size() > kMostIndexed || grammar.slots.size() > kMostIndexed) {
        return {};
    }
    ForwardPass pass(prefix, timing, grammar, std::move(states));
    pass.Run(choices);
    return std::move(pass).Take();
}

TrellisEnd BestEnding(const Trellis& trellis, const Grammar& grammar) {
    // Each slot's first best step, found step by step as the table is laid
    // out, then the first slot's best of them: the end a search slot by
    // slot, step by step, would keep.
    const auto slots = static_cast<std::size_t>(trellis.slots);
    std::vector<float> endCost(slots);
    for (std::size_t s = 0; s < slots; ++s) {
        endCost[s] = grammar.slots[s].endCost;
    }
    std::vector<float> score(slots, TrellisEnd{}.score);
    std::vector<int> step(slots, -1);
    for (int u = 1; u <= trellis.steps; ++u) {
        const float* const row = trellis.charEnd.data() + trellis.At(u, 0);
        for (std::size_t s = 0; s < slots; ++s) {
            const float value = row[s] - endCost[s];
            if (value > score[s]) {
                score[s] = value;
                step[s] = u;
            }
        }
    }
    TrellisEnd best;
    for (std::size_t s = 0; s < slots; ++s) {
        if (step[s] >= 0 && score[s] > best.score) {
            best = {score[s], step[s], static_cast<int>(s)};
        }
    }
    return best;
}

std::vector<PlacedChar> Traceback(const Trellis& trellis, const TrellisEnd& end, int stepFrames) {
    std::vector<PlacedChar> placed;
    int t = end.step;
    int slot = end.slot;
    while (t > 0 && slot >= 0) {
        const int v = trellis.charEndState[trellis.At(t, slot)];
        if (v < 0) {
            break;
        }
        PlacedChar c = PlaceMarks(trellis, v, t, stepFrames);
        c.slot = slot;
        const int start = c.first;
        placed.push_back(std::move(c));
        const int back = trellis.rootBack[trellis.At(start, slot)];
        const int from = trellis.rootFrom[trellis.At(start, slot)];
        if (back == kAtStart) {
            break;
        }
        if (back == kLongPause) {
            placed.push_back({' ', -1, 0, 0, {}});
            t = trellis.wordBack[trellis.At(start, slot)];
        } else if (back <= kWordOf) {
            placed.push_back({' ', -1, 0, 0, {}});
            t = start - (kWordOf - back);
        } else {
            t = start - back;
        }
        slot = from;
    }
    std::reverse(placed.begin(), placed.end());
    return placed;
}

}  // namespace vantrel::cw
