#include "tone_tracker.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cw {
namespace {

// Weight of a frame's measured offset on the tone: it lags a 150 Hz/s slide
// by 5 Hz, well inside a detector's bandwidth.
constexpr double kFollowHz = 0.5;
// The rate is the slope of the key-down tones over this window (for coasting
// through pauses), from at least kFitHits of them.
constexpr double kRateWindowSeconds = 1.5;
constexpr std::size_t kFitHits = 8;
// Faster than any pass slides (about 170 Hz/s at 435 MHz).
constexpr double kMaxRate = 250;
// A rate coasts a few seconds without key-down before it is forgotten.
constexpr double kRateMemorySeconds = 6;
// A peak down to a tenth of the tone's key-down strength is still the tone
// (fading); and at least 6 floors, so that noise alone rarely counts.
constexpr float kOnShare = 0.1f;
constexpr float kLeastOnLevel = 8.0f;
// A jump goes to a peak this strong against the tone's remembered strength,
// and at least 10 floors up: noise peaks that high are rare in the window.
constexpr float kJumpShare = 0.1f;
constexpr float kLeastJumpLevel = 10.0f;
// The strength a jump is judged by outlasts the pauses between beacons.
constexpr double kStrengthMemorySeconds = 30;
// The key-down strength forgets over two seconds without key-down.
constexpr double kLevelMemorySeconds = 2;
// Keying is judged over this window: at 10 WPM and more, many elements.
constexpr double kKeyingWindowSeconds = 3;
// Elements (key-down starts) within the window that make keying, and the
// share of key-down between which it lies: CW is about half key-down.
constexpr int kLeastElements = 5;
constexpr double kLeastOnShare = 0.12;
constexpr double kMostOnShare = 0.9;

}  // namespace

ToneTracker::ToneTracker(double hz, float level, double frameSeconds)
    : m_frameSeconds(frameSeconds), m_hz(hz), m_level(level), m_strength(level) {
    m_on.assign(static_cast<std::size_t>(std::lround(kKeyingWindowSeconds / frameSeconds)), 0);
    Record(true);
}

float ToneTracker::OnThreshold() const {
    return std::max(kLeastOnLevel, kOnShare * m_level);
}

float ToneTracker::JumpThreshold() const {
    return std::max({kLeastJumpLevel, OnThreshold(), kJumpShare * m_strength});
}

void ToneTracker::Hit(double hz, float level, bool jumped) {
    const double predicted = Predicted();
    if (jumped) {
        m_hz = hz;
        m_hits.clear();
    } else {
        m_hz = predicted + kFollowHz * (hz - predicted);
    }
    m_hits.emplace_back(m_frame, hz);
    FitRate();
    // Strength in the log domain: one loud frame does not set it.
    m_level = std::exp(std::log(m_level) + 0.2f * (std::log(level) - std::log(m_level)));
    m_strength = std::max(m_strength, m_level);
    m_sinceOn = 0;
    Record(true);
}

void ToneTracker::FitRate() {
    const auto window = static_cast<int>(kRateWindowSeconds / m_frameSeconds);
    std::erase_if(m_hits, [&](const auto& hit) { return m_frame - hit.first > window; });
    if (m_hits.size() < kFitHits) {
        return;
    }
    double st = 0;
    double sf = 0;
    for (const auto& [t, f] : m_hits) {
        st += t;
        sf += f;
    }
    const auto n = static_cast<double>(m_hits.size());
    st /= n;
    sf /= n;
    double stt = 0;
    double stf = 0;
    for (const auto& [t, f] : m_hits) {
        stt += (t - st) * (t - st);
        stf += (t - st) * (f - sf);
    }
    if (stt > 0) {
        m_rate = std::clamp(stf / stt / m_frameSeconds, -kMaxRate, kMaxRate);
    }
}

void ToneTracker::Miss() {
    m_hz = Predicted();
    m_rate *= std::exp(-m_frameSeconds / kRateMemorySeconds);
    m_level *= static_cast<float>(std::exp(-m_frameSeconds / kLevelMemorySeconds));
    m_strength *= static_cast<float>(std::exp(-m_frameSeconds / kStrengthMemorySeconds));
    ++m_sinceOn;
    Record(false);
}

void ToneTracker::Record(bool on) {
    ++m_frame;
    m_on[m_next] = on ? 1 : 0;
    m_next = (m_next + 1) % m_on.size();
    ++m_seen;
}

bool ToneTracker::OnAgo(std::size_t ago) const {
    const std::size_t size = m_on.size();
    return ago < window() && m_on[(m_next + size - 1 - ago) % size] != 0;
}

bool ToneTracker::Keyed() const {
    const std::size_t size = m_on.size();
    const std::size_t seen = std::min(m_seen, size);
    // The whole window: a tone in noise keys for a moment now and then.
    if (seen < size) {
        return false;
    }
    int on = 0;
    int starts = 0;
    for (std::size_t i = size - seen; i < size; ++i) {
        const std::uint8_t now = m_on[(m_next + i) % size];
        const std::uint8_t before = m_on[(m_next + i + size - 1) % size];
        on += now;
        starts += (now != 0 && before == 0 && i > size - seen) ? 1 : 0;
    }
    const double share = static_cast<double>(on) / static_cast<double>(seen);
    return starts >= kLeastElements && share >= kLeastOnShare && share <= kMostOnShare;
}

}  // namespace vantrel::cw
