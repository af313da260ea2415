// Follows one tone through the band's spectrogram, frame by frame: a slide
// (Doppler of an uncorrected pass) by its predicted rate, a jump (a
// correction step) by re-acquiring a strong peak further off. It also keeps
// the tone's keying: whether it goes on and off as CW does, which a steady
// carrier never does.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace vantrel::cw {

class ToneTracker {
public:
    // hz and level: the peak the tone was first seen as.
    ToneTracker(double hz, float level, double frameSeconds);

    // Where the tone is expected in the next frame.
    double Predicted() const { return m_hz + m_rate * m_frameSeconds; }
    // The least level (power over the floor) of a key-down peak of this tone.
    float OnThreshold() const;
    // Key-down seen at hz. jumped: re-acquired away from the prediction.
    void Hit(double hz, float level, bool jumped);
    // No key-down this frame: the tone coasts at its rate.
    void Miss();

    double hz() const { return m_hz; }
    double rate() const { return m_rate; }
    float level() const { return m_level; }
    // The key-down level of whole elements (dashes fill a frame, dots may
    // not), remembered across pauses.
    float strength() const { return m_strength; }
    // The least level of a peak further off that the tone may have jumped to.
    float JumpThreshold() const;
    int framesSinceOn() const { return m_sinceOn; }
    // Goes on and off as keying does, over the last few seconds.
    bool Keyed() const;
    // Whether the tone was keyed down `ago` frames back (0: the last frame),
    // within the keying window.
    bool OnAgo(std::size_t ago) const;
    std::size_t window() const { return std::min(m_seen, m_on.size()); }

private:
    void Record(bool on);
    void FitRate();

    double m_frameSeconds;
    double m_hz;
    double m_rate = 0;
    float m_level;
    float m_strength;  // key-down level, remembered across pauses between transmissions
    std::vector<std::pair<int, double>> m_hits;  // recent key-down: frame, Hz
    int m_frame = 0;
    int m_sinceOn = 0;
    std::vector<std::uint8_t> m_on;  // ring of the recent frames: key down or not
    std::size_t m_next = 0;
    std::size_t m_seen = 0;
};

}  // namespace vantrel::cw
