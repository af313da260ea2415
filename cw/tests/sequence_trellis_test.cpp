// The forward pass and traceback of the sequence search on ideal detector
// output: the characters it places, where, and in which slot of a grammar.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ideal_keying.h"
#include "sequence_decoder.h"
#include "sequence_timing.h"
#include "sequence_trellis.h"

namespace vantrel::cw {
namespace {

// Three slots of 2, 3 and 1 states over two blocks of steps and a bit:
// what is written reads back, whatever else is written around it, and
// every byte never written, in a block made or not, reads 0.
TEST(ChoiceTable, ReadsWhatWasWrittenAndZeroElsewhere) {
    constexpr int kSteps = 2 * ChoiceTable::kBlockSteps + 10;
    ChoiceTable table;
    constexpr int kBegin[] = {0, 2, 5};
    table.Reset(kSteps, {0, 2, 5}, {2, 3, 1}, {0, 0, 1, 1, 1, 2});
    const struct {
        int t;
        int slot;
        int v;
        std::uint8_t value;
    } writes[] = {{0, 0, 0, 7},
                  {0, 0, 1, 8},
                  {1, 1, 4, 9},
                  {ChoiceTable::kBlockSteps - 1, 1, 2, 10},
                  {ChoiceTable::kBlockSteps, 1, 2, 11},
                  {kSteps, 2, 5, 12}};
    for (const auto& w : writes) {
        table.Row(w.t, w.slot)[w.v - kBegin[w.slot]] = w.value;
    }
    for (int t = 0; t <= kSteps; ++t) {
        for (int v = 0; v < 6; ++v) {
            std::uint8_t expected = 0;
            for (const auto& w : writes) {
                expected = w.t == t && w.v == v ? w.value : expected;
            }
            EXPECT_EQ(table.At(t, v), expected) << t << " " << v;
        }
    }
}

std::vector<PlacedChar> BestPath(const std::vector<float>& llr, double unit,
                                 const Grammar& grammar) {
    const SearchTiming timing = MakeSearchTiming(unit, nullptr);
    const std::vector<double> prefix = StepEvidence(llr, timing.stepFrames);
    const Trellis trellis = RunTrellis(prefix, timing, grammar);
    return Traceback(trellis, BestEnding(trellis, grammar), timing.stepFrames);
}

std::string Text(const std::vector<PlacedChar>& placed) {
    std::string text;
    for (const PlacedChar& c : placed) {
        text += c.character;
    }
    return text;
}

// Dots of 15 frames are whole steps of 5: every mark falls on a step, so
// the traceback must give each back exactly, and each character's span
// from the start of its first mark to the end of its last.
TEST(SequenceTrellis, TracesAnIdealTextBackWithEveryMarkInPlace) {
    const Spacing s;
    const IdealKeying ideal = IdealKeyingOf("PARIS CQ 73", s);
    const std::vector<PlacedChar> placed = BestPath(ideal.llr, s.unit, AnyText());
    ASSERT_EQ(Text(placed), "PARIS CQ 73");
    std::size_t k = 0;
    for (const PlacedChar& c : placed) {
        if (c.character == ' ') {
            EXPECT_TRUE(c.marks.empty());
            continue;
        }
        EXPECT_EQ(c.marks, ideal.marks[k]) << c.character;
        EXPECT_EQ(c.first * 5, c.marks.front().first) << c.character;
        EXPECT_EQ(c.end * 5, c.marks.back().second) << c.character;
        EXPECT_EQ(c.slot, 0);
        ++k;
    }
}

// Through the beacon's shape, each character is placed in the slot of its
// place in the beacon: header letters, then digits; a word space belongs to
// no slot.
TEST(SequenceTrellis, EachCharacterKeepsTheSlotItWasReadIn) {
    const Spacing s;
    const Grammar beacon = BeaconGrammar("AB", "0123456789", 2, 6.0f, 3.0f);
    const std::vector<PlacedChar> placed = BestPath(IdealEvidence("AB 12", s), s.unit, beacon);
    ASSERT_EQ(Text(placed), "AB 12");
    std::vector<int> slots;
    for (const PlacedChar& c : placed) {
        slots.push_back(c.slot);
    }
    EXPECT_EQ(slots, (std::vector<int>{1, 2, -1, 3, 4}));
}

TEST(SequenceTrellis, SilenceAloneHasNoPathToTraceBack) {
    const std::vector<float> silence(600, -2.0f);
    const SearchTiming timing = MakeSearchTiming(15, nullptr);
    const Trellis trellis = RunTrellis(StepEvidence(silence, timing.stepFrames), timing, AnyText());
    const TrellisEnd end = BestEnding(trellis, AnyText());
    EXPECT_EQ(end.step, -1);
    EXPECT_EQ(end.score, 0.0f);
    EXPECT_TRUE(Traceback(trellis, end, timing.stepFrames).empty());
}

// A search that keeps no way back must still score every character's end
// exactly as the full one does, or a speed chosen by its score would
// differ: on clean and noisy evidence, through free text and a beacon's
// shape, at the unit sent and at one it is not.
TEST(SequenceTrellis, ScoresAloneMatchTheFullSearchBitForBit) {
    const Spacing s;
    const Grammar text = AnyText();
    const Grammar beacon = BeaconGrammar("AB", "0123456789", 2, 6.0f, 3.0f);
    const struct {
        const Grammar* grammar;
        double unit;
        float noise;
    } cases[] = {
        {&text, s.unit, 0.0f},   {&text, s.unit, 3.0f},   {&text, 0.8 * s.unit, 3.0f},
        {&beacon, s.unit, 0.0f}, {&beacon, s.unit, 3.0f},
    };
    std::mt19937 random(7);
    for (const auto& c : cases) {
        std::vector<float> llr = IdealEvidence("AB 12 PARIS", s);
        std::normal_distribution<float> noise(0.0f, c.noise);
        for (float& x : llr) {
            x += c.noise > 0 ? noise(random) : 0.0f;
        }
        const SearchTiming timing = MakeSearchTiming(c.unit, nullptr);
        const std::vector<double> prefix = StepEvidence(llr, timing.stepFrames);
        const Trellis full = RunTrellis(prefix, timing, *c.grammar, true);
        const Trellis scores = RunTrellis(prefix, timing, *c.grammar, false);
        ASSERT_FALSE(full.charEnd.empty());
        EXPECT_EQ(scores.charEnd, full.charEnd) << c.unit << " " << c.noise;
        const TrellisEnd a = BestEnding(full, *c.grammar);
        const TrellisEnd b = BestEnding(scores, *c.grammar);
        EXPECT_GE(a.step, 0);
        EXPECT_EQ(b.step, a.step);
        EXPECT_EQ(b.slot, a.slot);
        EXPECT_EQ(b.score, a.score);
    }
}

}  // namespace
}  // namespace vantrel::cw
