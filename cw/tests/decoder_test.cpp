#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "beacon_decoder.h"
#include "cw_decoder.h"
#include "cw_synth.h"

namespace vantrel::cw {
namespace {

constexpr double kRate = 8000;

std::vector<DecodedLine> Decode(const std::vector<float>& audio, double rate = kRate) {
    std::vector<DecodedLine> lines;
    Decoder decoder(rate, [&](const DecodedLine& line) { lines.push_back(line); });
    decoder.Feed(audio);
    decoder.Finish();
    return lines;
}

TEST(CwDecoder, CleanBeaconAt20Wpm) {
    const std::string beacon = synth::RandomBeacon(1);
    std::vector<float> audio;
    const auto sent = synth::AddCw(audio, kRate, beacon, 1.5, {}, {}, 7);
    audio.resize(audio.size() + static_cast<std::size_t>(2 * kRate));
    const auto lines = Decode(audio);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, beacon);
    EXPECT_TRUE(lines[0].beacon);
    EXPECT_NEAR(lines[0].startSeconds, sent.startSeconds, 0.05);
}

}  // namespace
}  // namespace vantrel::cw
