#include "band_decimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The output rate aimed at: twice the top of the band plus room for the
// filter's transition.
constexpr double kTargetRate = 8000;
constexpr double kTopOfBand = 3000;
// Input held before the consumed part is dropped: keeps copying rare.
constexpr std::size_t kCompactAfter = 4096;

// Far above any real audio, yet its square stays far below the float limit,
// so that one damaged sample cannot turn a spectrum into infinities.
constexpr float kLargestSample = 1e4f;

// With no branch, so that a loop over samples vectorises: a NaN or an
// infinity fails the comparison with the largest finite float.
float Finite(float x) {
    const float clipped = std::min(std::max(x, -kLargestSample), kLargestSample);
    return std::abs(x) <= std::numeric_limits<float>::max() ? clipped : 0.0f;
}

// Appends the samples of in to out, each made finite.
void AppendFinite(std::span<const float> in, std::vector<float>& out) {
    const std::size_t held = out.size();
    out.resize(held + in.size());
    float* const to = out.data() + held;
    const float* const from = in.data();
#pragma omp simd
    for (std::size_t i = 0; i < in.size(); ++i) {
        to[i] = Finite(from[i]);
    }
}

}  // namespace

BandDecimator::BandDecimator(double inputRate) : m_inputRate(inputRate) {
    m_factor = std::max(1, static_cast<int>(std::floor(inputRate / kTargetRate)));
    if (m_factor == 1) {
        return;
    }
    const double outRate = inputRate / m_factor;
    // Pass the band; what folds back lands above its top.
    const double transition = std::max(500.0, outRate - 2 * kTopOfBand);
    const double cutoff = (kTopOfBand + transition / 2) / inputRate;
    const int taps = static_cast<int>(std::ceil(3.3 * inputRate / transition)) | 1;
    const int half = taps / 2;
    m_taps.resize(static_cast<std::size_t>(taps));
    double sum = 0;
    for (int i = 0; i < taps; ++i) {
        const int k = i - half;
        const double sinc = k == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * k) / (kPi * k);
        const double window = 0.54 - 0.46 * std::cos(2 * kPi * i / (taps - 1));
        m_taps[static_cast<std::size_t>(i)] = static_cast<float>(sinc * window);
        sum += sinc * window;
    }
    for (float& t : m_taps) {
        t = static_cast<float>(t / sum);
    }
}

double BandDecimator::delaySamples() const {
    return m_taps.empty() ? 0.0 : static_cast<double>(m_taps.size() - 1) / 2.0;
}

void BandDecimator::Push(std::span<const float> in, std::vector<float>& out) {
    if (m_factor == 1) {
        AppendFinite(in, out);
        return;
    }
    AppendFinite(in, m_pending);
    const std::size_t taps = m_taps.size();
    while (m_next + taps <= m_pending.size()) {
        const float* x = m_pending.data() + m_next;
        const float* h = m_taps.data();
        float s = 0;
#pragma omp simd reduction(+ : s)
        for (std::size_t i = 0; i < taps; ++i) {
            s += h[i] * x[i];
        }
        out.push_back(s);
        m_next += static_cast<std::size_t>(m_factor);
    }
    if (m_next >= kCompactAfter) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_next));
        m_next = 0;
    }
}

}  // namespace vantrel::cw
