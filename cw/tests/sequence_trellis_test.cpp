// The forward pass and traceback of the sequence search on ideal detector
// output: the characters it places, where, and in which slot of a grammar.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ideal_keying.h"
#include "sequence_decoder.h"
#include "sequence_timing.h"
#include "sequence_trellis.h"

namespace vantrel::cw {
namespace {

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

}  // namespace
}  // namespace vantrel::cw
