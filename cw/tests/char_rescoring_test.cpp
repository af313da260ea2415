// Each placed character judged again against the whole alphabet, on ideal
// detector output: the reading comes from the evidence, within what the
// slot allows, and its confidence is its margin over every other reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "char_rescoring.h"
#include "ideal_keying.h"
#include "morse.h"
#include "sequence_decoder.h"
#include "sequence_timing.h"
#include "sequence_trellis.h"

namespace vantrel::cw {
namespace {

constexpr int kStepFrames = 5;  // of a 15-frame dot

// The characters of the text where the ideal keying put them, labelled
// with labels (one per character, spaces included) in the given slots.
std::vector<PlacedChar> Placed(const IdealKeying& ideal, std::string_view labels,
                               const std::vector<int>& slots) {
    std::vector<PlacedChar> placed;
    std::size_t k = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i] == ' ') {
            placed.push_back({' ', -1, 0, 0, {}});
            continue;
        }
        const auto& marks = ideal.marks[k++];
        placed.push_back({labels[i], slots[i], marks.front().first / kStepFrames,
                          marks.back().second / kStepFrames, marks});
    }
    return placed;
}

std::vector<HeardChar> Rescore(const IdealKeying& ideal, const std::vector<PlacedChar>& placed,
                               const Grammar& grammar, const KeyingTiming* measured = nullptr) {
    const SearchTiming timing = MakeSearchTiming(15, measured);
    EXPECT_EQ(timing.stepFrames, kStepFrames);
    return RescoreCharacters(StepEvidence(ideal.llr, kStepFrames), timing, placed, grammar);
}

float ScoreOf(const HeardChar& c, char character) {
    const auto& alphabet = MorseAlphabet();
    for (std::size_t k = 0; k < alphabet.size(); ++k) {
        if (alphabet[k].character == character) {
            return c.scores[k];
        }
    }
    return 0;
}

// Slot 0 takes anything, slot 1 only characters of dots.
constexpr std::string_view kDotsOnly = "EISH5";
Grammar TextAndDots() {
    Grammar g = AnyText();
    g.slots.push_back({.alphabet = std::string(kDotsOnly), .next = {{1, 0.0f}}});
    return g;
}

struct RescoreCase {
    const char* name;
    std::string labels;      // what the search said, one per character of "PARIS 73"
    std::vector<int> slots;  // the slot of each
    std::string read;        // what rescoring reads
    std::string sure;        // '+' a clear margin over every other reading, '-' below one
};

TEST(CharRescoring, ReadsEachPlacedCharacterFromItsEvidence) {
    const std::vector<RescoreCase> cases = {
        {"the search's own reading stands",
         "PARIS 73",
         {0, 0, 0, 0, 0, -1, 0, 0},
         "PARIS 73",
         "+++++ ++"},
        {"a wrong label is read again",
         "EEEEE 11",
         {0, 0, 0, 0, 0, -1, 0, 0},
         "PARIS 73",
         "+++++ ++"},
        {"a slot takes what it allows",
         "PARIS 73",
         {0, 0, 0, 1, 1, -1, 0, 0},
         "PARIS 73",
         "+++++ ++"},
        // An R where only dots may be reads as the best of those, and the R
        // it is beats that reading: no confidence.
        {"a slot holds to its alphabet",
         "PARIS 73",
         {0, 0, 1, 0, 0, -1, 0, 0},
         "PA?IS 73",
         "++-++ ++"},
    };
    const Spacing s;
    const IdealKeying ideal = IdealKeyingOf("PARIS 73", s);
    for (const RescoreCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<HeardChar> heard =
            Rescore(ideal, Placed(ideal, c.labels, c.slots), TextAndDots());
        ASSERT_EQ(heard.size(), c.read.size());
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (c.read[i] == ' ') {
                EXPECT_EQ(heard[i].character, ' ');
                EXPECT_TRUE(heard[i].scores.empty());
                continue;
            }
            if (c.read[i] == '?') {
                EXPECT_NE(kDotsOnly.find(heard[i].character), std::string_view::npos)
                    << heard[i].character;
            } else {
                EXPECT_EQ(heard[i].character, c.read[i]);
            }
            EXPECT_EQ(heard[i].confidence > 5.0f, c.sure[i] == '+') << heard[i].confidence;
            EXPECT_EQ(heard[i].confidence < 0.0f, c.sure[i] == '-') << heard[i].confidence;
            // A sure reading is the best of the whole alphabet; one the slot
            // forced is not.
            const float top = *std::max_element(heard[i].scores.begin(), heard[i].scores.end());
            if (c.sure[i] == '-') {
                EXPECT_LT(ScoreOf(heard[i], heard[i].character), top);
            } else {
                EXPECT_EQ(ScoreOf(heard[i], heard[i].character), top);
            }
        }
    }
}

// The placing is carried through as the search made it.
TEST(CharRescoring, KeepsTheSearchsPlacing) {
    const Spacing s;
    const IdealKeying ideal = IdealKeyingOf("PARIS", s);
    const std::vector<PlacedChar> placed = Placed(ideal, "PARIS", {0, 0, 0, 0, 0});
    const std::vector<HeardChar> heard = Rescore(ideal, placed, AnyText());
    ASSERT_EQ(heard.size(), placed.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(heard[i].firstFrame, placed[i].first * kStepFrames);
        EXPECT_EQ(heard[i].endFrame, placed[i].end * kStepFrames);
        EXPECT_EQ(heard[i].marks, placed[i].marks);
    }
}

// A sender as steady as a machine, its keying measured, in frames of a
// 15-frame dot: word gaps of seven dots give or take half of one.
KeyingTiming SteadySender() {
    KeyingTiming k;
    k.dot = {15, 3};
    k.dash = {45, 3};
    k.intra = {15, 3};
    k.charGap = {45, 3.75};
    k.wordGap = {105, 7.5};
    return k;
}

// Regression: a reading that dropped or added an element at the end of a
// word paid nothing for the longer or shorter word gap it left, however
// steadily the sender keyed, so that a beacon's digits next to its word
// spaces (most of them) had less margin than those inside a group.
TEST(CharRescoring, AReadingThatMovesAWordGapPaysForItOnceTheGapsAreMeasured) {
    const KeyingTiming steady = SteadySender();
    const SearchTiming timing = MakeSearchTiming(15, &steady);
    struct GapCase {
        double dots;
        float least;  // the prior is at least this
        float most;   // and at most this
    };
    for (const GapCase& c : std::vector<GapCase>{
             {7, -0.5f, 0.0f}, {7.33, -1.0f, 0.0f}, {9, -12.0f, -6.0f}, {5.67, -12.0f, -3.0f}}) {
        const int steps = static_cast<int>(c.dots * 3 + 0.5);
        const float prior = GapPrior(timing, steps, true);
        EXPECT_GE(prior, c.least) << c.dots;
        EXPECT_LE(prior, c.most) << c.dots;
        // Unmeasured, any word gap is as good as another.
        EXPECT_EQ(GapPrior(MakeSearchTiming(15, nullptr), steps, true), 0.0f) << c.dots;
    }
    // B (-...) before a word space against D (-..), which leaves its last
    // dot to the silence and the word gap two dots longer.
    const Spacing s;
    const IdealKeying ideal = IdealKeyingOf("B 5", s);
    const std::vector<PlacedChar> placed = Placed(ideal, "B 5", {0, -1, 0});
    const HeardChar loose = Rescore(ideal, placed, AnyText()).front();
    const HeardChar measured = Rescore(ideal, placed, AnyText(), &steady).front();
    ASSERT_EQ(loose.character, 'B');
    ASSERT_EQ(measured.character, 'B');
    const float looseMargin = ScoreOf(loose, 'B') - ScoreOf(loose, 'D');
    EXPECT_GT(ScoreOf(measured, 'B') - ScoreOf(measured, 'D'), looseMargin + 5);
}

}  // namespace
}  // namespace vantrel::cw
