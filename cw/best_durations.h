// The inner steps of the sequence search and of the judging of each
// character it placed: the best mark or gap that ends at a step, over every
// duration it may last.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>

#include "sequence_timing.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::cw {

// For each of a run of columns of a ring (one a state, time-major, stride
// columns a row, rows indexed by step & mask), the best way to reach step
// t by a mark or gap of a duration in range from the column's score at
// t - d, with the evidence of the duration (energy[d]) when there is some;
// the shortest duration wins a tie, and a column with no duration in reach
// has kNoPath and length 0. Each column's sums are taken in the same order
// whichever way the columns are visited: its score, the evidence, the
// prior. Without lengths, only the scores are kept. A column with no
// source (kNoPath) needs no test of its own: evidence and priors are far
// below the spacing of floats near kNoPath, so its value stays kNoPath and
// never beats the kNoPath it starts from.
struct Durations {
    std::span<float> best;
    std::span<int> length;
};

// A ring holds this many columns more than it has states, so that a block
// of eight vector lanes may start at its last state.
inline constexpr std::size_t kRingPadding = 7;

// Column by column, each over its durations in turn: where there are no
// vector lanes, and the measure of those that there are.
template <bool kEvidence, bool kLengths>
void BestDurationsOneByOne(const DurationRange& range, int t, const float* energy,
                           const float* ring, std::size_t stride, int mask, Durations out) {
    const int top = std::min(range.high, t);
    for (std::size_t i = 0; i < out.best.size(); ++i) {
        float best = kNoPath;
        int length = 0;
        for (int d = range.low; d <= top; ++d) {
            const float from = ring[static_cast<std::size_t>((t - d) & mask) * stride + i];
            const float value = kEvidence ? from + energy[d] + range.At(d) : from + range.At(d);
            length = value > best ? d : length;
            best = std::max(best, value);
        }
        out.best[i] = best;
        if constexpr (kLengths) {
            out.length[i] = length;
        }
    }
}

#if defined(__SSE2__)
namespace lanes {

inline constexpr std::size_t kWidth = 4;

// Four neighbouring columns, weighed over every duration while their best
// and its length stay in registers: no duration waits on a store of the
// one before. The length is kept as a float: each duration is longer than
// any before it, so the longest of the lengths that won is the last that
// won, and needs no choice.
struct FourColumns {
    __m128 best = _mm_set1_ps(kNoPath);
    __m128 length = _mm_setzero_ps();

    template <bool kLengths>
    void Offer(__m128 value, __m128 duration) {
        if constexpr (kLengths) {
            length = _mm_max_ps(length, _mm_and_ps(_mm_cmpgt_ps(value, best), duration));
        }
        // A tie keeps the earlier, as std::max(best, value) does.
        best = _mm_max_ps(value, best);
    }
    template <bool kLengths>
    void Store(float* toBest, int* toLength) const {
        _mm_storeu_ps(toBest, best);
        if constexpr (kLengths) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(toLength), _mm_cvttps_epi32(length));
        }
    }
};

template <bool kEvidence>
__m128 DurationScore(const float* row, __m128 evidence, __m128 prior) {
    const __m128 value = _mm_loadu_ps(row);
    return kEvidence ? _mm_add_ps(_mm_add_ps(value, evidence), prior) : _mm_add_ps(value, prior);
}

// kBlocks runs of four columns from ring, side by side: the chains of
// maxima overlap, where one would wait on its own, and the work of each
// duration (its row, evidence and prior) is shared by them all. The
// duration is counted up in a vector, exactly: a float holds every
// duration's integer.
template <bool kEvidence, bool kLengths, int kBlocks>
void BestOfColumns(const DurationRange& range, int t, const float* energy, const float* ring,
                   std::size_t stride, int mask, float* best, int* length) {
    static_assert(kBlocks == 1 || kBlocks == 2 || kBlocks == 4);
    FourColumns c0;
    FourColumns c1;
    FourColumns c2;
    FourColumns c3;
    const int top = std::min(range.high, t);
    __m128 duration = _mm_set1_ps(static_cast<float>(range.low));
    const __m128 one = _mm_set1_ps(1.0f);
    for (int d = range.low; d <= top; ++d) {
        const float* const row = ring + static_cast<std::size_t>((t - d) & mask) * stride;
        const __m128 evidence = _mm_set1_ps(kEvidence ? energy[d] : 0.0f);
        const __m128 prior = _mm_set1_ps(range.At(d));
        c0.Offer<kLengths>(DurationScore<kEvidence>(row, evidence, prior), duration);
        if constexpr (kBlocks > 1) {
            c1.Offer<kLengths>(DurationScore<kEvidence>(row + kWidth, evidence, prior), duration);
        }
        if constexpr (kBlocks > 2) {
            c2.Offer<kLengths>(DurationScore<kEvidence>(row + 2 * kWidth, evidence, prior),
                               duration);
            c3.Offer<kLengths>(DurationScore<kEvidence>(row + 3 * kWidth, evidence, prior),
                               duration);
        }
        duration = _mm_add_ps(duration, one);
    }
    c0.Store<kLengths>(best, length);
    if constexpr (kBlocks > 1) {
        c1.Store<kLengths>(best + kWidth, length + kWidth);
    }
    if constexpr (kBlocks > 2) {
        c2.Store<kLengths>(best + 2 * kWidth, length + 2 * kWidth);
        c3.Store<kLengths>(best + 3 * kWidth, length + 3 * kWidth);
    }
}

}  // namespace lanes

// Four columns to a vector, sixteen at a time while there are as many. The
// last block may reach past the run, as far as the ring's padding: what
// its spare lanes find is not kept.
template <bool kEvidence, bool kLengths>
void BestDurations(const DurationRange& range, int t, const float* energy, const float* ring,
                   std::size_t stride, int mask, Durations out) {
    constexpr std::size_t kWidth = lanes::kWidth;
    const std::size_t n = out.best.size();
    std::size_t i = 0;
    for (; i + 4 * kWidth <= n; i += 4 * kWidth) {
        lanes::BestOfColumns<kEvidence, kLengths, 4>(range, t, energy, ring + i, stride, mask,
                                                     out.best.data() + i, out.length.data() + i);
    }
    if (i + 2 * kWidth <= n) {
        lanes::BestOfColumns<kEvidence, kLengths, 2>(range, t, energy, ring + i, stride, mask,
                                                     out.best.data() + i, out.length.data() + i);
        i += 2 * kWidth;
    }
    // What is left, fewer than eight, in one block of four or eight.
    const std::size_t left = n - i;
    if (left == 0) {
        return;
    }
    float best[2 * kWidth];
    int length[2 * kWidth];
    if (left > kWidth) {
        lanes::BestOfColumns<kEvidence, kLengths, 2>(range, t, energy, ring + i, stride, mask, best,
                                                     length);
    } else {
        lanes::BestOfColumns<kEvidence, kLengths, 1>(range, t, energy, ring + i, stride, mask, best,
                                                     length);
    }
    std::copy_n(best, left, out.best.data() + i);
    if constexpr (kLengths) {
        std::copy_n(length, left, out.length.data() + i);
    }
}
#else
template <bool kEvidence, bool kLengths>
void BestDurations(const DurationRange& range, int t, const float* energy, const float* ring,
                   std::size_t stride, int mask, Durations out) {
    BestDurationsOneByOne<kEvidence, kLengths>(range, t, energy, ring, stride, mask, out);
}
#endif

// For each step t of [0, width), the best over the durations d of range
// that fit in t of from[t - d], plus the evidence energy[d * width + t]
// when there is some, plus the prior of d; kNoPath where none fits. Each
// step's maximum is taken over the durations in increasing order, and each
// sum in the same order, however the steps are visited: four at once in
// vector lanes for the durations that fit in all four, one by one for the
// rest. A missing source stays kNoPath through the sum and never wins.
template <bool kEvidence>
void BestOverDurations(const float* from, const float* energy, std::size_t width,
                       const DurationRange& range, float* out) {
    const auto low = static_cast<std::size_t>(range.low);
    const auto high = static_cast<std::size_t>(range.high);
    auto value = [&](std::size_t d, std::size_t t) {
        const float prior = range.At(static_cast<int>(d));
        return kEvidence ? from[t - d] + energy[d * width + t] + prior : from[t - d] + prior;
    };
    std::size_t t0 = 0;
#if defined(__SSE2__)
    for (; t0 + 4 <= width; t0 += 4) {
        __m128 best = _mm_set1_ps(kNoPath);
        std::size_t d = low;
        for (; d <= high && d <= t0; ++d) {
            __m128 sum = _mm_loadu_ps(from + t0 - d);
            if constexpr (kEvidence) {
                sum = _mm_add_ps(sum, _mm_loadu_ps(energy + d * width + t0));
            }
            sum = _mm_add_ps(sum, _mm_set1_ps(range.At(static_cast<int>(d))));
            // A tie keeps the earlier, as std::max(best, sum) does.
            best = _mm_max_ps(sum, best);
        }
        _mm_storeu_ps(out + t0, best);
        for (; d <= high && d < t0 + 4; ++d) {
            for (std::size_t t = d; t < t0 + 4; ++t) {
                out[t] = std::max(out[t], value(d, t));
            }
        }
    }
#endif
    for (std::size_t t = t0; t < width; ++t) {
        float best = kNoPath;
        for (std::size_t d = low; d <= high && d <= t; ++d) {
            best = std::max(best, value(d, t));
        }
        out[t] = best;
    }
}

}  // namespace vantrel::cw
