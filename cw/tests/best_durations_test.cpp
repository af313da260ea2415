// The inner steps of the sequence search and of the judging of the
// characters it placed: the best duration of every state's mark or gap, in
// vector lanes, must be the one found one by one, bit for bit, or the
// search would read differently on every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "best_durations.h"

namespace vantrel::cw {
namespace {

constexpr int kDepth = 16;  // rows of the ring
constexpr int kMask = kDepth - 1;
constexpr std::size_t kStride = 29;  // states: a run ending at the last one meets the padding

DurationRange Range(int low, int high) {
    DurationRange r;
    r.low = low;
    r.high = high;
    for (int d = low; d <= high; ++d) {
        r.prior.push_back(-0.25f * static_cast<float>((d - 4) * (d - 4)));
    }
    return r;
}

// Scores on a coarse grid, so that durations often tie, with some columns
// no path reaches; the padding after the last state holds NaN, which must
// never reach a column kept.
std::vector<float> Ring(std::mt19937& random) {
    std::vector<float> ring(kDepth * kStride, 0.0f);
    std::uniform_int_distribution<int> grid(-8, 8);
    for (float& x : ring) {
        x = grid(random) == 8 ? kNoPath : 0.5f * static_cast<float>(grid(random));
    }
    ring.resize(ring.size() + kRingPadding, std::numeric_limits<float>::quiet_NaN());
    return ring;
}

struct Found {
    std::vector<float> best;
    std::vector<int> length;
};

template <bool kEvidence, bool kLengths, bool kOneByOne>
Found Weigh(const DurationRange& range, int t, const std::vector<float>& energy,
            const std::vector<float>& ring, std::size_t first, std::size_t n) {
    Found f{std::vector<float>(n, 1.0f), std::vector<int>(n, -1)};
    const Durations out{f.best, f.length};
    if constexpr (kOneByOne) {
        BestDurationsOneByOne<kEvidence, kLengths>(range, t, energy.data(), ring.data() + first,
                                                   kStride, kMask, out);
    } else {
        BestDurations<kEvidence, kLengths>(range, t, energy.data(), ring.data() + first, kStride,
                                           kMask, out);
    }
    return f;
}

template <bool kEvidence, bool kLengths>
void ExpectSame(const DurationRange& range, int t, const std::vector<float>& energy,
                const std::vector<float>& ring, std::size_t first, std::size_t n) {
    const Found lanes = Weigh<kEvidence, kLengths, false>(range, t, energy, ring, first, n);
    const Found one = Weigh<kEvidence, kLengths, true>(range, t, energy, ring, first, n);
    ASSERT_EQ(std::memcmp(lanes.best.data(), one.best.data(), n * sizeof(float)), 0)
        << "t " << t << " first " << first << " n " << n;
    if (kLengths) {
        EXPECT_EQ(lanes.length, one.length) << "t " << t << " first " << first << " n " << n;
    }
}

// Runs of every width around the blocks of lanes (of four, eight and
// sixteen columns, one left unfilled, and blocks after blocks), at the start of
// a row and ending at its last state, at steps with no duration in reach,
// some of them, and all.
TEST(BestDurations, LanesFindWhatColumnByColumnFinds) {
    const DurationRange range = Range(2, 7);
    std::mt19937 random(3);
    std::vector<float> energy(range.high + 1);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    for (float& e : energy) {
        e = std::round(spread(random));
    }
    for (int trial = 0; trial < 4; ++trial) {
        const std::vector<float> ring = Ring(random);
        for (const std::size_t n : {1, 2, 3, 4, 5, 7, 8, 9, 12, 13, 16, 17, 21, 23, 24, 27, 29}) {
            for (const std::size_t first : {std::size_t{0}, kStride - n}) {
                for (const int t : {1, 2, 4, 7, 11, 40}) {
                    ExpectSame<true, true>(range, t, energy, ring, first, n);
                    ExpectSame<true, false>(range, t, energy, ring, first, n);
                    ExpectSame<false, true>(range, t, energy, ring, first, n);
                    ExpectSame<false, false>(range, t, energy, ring, first, n);
                }
            }
        }
    }
}

// Worked by hand: three columns, durations 2 to 4 with priors -1, 0, -1
// and evidence 1, 2, 3. Column 0 ties at durations 2 and 4 (the shorter
// wins), column 1 has no source, column 2 is best at duration 3.
TEST(BestDurations, ShortestOfTiedDurationsWinsAndNoSourceStaysNoPath) {
    DurationRange range;
    range.low = 2;
    range.high = 4;
    range.prior = {-1.0f, 0.0f, -1.0f};
    const std::vector<float> energy = {0.0f, 0.0f, 1.0f, 2.0f, 3.0f};
    constexpr int kT = 10;
    std::vector<float> ring(kDepth * kStride + kRingPadding, kNoPath);
    const auto at = [&](int step, std::size_t column) -> float& {
        return ring[static_cast<std::size_t>(step & kMask) * kStride + column];
    };
    at(kT - 2, 0) = 5.0f;  // 5 + 1 - 1 = 5
    at(kT - 3, 0) = 2.0f;  // 2 + 2 + 0 = 4
    at(kT - 4, 0) = 3.0f;  // 3 + 3 - 1 = 5, tied
    at(kT - 2, 2) = 0.0f;  // 0
    at(kT - 3, 2) = 1.0f;  // 3
    at(kT - 4, 2) = 0.5f;  // 2.5
    for (const bool lanes : {true, false}) {
        const Found f = lanes ? Weigh<true, true, false>(range, kT, energy, ring, 0, 3)
                              : Weigh<true, true, true>(range, kT, energy, ring, 0, 3);
        EXPECT_EQ(f.best, (std::vector<float>{5.0f, kNoPath, 3.0f})) << lanes;
        EXPECT_EQ(f.length, (std::vector<int>{2, 0, 3})) << lanes;
    }
}

// The judging of a placed character weighs every step of its stretch: the
// best over durations, four steps at a time, must be what one duration at
// a time over all steps finds (the step's maximum over the durations in
// increasing order), bit for bit: for stretches shorter than a duration,
// as long as a few, and of widths around the lanes, with and without
// evidence, with sources no path reaches.
TEST(BestOverDurations, StepsInLanesFindWhatDurationByDurationFinds) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> grid(-8, 8);
    const DurationRange ranges[] = {Range(1, 3), Range(2, 7), Range(5, 15)};
    for (const DurationRange& range : ranges) {
        for (const std::size_t width : {1, 3, 4, 5, 8, 11, 16, 23, 40}) {
            std::vector<float> from(width);
            for (float& x : from) {
                x = grid(random) == 8 ? kNoPath : 0.5f * static_cast<float>(grid(random));
            }
            std::vector<float> energy((static_cast<std::size_t>(range.high) + 1) * width);
            for (float& e : energy) {
                e = 0.25f * static_cast<float>(grid(random));
            }
            for (const bool evidence : {true, false}) {
                std::vector<float> expected(width, kNoPath);
                for (int d = range.low; d <= range.high; ++d) {
                    const auto ud = static_cast<std::size_t>(d);
                    for (std::size_t t = ud; t < width; ++t) {
                        const float sum = evidence
                                              ? from[t - ud] + energy[ud * width + t] + range.At(d)
                                              : from[t - ud] + range.At(d);
                        expected[t] = std::max(expected[t], sum);
                    }
                }
                std::vector<float> found(width, 1.0f);
                if (evidence) {
                    BestOverDurations<true>(from.data(), energy.data(), width, range, found.data());
                } else {
                    BestOverDurations<false>(from.data(), nullptr, width, range, found.data());
                }
                EXPECT_EQ(std::memcmp(found.data(), expected.data(), width * sizeof(float)), 0)
                    << "durations " << range.low << "-" << range.high << ", width " << width
                    << (evidence ? ", evidence" : "");
            }
        }
    }
}

}  // namespace
}  // namespace vantrel::cw
