// Ideal detector output for the tests of the sequence search, where every
// frame says plainly whether the key is down, and where each mark lies.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "morse.h"

namespace vantrel::cw {

struct Spacing {
    double unit = 15;    // frames per dot
    double charGap = 3;  // in dots
    double wordGap = 7;  // in dots
};

struct IdealKeying {
    // +2 for every frame with the key down, -2 for every frame with it up.
    std::vector<float> llr;
    // By character of the text, word spaces left out: its marks, [start,
    // end) in frames.
    std::vector<std::vector<std::pair<int, int>>> marks;
};

inline IdealKeying IdealKeyingOf(std::string_view text, const Spacing& s) {
    IdealKeying out;
    out.llr.assign(static_cast<std::size_t>(3 * s.unit), -2.0f);
    auto add = [&](double dots, float value) {
        out.llr.insert(out.llr.end(), static_cast<std::size_t>(dots * s.unit), value);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            continue;
        }
        if (i > 0) {
            add(text[i - 1] == ' ' ? s.wordGap : s.charGap, -2.0f);
        }
        const std::string_view pattern = MorsePattern(text[i]);
        out.marks.emplace_back();
        for (std::size_t k = 0; k < pattern.size(); ++k) {
            if (k > 0) {
                add(1, -2.0f);
            }
            const auto start = static_cast<int>(out.llr.size());
            add(pattern[k] == '-' ? 3 : 1, 2.0f);
            out.marks.back().emplace_back(start, static_cast<int>(out.llr.size()));
        }
    }
    add(10, -2.0f);
    return out;
}

inline std::vector<float> IdealEvidence(std::string_view text, const Spacing& s) {
    return IdealKeyingOf(text, s).llr;
}

}  // namespace vantrel::cw
