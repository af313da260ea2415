// Word spaces in a heard sequence of characters, from the gaps between them.
#pragma once

#include <vector>

#include "sequence_decoder.h"

namespace vantrel::cw {

// The space between two words, as a character of its own.
HeardChar WordSpace();

// Spaces between words where the gaps say so: a sender who leaves extra
// room between characters leaves more between words, so the threshold
// is found from the gaps themselves when they fall in two clear groups.
// Spaces already in heard are dropped first; unitFrames is the dot length.
std::vector<HeardChar> WordSpaces(std::vector<HeardChar> heard, double unitFrames);

}  // namespace vantrel::cw
