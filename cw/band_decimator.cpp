#include "band_decimator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Appends the samples of in to out, each made finite. In lanes, the same
// choices: a NaN leaves the clamp as the lower bound, which the test of
// finiteness then turns to silence with the infinities.
template <typename Vector>
void AppendFinite(std::span<const float> in, Vector& out) {
    const std::size_t held = out.size();
    out.resize(held + in.size());
    float* const to = out.data() + held;
    const float* const from = in.data();
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 lowest = _mm_set1_ps(-kLargestSample);
    const __m128 largest = _mm_set1_ps(kLargestSample);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 finite = _mm_set1_ps(std::numeric_limits<float>::max());
    for (; i + 4 <= in.size(); i += 4) {
        const __m128 x = _mm_loadu_ps(from + i);
        const __m128 clipped = _mm_min_ps(_mm_max_ps(x, lowest), largest);
        const __m128 keep = _mm_cmple_ps(_mm_and_ps(x, magnitude), finite);
        _mm_storeu_ps(to + i, _mm_and_ps(clipped, keep));
    }
#endif
    for (; i < in.size(); ++i) {
        to[i] = Finite(from[i]);
    }
}

// The filter's taps are summed in four lanes, tap i into lane i % 4, those
// past the last four into the first lane, then the lanes in order from
// zero: the order of a reduction in vector lanes, written out so that every
// output is summed alike however the input arrives.
constexpr std::size_t kLanes = 4;

float SumLanes(const float (&lanes)[kLanes], const float* x, const float* h, std::size_t from,
               std::size_t taps) {
    float first = lanes[0];
    for (std::size_t i = from; i < taps; ++i) {
        first += x[i] * h[i];
    }
    static_assert(kLanes == 4);
    float s = 0;
    s += first;
    s += lanes[1];
    s += lanes[2];
    s += lanes[3];
    return s;
}

// The output of the filter at x.
float Filtered(const float* x, const float* h, std::size_t taps) {
    const std::size_t whole = taps / kLanes * kLanes;
    float lanes[kLanes] = {};
    for (std::size_t i = 0; i < whole; i += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            lanes[l] += x[i + l] * h[i + l];
        }
    }
    return SumLanes(lanes, x, h, whole, taps);
}

#if defined(__SSE2__)
constexpr std::size_t kAtOnce = 4;

// SumLanes of the lanes of a vector.
float SumStored(__m128 sum, const float* x, const float* h, std::size_t from, std::size_t taps) {
    alignas(16) float lanes[kLanes];
    _mm_store_ps(lanes, sum);
    return SumLanes(lanes, x, h, from, taps);
}

// kAtOnce outputs, step input samples apart, each summed as Filtered sums
// one: their chains of additions overlap, where one output's wait on its own.
void FilteredAtOnce(const float* x, std::size_t step, const float* h, std::size_t taps,
                    float* out) {
    const std::size_t whole = taps / kLanes * kLanes;
    // Named, not an array, so that they stay in registers.
    __m128 sum0 = _mm_setzero_ps();
    __m128 sum1 = _mm_setzero_ps();
    __m128 sum2 = _mm_setzero_ps();
    __m128 sum3 = _mm_setzero_ps();
    for (std::size_t i = 0; i < whole; i += kLanes) {
        const __m128 tap = _mm_loadu_ps(h + i);
        sum0 = _mm_add_ps(sum0, _mm_mul_ps(_mm_loadu_ps(x + i), tap));
        sum1 = _mm_add_ps(sum1, _mm_mul_ps(_mm_loadu_ps(x + step + i), tap));
        sum2 = _mm_add_ps(sum2, _mm_mul_ps(_mm_loadu_ps(x + 2 * step + i), tap));
        sum3 = _mm_add_ps(sum3, _mm_mul_ps(_mm_loadu_ps(x + 3 * step + i), tap));
    }
    // Written out, not looped: a loop this short ends where the branch
    // predictor guesses wrong.
    out[0] = SumStored(sum0, x, h, whole, taps);
    out[1] = SumStored(sum1, x + step, h, whole, taps);
    out[2] = SumStored(sum2, x + 2 * step, h, whole, taps);
    out[3] = SumStored(sum3, x + 3 * step, h, whole, taps);
}
#endif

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
    const auto step = static_cast<std::size_t>(m_factor);
#if defined(__SSE2__)
    while (m_next + (kAtOnce - 1) * step + taps <= m_pending.size()) {
        float four[kAtOnce];
        FilteredAtOnce(m_pending.data() + m_next, step, m_taps.data(), taps, four);
        out.insert(out.end(), four, four + kAtOnce);
        m_next += kAtOnce * step;
    }
#endif
    while (m_next + taps <= m_pending.size()) {
        out.push_back(Filtered(m_pending.data() + m_next, m_taps.data(), taps));
        m_next += step;
    }
    if (m_next >= kCompactAfter) {
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_next));
        m_next = 0;
    }
}

}  // namespace vantrel::cw
