// The timing priors of the Morse sequence search: how long, in steps of the
// search, each mark and gap may last, and the log-prior of every length. They
// come from the unit alone, or from a sender's keying once it is measured.
#pragma once

#include <cstddef>
#include <vector>

#include "sequence_decoder.h"

namespace vantrel::cw {

// A score no path reaches. Evidence and priors are far below the spacing of
// floats near it, so a sum with it stays it and never wins a maximum.
inline constexpr float kNoPath = -1e30f;
// Log-prior costs of a character and of a word space, in log-likelihood units.
inline constexpr float kCharCost = 3.0f;  // a short stretch of noise is not a character
inline constexpr float kWordCost = 1.0f;  // word spaces are rarer than character gaps

// Durations, in steps, that an element or a gap may take, with their log-priors.
struct DurationRange {
    int low = 1;
    int high = 1;
    std::vector<float> prior;  // indexed by duration - low

    float At(int d) const { return prior[static_cast<std::size_t>(d - low)]; }
};

struct SearchTiming {
    int stepFrames = 1;
    double unit = 4;  // in steps
    DurationRange mark[2];
    DurationRange intra;
    DurationRange charGap;
    // Word gaps with a prior of their own, when the keying has been measured;
    // empty (high < low) otherwise.
    DurationRange wordRange{1, 0, {}};
    int wordGap = 5;  // from here on, any silence is a word gap at a flat cost
    float longPauseCost = 0;
    double cap = 2;  // the most a gap's prior costs
};

// The priors for a unit of unitFrames; measured, when given, replaces the
// usual tolerances with the sender's own.
SearchTiming MakeSearchTiming(double unitFrames, const KeyingTiming* measured);

// The log-prior of a gap of g steps between two characters: one between
// characters, or, where the search heard a word space, any gap longer than
// that, by the sender's word gaps where they were measured.
float GapPrior(const SearchTiming& timing, int g, bool word);

}  // namespace vantrel::cw
