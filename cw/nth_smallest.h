// The k-th smallest of a few values, the one std::nth_element puts at k,
// found by counting, in vector lanes, the values below a few candidates:
// the noise floors take the median of a few dozen bins every frame, where
// a selection's partitions are mispredicted jumps most of the time.
#pragma once

#include <cstddef>
#include <span>

namespace vantrel::cw {

// Beyond this many values, ranking each by counting (n squared comparisons)
// costs more than the jumps it saves.
inline constexpr std::size_t kMostCounted = 64;

// k < values.size(). A value is the k-th smallest exactly when fewer than
// k + 1 values are below it and more than k are not above it.
float NthSmallest(std::span<const float> values, std::size_t k);

}  // namespace vantrel::cw
