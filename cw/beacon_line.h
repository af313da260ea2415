// A line of heard characters made into the text that is handed over: a
// line in the beacon's shape is read in the beacon's alphabet, each
// character with its own margin, and every character in doubt is marked.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sequence_decoder.h"

namespace vantrel::cw {

// The beacon as sent: its header, then hex digits in groups, this many
// characters in all.
inline constexpr std::string_view kBeaconHeader = "QX1ZNVVANTREL";
inline constexpr std::string_view kBeaconHex = "0123456789ABCDEF";
inline constexpr std::size_t kBeaconChars = 59;

// Whether the beacon's group of digits ends with its digit-th digit
// (counted from 0 after the header), so that a word space follows it.
bool GroupEndsAfter(std::size_t digit);

// What a transmission that may hold beacons is made of: free text, a
// header, its digits, free text again.
Grammar BeaconLineGrammar();

// Whether the header's letters (spaces aside) begin at chars[i], or
// anywhere in chars.
bool HeaderBeginsAt(const std::vector<HeardChar>& chars, std::size_t i);
bool HoldsHeader(const std::vector<HeardChar>& chars);

struct LineText {
    // Upper case, a '*' after every character in doubt (see DecodedLine).
    std::string text;
    // One per byte of text.
    std::vector<float> confidence;
    // The header and all the beacon's digits.
    bool complete = false;
};

// line: its characters and the spaces between words, neither beginning nor
// ending with a space; freeReading: the transmission read without the
// beacon's shape, empty where that shape was not used; unitFrames: the dot
// length; runOn: another character followed the last one closer than a
// word space, so that the last may be only the start of a longer one.
LineText ReadLine(const std::vector<HeardChar>& line, const std::vector<HeardChar>& freeReading,
                  double unitFrames, bool runOn = false);

}  // namespace vantrel::cw
