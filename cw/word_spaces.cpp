/*
 * Re-spaces heard characters: old spaces are dropped, the gaps between the rest are measured in
 * dot lengths, and a space goes wherever a gap reaches the threshold.
 */
#include "word_spaces.h"

#include <utility>

namespace vantrel::cw {

HeardChar WordSpace() {
    HeardChar space;
    space.character = ' ';
    return space;
}

std::vector<HeardChar> WordSpaces(std::vector<HeardChar> heard, double unitFrames) {
    std::vector<HeardChar> chars;
    for (HeardChar& c : heard) {
        if (c.character != ' ') {
            chars.push_back(std::move(c));
        }
    }
    std::vector<double> gaps;
    for (std::size_t i = 1; i < chars.size(); ++i) {
        // With unitFrames 10, a character ending at frame 100 and the next starting at frame 170
        // give a gap of 7 dot lengths.
        gaps.push_back((chars[i].firstFrame - chars[i - 1].endFrame) / unitFrames);
    }
    const double threshold = WordGapThreshold(gaps);
    std::vector<HeardChar> out;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        // gaps[i - 1] is the gap before chars[i], so it is never read for the first character.
        if (i > 0 && gaps[i - 1] >= threshold) {
            out.push_back(WordSpace());
        }
        out.push_back(std::move(chars[i]));
    }
    return out;
}

}  // namespace vantrel::cw
