#include "keying_clock.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cw {
namespace {

// The envelope is smoothed over this, against noise.
constexpr double kSmoothingSeconds = 0.008;
// Key down above this share of the recent peak power, up below the lower one.
constexpr float kDownShare = 0.3f;
constexpr float kUpShare = 0.12f;
// The peak forgets over a few seconds (fading).
constexpr double kPeakMemorySeconds = 3;
// Runs kept, and needed for a speed.
constexpr std::size_t kRuns = 48;
constexpr std::size_t kLeastRuns = 16;
// Shorter runs are noise: a dot at 60 WPM lasts 20 ms.
constexpr double kShortestRun = 0.015;
// A state holds this long before it counts (a quarter of a dot at 40 WPM).
constexpr double kHoldSeconds = 0.008;

}  // namespace

KeyingClock::KeyingClock(double rate)
    : m_rate(rate),
      m_smoothing(static_cast<float>(1 - std::exp(-1 / (rate * kSmoothingSeconds)))),
      m_peakDecay(static_cast<float>(std::exp(-1 / (rate * kPeakMemorySeconds)))),
      m_lengthening(kSmoothingSeconds * std::log((1 - kDownShare) / kUpShare)) {
    m_runs.reserve(kRuns);
}

void KeyingClock::Push(float raw) {
    m_smooth += m_smoothing * (raw - m_smooth);
    const float power = m_smooth;
    m_peak = std::max(m_peak * m_peakDecay, power);
    // A change of state counts once it has held for a while: noise crossing
    // the threshold for a moment neither ends nor begins an element.
    const bool wantDown = m_down ? power >= kUpShare * m_peak : power > kDownShare * m_peak;
    m_held = wantDown != m_down ? m_held + 1 : 0;
    if (static_cast<double>(m_held) < kHoldSeconds * m_rate) {
        m_run += m_down ? 1 : 0;
        return;
    }
    m_held = 0;
    if (!m_down) {
        m_down = true;
        m_run = 0;
    } else {
        m_down = false;
        // The smoothing reaches the lower threshold on the way down later
        // than the upper one on the way up: take that off.
        const double seconds = static_cast<double>(m_run) / m_rate - m_lengthening;
        if (seconds >= kShortestRun) {
            if (m_runs.size() < kRuns) {
                m_runs.push_back(static_cast<float>(seconds));
            } else {
                m_runs[m_next] = static_cast<float>(seconds);
                m_next = (m_next + 1) % kRuns;
            }
        }
    }
    m_run += m_down ? 1 : 0;
}

double KeyingClock::Wpm() const {
    if (m_runs.size() < kLeastRuns) {
        return 0;
    }
    std::vector<float> sorted = m_runs;
    std::sort(sorted.begin(), sorted.end());
    // A quarter of the runs are surely dots (CW is about half dots).
    const float dot = sorted[sorted.size() / 4];
    double sum = 0;
    int count = 0;
    for (const float run : sorted) {
        if (run >= 0.5f * dot && run <= 2.0f * dot) {
            sum += run;
            ++count;
        }
    }
    return count > 0 ? 1.2 / (sum / count) : 0;
}

}  // namespace vantrel::cw
