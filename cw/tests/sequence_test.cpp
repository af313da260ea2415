// The sequence search on ideal detector output, where every frame says
// plainly whether the key is down: what it reads and what it measures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <string>
#include <string_view>
#include <vector>

#include "ideal_keying.h"
#include "sequence_decoder.h"

namespace vantrel::cw {
namespace {

std::string Text(const std::vector<HeardChar>& chars) {
    std::string text;
    for (const HeardChar& c : chars) {
        text += c.character;
    }
    return text;
}

std::string Letters(std::string text) {
    std::erase(text, ' ');
    return text;
}

// The search alone places word spaces at a fixed gap; a sender's own
// spacing is measured from what it read.
TEST(SequenceSearch, MeasuresTheSendersOwnSpacing) {
    const std::string_view text = "QX1ZNVVANTREL 3 0 E6 3C71 76 20 25E1 3C27 9541 F0 90 37";
    for (const Spacing& s : {Spacing{15, 3, 7}, Spacing{10, 5, 11}}) {
        const std::vector<float> llr = IdealEvidence(text, s);
        const std::vector<HeardChar> chars = DecodeSequence(llr, s.unit);
        ASSERT_EQ(Letters(Text(chars)), Letters(std::string(text)));
        const auto keying = MeasureKeying(chars, s.unit, 0.0f);
        ASSERT_TRUE(keying.has_value());
        // To a step of the search, a third of a dot.
        const double step = s.unit / 3 + 0.5;
        EXPECT_NEAR(keying->dot.centre, s.unit, step);
        EXPECT_NEAR(keying->dash.centre, 3 * s.unit, step);
        EXPECT_NEAR(keying->intra.centre, s.unit, step);
        EXPECT_NEAR(keying->charGap.centre, s.charGap * s.unit, step);
        EXPECT_NEAR(keying->wordGap.centre, s.wordGap * s.unit, step);
        // With the sender's keying measured, its word spaces are its own.
        EXPECT_EQ(Text(DecodeSequence(llr, s.unit, AnyText(), &*keying)), text);
    }
}

TEST(SequenceSearch, TooFewSureCharactersMeasureNothing) {
    const Spacing s;
    const std::vector<float> llr = IdealEvidence("E T", s);
    EXPECT_FALSE(MeasureKeying(DecodeSequence(llr, s.unit), s.unit, 0.0f).has_value());
}

// The beacon's shape holds the header letter by letter and then digits, so
// a stretch that free text reads as letters outside it ("W" for the header's
// "V") is read in its shape, and a line without the header is left alone.
TEST(SequenceSearch, BeaconShapeKeepsHeaderAndDigits) {
    const Spacing s;
    const Grammar beacon = BeaconGrammar("QX1ZNVVANTREL", "0123456789ABCDEF", 4, 6.0f, 3.0f);
    // One dot of the header's first V lost: free text hears a "U".
    std::vector<float> llr = IdealEvidence("QX1ZNVVANTREL 3C71", s);
    const std::vector<HeardChar> free = DecodeSequence(llr, s.unit);
    ASSERT_EQ(Text(free), "QX1ZNVVANTREL 3C71");
    const auto firstV = static_cast<std::size_t>(free[5].marks[0].first);
    for (std::size_t i = firstV; i < firstV + static_cast<std::size_t>(s.unit); ++i) {
        llr[i] = -0.5f;
    }
    EXPECT_NE(Text(DecodeSequence(llr, s.unit)).find('U'), std::string::npos);
    EXPECT_EQ(Text(DecodeSequence(llr, s.unit, beacon)), "QX1ZNVVANTREL 3C71");
    const std::vector<float> plain = IdealEvidence("CQ DE W1AW", s);
    EXPECT_EQ(Text(DecodeSequence(plain, s.unit, beacon)), "CQ DE W1AW");
}

// The search over units steps by a factor from the smallest: from 0 or
// less it once never ended.
TEST(SequenceSearch, UnitSearchWithoutAPositiveRangeFindsNothing) {
    std::vector<float> llr;
    for (int k = 0; k < 40; ++k) {
        llr.insert(llr.end(), k % 3 == 0 ? 30 : 10, 5.0f);
        llr.insert(llr.end(), 10, -5.0f);
    }
    EXPECT_GT(EstimateUnit(llr, 5, 20), 0);
    for (const auto& [low, high] :
         {std::pair{0.0, 20.0}, std::pair{-3.0, 20.0}, std::pair{std::nan(""), 20.0},
          std::pair{5.0, std::numeric_limits<double>::infinity()}}) {
        EXPECT_EQ(EstimateUnit(llr, low, high), 0) << low << " to " << high;
    }
}

}  // namespace
}  // namespace vantrel::cw
