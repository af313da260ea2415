// Each character the sequence search placed, judged again on its own stretch
// of evidence against every character of the alphabet, so that the
// confidence of a reading weighs the others too, allowed by the grammar or
// not. Neighbouring characters stay where the search placed them.
#pragma once

#include <span>
#include <vector>

#include "sequence_decoder.h"
#include "sequence_timing.h"
#include "sequence_trellis.h"

namespace vantrel::cw {

// prefix: the evidence over steps as the search read it (StepEvidence).
// A word space in placed stays one, with no scores.
std::vector<HeardChar> RescoreCharacters(std::span<const double> prefix, const SearchTiming& timing,
                                         const std::vector<PlacedChar>& placed,
                                         const Grammar& grammar);

}  // namespace vantrel::cw
