// Where a transmission pauses: the detector's output averaged over a short
// window tells key-down from silence, and a silence of a second (or of 14
// dot lengths, for a slow sender) is a pause, between two lines or two
// transmissions that may come at different speeds.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace vantrel::cw {

// Over the activity window, the mean detector output (noise power 1) above
// which the key is down: times the noise floor.
inline constexpr double kActivityLevel = 2.2;

// [from, to) in frames.
using Stretch = std::pair<std::size_t, std::size_t>;

class TransmissionSegmenter {
public:
    // frameRate: detector frames a second.
    explicit TransmissionSegmenter(double frameRate);

    // Frames averaged to tell key-down.
    std::size_t ActivityWindow() const;
    // Frames of silence that make a pause, for a sender of this unit.
    double PauseFrames(double unitFrames) const;

    // Each stretch of y between pauses of a second or more, the pauses split
    // between their neighbours; together they cover y.
    std::vector<Stretch> Stretches(std::span<const float> y) const;
    // The middle of the longest run of quiet frames in the later half of y,
    // where a transmission too long to read at once may be cut; y.size()
    // when there is none.
    std::size_t QuietestPoint(std::span<const float> y) const;

private:
    double m_frameRate;
};

}  // namespace vantrel::cw
