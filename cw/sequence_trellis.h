// The Morse sequence search proper: a semi-Markov Viterbi over the prefixes
// of Morse patterns within the slots of a grammar (the forward pass), and the
// way back through its choices to the characters it placed (the traceback).
// It reads the evidence of marks only as sums over steps of the search.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "sequence_decoder.h"
#include "sequence_timing.h"

namespace vantrel::cw {

// A prefix of a Morse pattern inside one slot of a grammar.
struct TrellisState {
    int slot = 0;
    int parent = -1;  // the state of the prefix one element shorter, -1 at the slot's start
    int element = 0;
    char character = 0;  // the allowed character this prefix spells, or 0
    bool grows = false;  // a longer allowed prefix follows
};

// The prefixes of the allowed characters of every slot, each slot's together
// and in slot order, every parent before its children.
std::vector<TrellisState> GrammarStates(const Grammar& grammar);

// A byte per step and state, kept in blocks of kBlockSteps steps of one
// slot's states, each made (zeroed) when the search first writes in it: the
// slots of a long grammar (one per character of a beacon) are asleep most
// of the time, and their blocks are never made. A byte of a block never
// made reads 0.
class ChoiceTable {
public:
    static constexpr int kBlockSteps = 256;

    // For steps 0..steps; slotBegin and slotSize: where each slot's states
    // begin and how many there are; slotOf: each state's slot.
    void Reset(int steps, std::vector<std::size_t> slotBegin, std::vector<std::size_t> slotSize,
               std::vector<int> slotOf);
    // The bytes of the states of slot s at step t, to be written.
    std::uint8_t* Row(int t, int s);
    std::uint8_t At(int t, int v) const;

private:
    std::size_t Block(int t, int s) const {
        return static_cast<std::size_t>(s) * m_blocksPerSlot +
               static_cast<std::size_t>(t / kBlockSteps);
    }

    std::size_t m_blocksPerSlot = 0;
    std::vector<std::size_t> m_slotBegin;
    std::vector<std::size_t> m_slotSize;
    std::vector<int> m_slotOf;
    std::vector<std::unique_ptr<std::uint8_t[]>> m_blocks;
};

// What the forward pass leaves for the way back. Per slot and step (At):
// scores and choices at a character's ends; per step and state: the
// lengths of marks and gaps, in steps.
struct Trellis {
    int steps = 0;
    int slots = 0;
    std::vector<TrellisState> states;
    // The best path whose last character, of this slot, ends at the step,
    // and the state that character ends in.
    std::vector<float> charEnd;
    std::vector<std::int16_t> charEndState;
    // The mark of the state that ends at the step, and the gap after the
    // state's last mark that ends at the step.
    ChoiceTable markBack;
    ChoiceTable gapBack;
    // The gap before a character of the slot that begins at the step (see
    // the .cpp for its codes), the slot of the character before it, and
    // where that one ended when the gap is a long pause.
    std::vector<std::int16_t> rootBack;
    std::vector<std::int16_t> rootFrom;
    std::vector<int> wordBack;

    // Step-major: a step of the search visits every slot, most of them
    // asleep, and finds them side by side.
    std::size_t At(int t, int slot) const {
        return static_cast<std::size_t>(t) * static_cast<std::size_t>(slots) +
               static_cast<std::size_t>(slot);
    }
};

// The per-frame evidence (log p(key down) - log p(key up)) summed over each
// step of stepFrames frames, and summed on from the start: prefix[t] -
// prefix[t - d] is the evidence of a mark over steps [t - d, t).
std::vector<double> StepEvidence(std::span<const float> llr, int stepFrames);

// The forward pass over the evidence of StepEvidence. Empty, with no step,
// when the grammar is too large to index. Without choices it keeps the
// scores alone (charEnd, as with them) and nothing to trace back: enough
// for BestEnding, and cheaper where only the score is wanted.
Trellis RunTrellis(std::span<const double> prefix, const SearchTiming& timing,
                   const Grammar& grammar, bool choices = true);

// Where the best path ends and its score; no step (-1) when no path beats
// silence.
struct TrellisEnd {
    float score = 0;
    int step = -1;
    int slot = -1;
};
TrellisEnd BestEnding(const Trellis& trellis, const Grammar& grammar);

// A character as the search placed it: steps [first, end), and its marks.
struct PlacedChar {
    char character = 0;  // ' ' for a word space, which has no place
    int slot = -1;
    int first = 0;
    int end = 0;
    std::vector<std::pair<int, int>> marks;  // [start, end) in frames
};

// The characters and word spaces of the path that ends at end, in order.
std::vector<PlacedChar> Traceback(const Trellis& trellis, const TrellisEnd& end, int stepFrames);

}  // namespace vantrel::cw
