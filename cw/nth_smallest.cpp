#include "nth_smallest.h"

#include <algorithm>
#include <vector>

namespace vantrel::cw {

float NthSmallest(std::span<const float> values, std::size_t k) {
    const std::size_t n = values.size();
    if (n <= kMostCounted) {
        const float* const v = values.data();
        for (std::size_t i = 0; i < n; ++i) {
            const float x = v[i];
            int below = 0;
            int notAbove = 0;
#pragma omp simd reduction(+ : below, notAbove)
            for (std::size_t j = 0; j < n; ++j) {
                below += v[j] < x ? 1 : 0;
                notAbove += v[j] <= x ? 1 : 0;
            }
            if (static_cast<std::size_t>(below) <= k && k < static_cast<std::size_t>(notAbove)) {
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
