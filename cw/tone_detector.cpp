/*
 * Each Push mixes one hop down to 0 Hz with a phasor that rotates once per sample and carries its
 * phase into the next hop, so hops join without a phase jump. The hop's sum and noise are queued.
 * Once eight are queued, the Hann-weighted sum's power over the middle hop's noise is returned,
 * capped at 1e6. The oldest hop is then dropped, so successive frames share seven hops.
 */
#include "tone_detector.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;
// 4 ms: a frame step well inside the shortest element (30 ms at 40 WPM).
constexpr double kHopSeconds = 0.004;

}  // namespace

ToneDetector::ToneDetector(double sampleRate)
    : m_sampleRate(sampleRate),
      m_hop(std::max(1, static_cast<int>(std::lround(kHopSeconds * sampleRate)))),
      m_frameSize(static_cast<int>(kBlocks) * m_hop),
      m_frameRate(sampleRate / m_hop) {
    double weights = 0;
    for (std::size_t k = 0; k < kBlocks; ++k) {
        m_weights[k] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * (k + 0.5) / kBlocks));
        weights += m_weights[k] * m_weights[k];
    }
    for (float& w : m_weights) {
        // Scaled so that the squared weights sum to 1/hop. A hop sum of white noise has hop times
        // the per-sample variance, so the weighted frame sum keeps the per-sample variance.
        w = static_cast<float>(w / std::sqrt(weights * m_hop));
    }
}

std::optional<float> ToneDetector::Push(const float* x, double freq, double noise) {
    const double turn = 2 * kPi * freq / m_sampleRate;
    const double stepRe = std::cos(turn);
    const double stepIm = -std::sin(turn);
    double re = std::cos(m_phase);
    double im = -std::sin(m_phase);
    double sumRe = 0;
    double sumIm = 0;
    for (int n = 0; n < m_hop; ++n) {
        sumRe += x[n] * re;
        sumIm += x[n] * im;
        const double nextRe = re * stepRe - im * stepIm;
        im = re * stepIm + im * stepRe;
        re = nextRe;
    }
    m_phase = std::fmod(m_phase + turn * m_hop, 2 * kPi);
    m_blocks.push_back({std::complex<float>(static_cast<float>(sumRe), static_cast<float>(sumIm)),
                        static_cast<float>(noise)});
    if (m_blocks.size() < kBlocks) {
        return std::nullopt;
    }
    std::complex<float> sum = 0;
    for (std::size_t k = 0; k < kBlocks; ++k) {
        sum += m_weights[k] * m_blocks[k].sum;
    }
    const double frameNoise = m_blocks[kBlocks / 2].noise;
    const double y = std::min(std::norm(sum) / frameNoise, 1e6);
    m_blocks.pop_front();
    return static_cast<float>(y);
}

}  // namespace vantrel::cw
