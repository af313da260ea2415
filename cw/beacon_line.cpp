#include "beacon_line.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cw_decoder.h"
#include "morse.h"
#include "word_spaces.h"

namespace vantrel::cw {
namespace {

constexpr float kGrammarAllowance = 2.0f;  // how far a hex reading may trail none
// And how much further it may trail a character that is no hex digit: less
// than kBeaconConfidence, so that it must still beat every such reading.
constexpr float kOutsideAllowance = 4.0f;
static_assert(kGrammarAllowance + kOutsideAllowance < kBeaconConfidence);
// The widths of the groups of digits after the header, as the beacon spaces them.
constexpr std::size_t kBeaconDigits = kBeaconChars - kBeaconHeader.size();
constexpr std::array<int, 18> kBeaconGroups = {1, 1, 2, 4, 2, 2, 4, 4, 4,
                                               2, 2, 2, 4, 4, 2, 2, 2, 2};
// Log-prior odds against a beacon that ends before its last digit.
constexpr float kCutShort = 6.0f;
// And against a character outside a beacon, in a line that looks like one.
constexpr float kOutsideBeacon = 3.0f;
// The least mean margin of the characters of a line read in the beacon's
// shape: noise forced into that shape stays near 2, a beacon at -10 dB is
// near 5.
constexpr float kBeaconEvidence = 3.5f;
// Margin taken off each character of a beacon-shaped line whose character
// count only the beacon's shape made (the reading without it differs).
constexpr float kUnheldShape = 0.0f;

// A beacon's shape may choose between the readings of a character, but
// it must not be what makes the line a beacon: the reading without it
// must find as many characters there, none merged or split.
bool SameCharacterCount(const std::vector<HeardChar>& line,
                        const std::vector<HeardChar>& freeReading, double unitFrames) {
    if (freeReading.empty()) {
        return true;
    }
    const double first = line.front().firstFrame - unitFrames;
    const double end = line.back().endFrame + unitFrames;
    std::size_t inside = 0;
    std::size_t letters = 0;
    for (const HeardChar& c : line) {
        letters += c.character != ' ' ? 1 : 0;
    }
    for (const HeardChar& c : freeReading) {
        const double middle = 0.5 * (c.firstFrame + c.endFrame);
        inside += c.character != ' ' && middle >= first && middle <= end ? 1 : 0;
    }
    return inside == letters;
}

// The reading of the j-th character of a beacon-shaped line among those
// the beacon allows there, and its margin over every other reading.
std::pair<char, float> BeaconReading(const HeardChar& c, std::size_t j) {
    float best = -1e30f;
    float second = -1e30f;
    float other = -1e30f;  // the best reading outside the allowed ones
    char pick = c.character;
    const auto& alphabet = MorseAlphabet();
    for (std::size_t k = 0; k < alphabet.size(); ++k) {
        const char ch = alphabet[k].character;
        const bool allowed = j < kBeaconHeader.size()
                                 ? ch == kBeaconHeader[j]
                                 : kBeaconHex.find(ch) != std::string_view::npos;
        const float s = c.scores[k];
        if (!allowed) {
            other = std::max(other, s);
        } else if (s > best) {
            second = best;
            best = s;
            pick = ch;
        } else {
            second = std::max(second, s);
        }
    }
    // The allowances are prior odds that a beacon-shaped line holds a hex
    // digit here rather than nothing or another character. A header
    // letter has none: it stands on its own margin like any character.
    const bool hex = j >= kBeaconHeader.size();
    const float allowance = hex ? kGrammarAllowance : 0.0f;
    const float outside = hex ? kOutsideAllowance : 0.0f;
    return {pick, std::min({best - second, best - other + allowance + outside, best + allowance})};
}

// The first digit that may not stand where it seems (the digits' count
// when none): where the word spaces heard between the digits disagree with
// the beacon's groups, a character may be missing or extra, and every digit
// from the group of the first disagreement on may be shifted from its field.
// Groups that agree again after a disagreement do not prove the digits back
// in place (a digit lost in a fade and one made up elsewhere shift every
// group between them, and equal widths hide it).
std::size_t FirstUnevenDigit(const std::vector<std::size_t>& letters) {
    for (std::size_t j = 0; j + 1 < kBeaconDigits; ++j) {
        const std::size_t here = letters[kBeaconHeader.size() + j];
        const bool heard = letters[kBeaconHeader.size() + j + 1] > here + 1;  // a space between
        if (heard != GroupEndsAfter(j)) {
            constexpr std::size_t kWidestGroup = 4;
            return j >= kWidestGroup - 1 ? j - (kWidestGroup - 1) : 0;
        }
    }
    return kBeaconDigits;
}

// Each character of a line that reads as a beacon: its reading in the
// beacon's alphabet, with its own margin.
// Returns the mean margin of the characters in the beacon's shape, before
// the doubt of uneven groups: the evidence that a beacon was heard.
float ReadAsBeacon(const std::vector<HeardChar>& line, const std::vector<std::size_t>& letters,
                   bool shapeHeld, std::vector<char>& chosen, std::vector<float>& sure) {
    float evidence = 0;
    for (std::size_t j = 0; j < letters.size(); ++j) {
        const auto [pick, margin] = BeaconReading(line[letters[j]], j);
        chosen[letters[j]] = pick;
        // Where only the beacon's shape made these characters (the reading
        // without it finds another number of them), none is sure.
        sure[letters[j]] = shapeHeld ? margin : margin - kUnheldShape;
        sure[letters[j]] =
            line[letters[j]].cut ? std::min(sure[letters[j]], 0.0f) : sure[letters[j]];
        evidence += sure[letters[j]];
    }
    for (std::size_t j = FirstUnevenDigit(letters); j < kBeaconDigits; ++j) {
        sure[letters[kBeaconHeader.size() + j]] =
            std::min(sure[letters[kBeaconHeader.size() + j]], 0.0f);
    }
    return letters.empty() ? 0.0f : evidence / static_cast<float>(letters.size());
}

// The characters of a line, their readings and margins, and where its
// letters (not spaces) are.
struct LineReading {
    std::vector<std::size_t> letters;
    std::vector<char> chosen;
    std::vector<float> sure;

    explicit LineReading(const std::vector<HeardChar>& line) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i].character != ' ') {
                letters.push_back(i);
            }
            chosen.push_back(line[i].character);
            sure.push_back(line[i].cut ? std::min(line[i].confidence, 0.0f) : line[i].confidence);
        }
    }
};

// The free reading's characters over the span of a line.
std::vector<HeardChar> FreeCharsOver(const std::vector<HeardChar>& line,
                                     const std::vector<HeardChar>& freeReading, double unitFrames) {
    const double first = line.front().firstFrame - unitFrames;
    const double end = line.back().endFrame + unitFrames;
    std::vector<HeardChar> chars;
    for (const HeardChar& c : freeReading) {
        const double middle = 0.5 * (c.firstFrame + c.endFrame);
        if (c.character != ' ' && middle >= first && middle <= end) {
            chars.push_back(c);
        }
    }
    return chars.empty() ? line : WordSpaces(std::move(chars), unitFrames);
}

// Writes the text with a '*' after every character below the sure
// level; a space or a mark carries the smaller margin of its neighbours.
void MarkDoubt(const std::vector<char>& chosen, const std::vector<float>& sure, LineText& out) {
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        out.text += chosen[i];
        out.confidence.push_back(sure[i]);
        if (chosen[i] != ' ' && sure[i] < kBeaconConfidence) {
            out.text += '*';
            out.confidence.push_back(sure[i]);
        }
    }
    for (std::size_t i = 0; i < out.text.size(); ++i) {
        if (out.text[i] == ' ' && i > 0 && i + 1 < out.text.size()) {
            out.confidence[i] = std::min(out.confidence[i - 1], out.confidence[i + 1]);
        }
    }
}

}  // namespace

Grammar BeaconLineGrammar() {
    return BeaconGrammar(kBeaconHeader, kBeaconHex, kBeaconChars - kBeaconHeader.size(), kCutShort,
                         kOutsideBeacon);
}

bool GroupEndsAfter(std::size_t digit) {
    std::size_t end = 0;
    for (const int width : kBeaconGroups) {
        end += static_cast<std::size_t>(width);
        if (digit + 1 <= end) {
            return digit + 1 == end && end < kBeaconDigits;
        }
    }
    return false;
}

bool HoldsHeader(const std::vector<HeardChar>& chars) {
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (HeaderBeginsAt(chars, i)) {
            return true;
        }
    }
    return false;
}

bool HeaderBeginsAt(const std::vector<HeardChar>& chars, std::size_t i) {
    std::size_t matched = 0;
    for (std::size_t j = i; j < chars.size() && matched < kBeaconHeader.size(); ++j) {
        if (chars[j].character == ' ') {
            continue;
        }
        if (chars[j].character != kBeaconHeader[matched]) {
            return false;
        }
        ++matched;
    }
    return matched == kBeaconHeader.size();
}

LineText ReadLine(const std::vector<HeardChar>& line, const std::vector<HeardChar>& freeReading,
                  double unitFrames, bool runOn) {
    LineText out;
    LineReading reading(line);
    out.complete = reading.letters.size() == kBeaconChars && HeaderBeginsAt(line, 0);
    if (out.complete) {
        const float evidence =
            ReadAsBeacon(line, reading.letters, SameCharacterCount(line, freeReading, unitFrames),
                         reading.chosen, reading.sure);
        if (evidence < kBeaconEvidence) {
            // Noise that only the beacon's shape made into one: the line
            // is what was heard without that shape.
            const std::vector<HeardChar> free = FreeCharsOver(line, freeReading, unitFrames);
            reading = LineReading(free);
            if (reading.letters.size() == kBeaconChars && HeaderBeginsAt(free, 0)) {
                // What was heard without the shape would still pass for a
                // beacon, but the shape found too little for any digit.
                for (std::size_t j = kBeaconHeader.size(); j < kBeaconChars; ++j) {
                    reading.sure[reading.letters[j]] =
                        std::min(reading.sure[reading.letters[j]], 0.0f);
                }
            }
        } else if (runOn) {
            // A beacon ends in silence or a word space. Marks closer after
            // its last digit may be the rest of that digit, heard apart
            // where the signal was lost for a moment ('2' as 'E' and 'P').
            float& last = reading.sure[reading.letters.back()];
            last = std::min(last, 0.0f);
        }
    }
    MarkDoubt(reading.chosen, reading.sure, out);
    return out;
}

}  // namespace vantrel::cw
