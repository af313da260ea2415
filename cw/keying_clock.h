// The sender's speed from a signal's envelope, for display: key-down runs
// are timed with a hysteresis threshold under the recent peak, and the dot
// is the typical short run.
#pragma once

#include <cstddef>
#include <vector>

namespace vantrel::cw {

class KeyingClock {
public:
    explicit KeyingClock(double rate);

    // One sample of the signal's power.
    void Push(float raw);
    // Words a minute (PARIS), 0 until enough elements were timed.
    double Wpm() const;

private:
    double m_rate;
    float m_smoothing;
    float m_peakDecay;
    double m_lengthening;  // seconds the smoothing adds to a run
    float m_smooth = 0;
    float m_peak = 0;
    bool m_down = false;
    std::size_t m_run = 0;
    std::size_t m_held = 0;     // samples the other state has been wanted
    std::vector<float> m_runs;  // ring of recent key-down runs, in seconds
    std::size_t m_next = 0;
};

}  // namespace vantrel::cw
