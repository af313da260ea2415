#include "dropouts.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "beacon_line.h"
#include "morse.h"
#include "word_spaces.h"

namespace vantrel::cw {
namespace {

// A beacon's digits take at most this many dot lengths each: a '0' (five
// dashes, 19) and a word gap after it (7).
constexpr double kLongestDigitUnits = 26;

// A dropout's evidence is set aside from a dot length after the last mark
// heard before it to a dot length before the next: the marks' edges are
// heard, if weakly.
constexpr double kDropoutMarginUnits = 1.0;
// A digit lost in a dropout takes at least this many dot lengths: an 'E'
// and the gap after it.
constexpr double kShortestDigitUnits = 4;

// A character with no evidence for any reading.
HeardChar Unheard(int first, int end) {
    HeardChar c;
    c.character = kBeaconHex.front();
    c.firstFrame = first;
    c.endFrame = end;
    c.scores.assign(MorseAlphabet().size(), 0.0f);
    c.placed = true;
    return c;
}

// How many of the digits lost go to each dropout, by its length (largest
// remainders), or none at all where a dropout is too short for its share.
std::vector<std::size_t> Shares(const std::vector<Dropout>& dropouts, std::size_t lost,
                                double unitFrames) {
    double total = 0;
    for (const Dropout& d : dropouts) {
        total += d.to - d.from;
    }
    std::vector<std::size_t> counts;
    std::vector<std::pair<double, std::size_t>> remainders;
    std::size_t given = 0;
    for (std::size_t k = 0; k < dropouts.size(); ++k) {
        const double share =
            static_cast<double>(lost) * (dropouts[k].to - dropouts[k].from) / total;
        counts.push_back(static_cast<std::size_t>(share));
        given += counts.back();
        remainders.emplace_back(share - std::floor(share), k);
    }
    std::sort(remainders.rbegin(), remainders.rend());
    for (std::size_t k = 0; given < lost; ++k, ++given) {
        ++counts[remainders[k % remainders.size()].second];
    }
    for (std::size_t k = 0; k < dropouts.size(); ++k) {
        const double room = (dropouts[k].to - dropouts[k].from) / unitFrames;
        if (static_cast<double>(counts[k]) * kShortestDigitUnits > room) {
            return {};
        }
    }
    return counts;
}

// count digits spread evenly over a dropout; digit: the index in the
// beacon of the letter before it.
void Place(const Dropout& dropout, std::size_t count, std::size_t digit, double unitFrames,
           std::vector<HeardChar>& chars) {
    const double slot = static_cast<double>(dropout.to - dropout.from) / static_cast<double>(count);
    for (std::size_t k = 0; k < count; ++k, ++digit) {
        if (digit + 1 == kBeaconHeader.size() ||
            (digit >= kBeaconHeader.size() && GroupEndsAfter(digit - kBeaconHeader.size()))) {
            chars.push_back(WordSpace());
        }
        const auto first =
            static_cast<int>(dropout.from + slot * (static_cast<double>(k) + 0.5) - unitFrames / 2);
        chars.push_back(Unheard(first, first + static_cast<int>(unitFrames)));
    }
    if (count > 0 && digit >= kBeaconHeader.size() &&
        GroupEndsAfter(digit - kBeaconHeader.size())) {
        chars.push_back(WordSpace());
    }
}

// Where the last header in chars begins; chars.size() where none does.
std::size_t LastHeader(const std::vector<HeardChar>& chars) {
    for (std::size_t i = chars.size(); i-- > 0;) {
        if (HeaderBeginsAt(chars, i)) {
            return i;
        }
    }
    return chars.size();
}

}  // namespace

// How many digits the beacon begun last in chars still lacks (0: none is
// open, or it has them all).
std::size_t DigitsLeft(const std::vector<HeardChar>& chars) {
    std::size_t letters = 0;
    for (std::size_t j = LastHeader(chars); j < chars.size(); ++j) {
        letters += chars[j].character != ' ' ? 1 : 0;
    }
    return letters > 0 && letters < kBeaconChars ? kBeaconChars - letters : 0;
}

double LongestDigitsFrames(std::size_t digits, double unitFrames) {
    return static_cast<double>(digits) * kLongestDigitUnits * unitFrames;
}

int DropoutMargin(double unitFrames) {
    return static_cast<int>(kDropoutMarginUnits * unitFrames);
}

// The silences inside the beacon begun last in chars that are dropouts: a
// pause or more between two of its characters, before it has all its
// digits, that the digits it then lacks could fill.
std::vector<Dropout> FindDropouts(const std::vector<HeardChar>& chars, double pauseFrames,
                                  double unitFrames) {
    std::vector<Dropout> found;
    std::size_t letters = 0;
    std::size_t before = chars.size();
    for (std::size_t i = LastHeader(chars); i < chars.size(); ++i) {
        if (chars[i].character == ' ') {
            continue;
        }
        if (before < chars.size()) {
            const int from = chars[before].endFrame;
            const double gap = chars[i].firstFrame - from;
            const bool pause = gap >= pauseFrames;
            if (letters >= kBeaconChars ||
                (pause && gap > LongestDigitsFrames(kBeaconChars - letters, unitFrames))) {
                break;
            }
            if (pause) {
                found.push_back({before, from, chars[i].firstFrame});
            }
        }
        before = i;
        ++letters;
    }
    return found;
}

// The dropouts' frames, less a dot length at either end, where the marks
// beside them were heard.
std::vector<Stretch> DropoutFrames(const std::vector<HeardChar>& chars, double pauseFrames,
                                   double unitFrames) {
    std::vector<Stretch> frames;
    const int margin = DropoutMargin(unitFrames);
    for (const Dropout& d : FindDropouts(chars, pauseFrames, unitFrames)) {
        if (d.from + margin < d.to - margin) {
            frames.emplace_back(d.from + margin, d.to - margin);
        }
    }
    return frames;
}

// Digits that dropouts lost where even the beacon's shape placed none: as
// many as the beacon lacks, shared among its dropouts by their lengths,
// spread evenly through each and spaced as the beacon groups its digits.
// They carry no evidence, so that each comes out in doubt.
void FillDropouts(std::vector<HeardChar>& chars, double pauseFrames, double unitFrames) {
    std::vector<Dropout> dropouts = FindDropouts(chars, pauseFrames, unitFrames);
    if (dropouts.empty()) {
        return;  // none without a header
    }
    std::vector<std::size_t> digitAt(chars.size(), 0);  // of each letter, + header size
    std::size_t letters = 0;
    for (std::size_t i = LastHeader(chars); i < chars.size(); ++i) {
        digitAt[i] = letters;
        letters += chars[i].character != ' ' ? 1 : 0;
    }
    // The header was heard whole: the digits were lost after it.
    std::erase_if(dropouts,
                  [&](const Dropout& d) { return digitAt[d.before] + 1 < kBeaconHeader.size(); });
    if (letters >= kBeaconChars || dropouts.empty()) {
        return;
    }
    const std::vector<std::size_t> counts = Shares(dropouts, kBeaconChars - letters, unitFrames);
    if (counts.empty()) {
        return;
    }
    std::vector<HeardChar> filled;
    std::size_t next = 0;  // the next dropout
    bool placed = false;   // the lost digits just placed bring their own spaces
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (chars[i].character == ' ' && placed) {
            continue;
        }
        placed = false;
        filled.push_back(chars[i]);
        if (next < dropouts.size() && dropouts[next].before == i) {
            Place(dropouts[next], counts[next], digitAt[i], unitFrames, filled);
            placed = counts[next] > 0;
            ++next;
        }
    }
    chars = std::move(filled);
}

// The characters within two dot lengths of a dropout (a dot length beside
// the frames set aside) or inside it may be cut short or made up there.
void MarkCut(std::vector<HeardChar>& chars, const std::vector<Stretch>& dropouts, std::size_t first,
             double unitFrames) {
    const double reach = 2 * unitFrames;
    for (HeardChar& c : chars) {
        for (const auto& [from, to] : dropouts) {
            const double a = static_cast<double>(from) - static_cast<double>(first);
            const double b = static_cast<double>(to) - static_cast<double>(first);
            c.cut =
                c.cut || (c.character != ' ' && c.firstFrame < b + reach && c.endFrame > a - reach);
        }
    }
}

}  // namespace vantrel::cw
