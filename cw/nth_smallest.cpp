#include "nth_smallest.h"

#include <algorithm>
#include <vector>

namespace vantrel::cw {

float NthSmallest(std::span<const float> values, std::size_t k) {
    const std::size_t n = values.size();
    if (n <= kMostCounted) {
        const float* const v = values.data();
        // Each value counted narrows where the k-th lies: one below it
        // (low) or above it (high) cannot be it, and is not counted. The
        // first value found is the first of its kind, as a count of every
        // value in turn would find it.
        bool hasLow = false;
        bool hasHigh = false;
        float low = 0;
        float high = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float x = v[i];
            if ((hasLow && !(x > low)) || (hasHigh && !(x < high)) || x != x) {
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
                return x;
            }
        }
    }
    // Many values, or a NaN among them, which no count ranks: as before.
    std::vector<float> copy(values.begin(), values.end());
    const auto at = copy.begin() + static_cast<std::ptrdiff_t>(k);
    std::nth_element(copy.begin(), at, copy.end());
    return *at;
}

}  // namespace vantrel::cw
