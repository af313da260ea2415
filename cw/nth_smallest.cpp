#include "nth_smallest.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace vantrel::cw {
namespace {

// Values spread over many that bracket where the k-th should lie, and how
// many of them either side of that place the bracket reaches.
constexpr std::size_t kSample = 15;
constexpr std::size_t kMargin = 2;

// The k-th smallest of v[0, n), found by counting. Each value counted
// narrows where the k-th lies: one below it (low) or above it (high)
// cannot be it, and is not counted. The first value found is the first of
// its kind, as a count of every value in turn would find it. False when
// none is found: a NaN among them, which no count ranks.
bool Counted(const float* v, std::size_t n, std::size_t k, float& kth) {
    bool hasLow = false;
    bool hasHigh = false;
    float low = 0;
    float high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = v[i];
        // One test, not a chain of them: whether a value is skipped follows
        // no pattern, and each test of a chain would be guessed wrong.
        const bool skip = (hasLow & !(x > low)) | (hasHigh & !(x < high)) | (x != x);
        if (skip) {
            continue;
        }
        int below = 0;
        int notAbove = 0;
#pragma omp simd reduction(+ : below, notAbove)
        for (std::size_t j = 0; j < n; ++j) {
            below += v[j] < x ? 1 : 0;
            notAbove += v[j] <= x ? 1 : 0;
        }
        if (static_cast<std::size_t>(below) > k) {
            hasHigh = true;
            high = x;
        } else if (static_cast<std::size_t>(notAbove) <= k) {
            hasLow = true;
            low = x;
        } else {
            kth = x;
            return true;
        }
    }
    return false;
}

// Many values: the k-th lies between two of a few spread over them, sorted,
// or else below the lower of the two or above the higher; it is counted
// among the values of that range alone, as it would be among all, since
// each of them keeps its rank less those below the range. False where a
// NaN was among the values, which no comparison places.
bool SelectInBracket(std::span<const float> values, std::size_t k, float& kth) {
    const std::size_t n = values.size();
    const float* const v = values.data();
    std::array<float, kSample> sample{};
    for (std::size_t i = 0; i < kSample; ++i) {
        sample[i] = v[i * n / kSample];
        if (sample[i] != sample[i]) {
            return false;
        }
    }
    std::sort(sample.begin(), sample.end());
    const std::size_t at = k * kSample / n;
    const float low = sample[at >= kMargin ? at - kMargin : 0];
    const float high = sample[std::min(kSample - 1, at + kMargin)];
    int below = 0;
    int notAbove = 0;
    int unordered = 0;
#pragma omp simd reduction(+ : below, notAbove, unordered)
    for (std::size_t j = 0; j < n; ++j) {
        below += v[j] < low ? 1 : 0;
        notAbove += v[j] <= high ? 1 : 0;
        unordered += v[j] != v[j] ? 1 : 0;
    }
    if (unordered > 0) {
        return false;
    }
    // The range [from, to] that holds the k-th, and how many lie below it.
    const auto under = static_cast<std::size_t>(below);
    const auto upTo = static_cast<std::size_t>(notAbove);
    const bool lower = under > k;
    const bool higher = upTo <= k;
    const float from = higher ? high : lower ? -std::numeric_limits<float>::infinity() : low;
    const float to = lower ? low : higher ? std::numeric_limits<float>::infinity() : high;
    const std::size_t before = higher ? upTo : lower ? 0 : under;
    // Gathered with no jump: each value is written, and kept by counting it.
    // Open at a bound of the bracket where the range lies beyond it.
    std::vector<float> gathered(n);
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
        gathered[count] = v[j];
        const bool aboveFrom = higher ? v[j] > from : v[j] >= from;
        const bool belowTo = lower ? v[j] < to : v[j] <= to;
        count += aboveFrom & belowTo ? 1 : 0;
    }
    return Counted(gathered.data(), count, k - before, kth);
}

}  // namespace

float NthSmallest(std::span<const float> values, std::size_t k) {
    const std::size_t n = values.size();
    if (n <= kMostCounted) {
        float kth = 0;
        if (Counted(values.data(), n, k, kth)) {
            return kth;
        }
    }
    float kth = 0;
    if (n > kMostCounted && SelectInBracket(values, k, kth)) {
        return kth;
    }
    // A NaN among them, which no count ranks, or the bracket missed: as before.
    std::vector<float> copy(values.begin(), values.end());
    const auto at = copy.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(copy.begin(), at, copy.end());
    return *at;
}

}  // namespace vantrel::cw
