// Scores the lines a decoder heard against the beacons a scene sent: how
// many beacons were delivered (the text rule takes the line as a beacon),
// how many of their channels came out doubtful, and how many came out wrong
// without a mark (which must never happen). For tests and benchmarks.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "beacon_decoder.h"
#include "cw_decoder.h"

namespace vantrel::cw::synth {

struct BeaconScore {
    int delivered = 0;
    int doubtfulChannels = 0;
    int wrongUnmarked = 0;
    int falseBeacons = 0;  // beacon lines at no time a beacon was sent
};

inline BeaconScore ScoreBeacons(const std::vector<std::string>& sent,
                                const std::vector<double>& sentStarts,
                                const std::vector<DecodedLine>& heard) {
    constexpr double kSameBeaconSeconds = 3;
    BeaconScore score;
    std::vector<bool> taken(sent.size(), false);
    for (const DecodedLine& line : heard) {
        const JudgedLine judged = JudgeBeaconLine(line.text);
        if (judged.verdict != LineVerdict::Beacon) {
            continue;
        }
        std::size_t match = sent.size();
        for (std::size_t b = 0; b < sent.size(); ++b) {
            if (!taken[b] && std::abs(sentStarts[b] - line.startSeconds) < kSameBeaconSeconds) {
                match = b;
            }
        }
        const DecodedBeacon& got = judged.beacon;
        if (match == sent.size()) {
            ++score.falseBeacons;
            for (int c = 0; c < kChannelCount; ++c) {
                score.wrongUnmarked += (got.doubtful >> c & 1u) == 0 ? 1 : 0;
            }
            continue;
        }
        taken[match] = true;
        ++score.delivered;
        const DecodedBeacon truth = JudgeBeaconLine(sent[match]).beacon;
        for (int c = 0; c < kChannelCount; ++c) {
            const bool doubtful = (got.doubtful >> c & 1u) != 0;
            const auto i = static_cast<std::size_t>(c);
            const bool same = got.frame.values[i] == truth.frame.values[i] &&
                              (got.failed >> c & 1u) == (truth.failed >> c & 1u);
            score.doubtfulChannels += doubtful ? 1 : 0;
            score.wrongUnmarked += !doubtful && !same ? 1 : 0;
        }
    }
    return score;
}

}  // namespace vantrel::cw::synth
