// Silences inside a beacon that a fade made: a line that began with the
// header and still lacks digits is read on across a silence those digits
// could fill, its frames taken as no evidence, and the digits that nothing
// was heard of there are placed in it, each with no evidence for any
// reading, so that each comes out in doubt.
#pragma once

#include <cstddef>
#include <vector>

#include "sequence_decoder.h"
#include "transmission_segmenter.h"

namespace vantrel::cw {

// A silence inside a beacon: chars[before] is the letter heard before it,
// [from, to) its frames.
struct Dropout {
    std::size_t before = 0;
    int from = 0;
    int to = 0;
};

// How many digits the beacon begun last in chars still lacks (0: none is
// open, or it has them all).
std::size_t DigitsLeft(const std::vector<HeardChar>& chars);

// The frames that this many of a beacon's digits could take at most, at a
// unit of unitFrames: a line that lacks them may still be waiting for them
// through a silence this long.
double LongestDigitsFrames(std::size_t digits, double unitFrames);

// The frames beside a dropout where the marks either side of it were heard.
int DropoutMargin(double unitFrames);

// The silences inside the beacon begun last in chars that are dropouts: a
// silence of pauseFrames or more between two of its characters, before it
// has all its digits, that the digits it then lacks could fill.
std::vector<Dropout> FindDropouts(const std::vector<HeardChar>& chars, double pauseFrames,
                                  double unitFrames);
// Their frames less DropoutMargin() at either end: no evidence there.
std::vector<Stretch> DropoutFrames(const std::vector<HeardChar>& chars, double pauseFrames,
                                   double unitFrames);

// Places the digits the beacon lacks in its dropouts where nothing was
// heard: shared among them by their lengths, spread evenly through each and
// spaced as the beacon groups its digits; never inside a header heard
// whole, nor more than the shortest digits could fit.
void FillDropouts(std::vector<HeardChar>& chars, double pauseFrames, double unitFrames);

// Marks the characters inside the dropouts (frames counted from first) or
// within two dot lengths of them as cut: part of each may be lost there.
void MarkCut(std::vector<HeardChar>& chars, const std::vector<Stretch>& dropouts, std::size_t first,
             double unitFrames);

}  // namespace vantrel::cw
