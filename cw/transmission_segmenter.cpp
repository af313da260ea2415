#include "transmission_segmenter.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cw {
namespace {

constexpr double kActivityWindow = 0.1;  // seconds averaged to tell key-down
constexpr double kQuietRatio = 4;        // times the quiet frames' level, for a pause
constexpr double kMinPause = 1.0;        // a pause that ends a line
// A pause also lasts twice the longest word gap (seven dot lengths), for a
// slow sender.
constexpr double kPauseUnits = 14;

}  // namespace

TransmissionSegmenter::TransmissionSegmenter(double frameRate) : m_frameRate(frameRate) {}

std::size_t TransmissionSegmenter::ActivityWindow() const {
    return static_cast<std::size_t>(std::lround(kActivityWindow * m_frameRate));
}

double TransmissionSegmenter::PauseFrames(double unitFrames) const {
    return std::max(kMinPause * m_frameRate, kPauseUnits * unitFrames);
}

// [from, to) of each stretch of y between pauses of a second or more,
// the pauses split between their neighbours.
std::vector<Stretch> TransmissionSegmenter::Stretches(std::span<const float> y) const {
    const std::size_t window = ActivityWindow();
    const auto pause = static_cast<std::size_t>(kMinPause * m_frameRate);
    std::vector<Stretch> stretches;
    // Strong signals leave the gaps above the noise's own level: active
    // is well above the quiet fifth of the frames, too.
    std::vector<float> sorted(y.begin(), y.end());
    const auto fifth = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 5);
    std::nth_element(sorted.begin(), fifth, sorted.end());
    const double level =
        std::max(kActivityLevel, sorted.empty() ? 0.0 : kQuietRatio * static_cast<double>(*fifth));
    double sum = 0;
    std::size_t from = 0;
    std::size_t lastActive = 0;
    bool any = false;
    for (std::size_t i = 0; i < y.size(); ++i) {
        sum += y[i];
        if (i >= window) {
            sum -= y[i - window];
        }
        if (i + 1 < window || sum / static_cast<double>(window) <= level) {
            continue;
        }
        if (any && i - lastActive >= pause) {
            const std::size_t cut = (lastActive + i) / 2;
            stretches.emplace_back(from, cut);
            from = cut;
        }
        lastActive = i;
        any = true;
    }
    stretches.emplace_back(from, y.size());
    return stretches;
}

// The middle of the longest run of quiet frames in the later half of y.
std::size_t TransmissionSegmenter::QuietestPoint(std::span<const float> y) const {
    const std::size_t window = ActivityWindow();
    double sum = 0;
    std::size_t bestLength = 0;
    std::size_t best = y.size();
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        sum += y[i];
        if (i >= window) {
            sum -= y[i - window];
        }
        const bool quiet = i + 1 >= window && sum / static_cast<double>(window) <= kActivityLevel;
        if (!quiet) {
            runStart = i + 1;
        } else if (i >= y.size() / 2 && i + 1 - runStart > bestLength) {
            bestLength = i + 1 - runStart;
            // The average lags by half a window.
            best = (runStart + i + 1) / 2 - window / 2;
        }
    }
    return best;
}

}  // namespace vantrel::cw
