// From detector output to characters: the unit length of a transmission, and
// the most likely sequence of whole Morse characters, found by dynamic
// programming over the detector's log-likelihoods (a semi-Markov Viterbi
// search over the tree of Morse patterns).
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::cw {

struct HeardChar {
    char character = 0;  // ' ' between words
    int firstFrame = 0;  // the start of its first mark
    int endFrame = 0;    // the end of its last mark
    // Log-likelihood margin of this reading over the best other reading of
    // the same stretch of signal (another character, or none); 0 for a space.
    float confidence = 0;
    // Log-likelihood of every character of MorseAlphabet() over that
    // stretch, relative to no character at all (empty for a space).
    std::vector<float> scores;
    // Its marks as the sequence search placed them: [start, end) in frames.
    std::vector<std::pair<int, int>> marks;
    // Not heard but placed where a dropout lost it: no mark, and no
    // evidence for any reading.
    bool placed = false;
    // Beside or inside a dropout: part of it may have been lost there.
    bool cut = false;
};

// The unit (dot) length in frames that best explains the on/off runs of the
// per-frame log-likelihood ratios (key down against key up); 0 when there
// are too few runs to tell.
double EstimateUnit(std::span<const float> llr, double minUnit, double maxUnit);

// The most likely characters for the frames, given the unit length. llr[n]
// is log p(frame n | key down) - log p(frame n | key up).
// The log-likelihood of the best sequence alone, to compare unit lengths.
float SequenceScore(std::span<const float> llr, double unitFrames);

// What a sequence may be made of: slots, each a set of characters, and the
// slots a character of each may be followed by, at a log-prior cost.
struct GrammarSlot {
    std::string alphabet;  // empty: every character
    bool start = false;    // a sequence may begin here
    float cost = 0;        // log-prior cost of each character here, over the usual one
    float endCost = 0;     // log-prior cost of a sequence whose last character is here
    std::vector<std::pair<int, float>> next;
};

struct Grammar {
    std::vector<GrammarSlot> slots;
};

// Any characters in any order.
Grammar AnyText();

// Free text, then a header character by character and up to count digits,
// then free text again, from which another header may begin. Leaving the
// digits before their count costs leaveCost; each character of free text
// costs freeCost, the odds that a beacon holds a character.
Grammar BeaconGrammar(std::string_view header, std::string_view digits, std::size_t count,
                      float leaveCost, float freeCost);

// The gap, in dot lengths, from which a silence between two characters is a
// word space: found from the gaps themselves where they fall in two clear
// groups (a sender who spaces characters widely spaces words more), else 5.
double WordGapThreshold(std::span<const double> gapsInUnits);

// How one sender keys, measured on a decoded transmission, in frames: the
// typical length of each element and gap, and how far they stray from it.
struct KeyingTiming {
    struct Duration {
        double centre = 0;
        double spread = 0;
    };
    Duration dot;
    Duration dash;
    Duration intra;
    Duration charGap;
    Duration wordGap;
};

// The keying of the characters read with at least minConfidence, or nothing
// when there are too few of them to tell.
std::optional<KeyingTiming> MeasureKeying(const std::vector<HeardChar>& chars, double unitFrames,
                                          float minConfidence);

// Every character is still scored against the whole alphabet, so that the
// confidence of a reading weighs the others too. measured, when given,
// replaces the usual tolerances of timing with the sender's own.
std::vector<HeardChar> DecodeSequence(std::span<const float> llr, double unitFrames,
                                      const Grammar& grammar = AnyText(),
                                      const KeyingTiming* measured = nullptr);

}  // namespace vantrel::cw
