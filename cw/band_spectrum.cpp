#include "band_spectrum.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>

#include "hann_window.h"
#include "nth_smallest.h"

namespace vantrel::cw {
namespace {

// About a dot at 20 WPM: long enough to resolve neighbours 30 Hz apart,
// short enough to see the keying.
constexpr double kFrameSeconds = 0.064;
// The floor follows the noise over a few seconds.
constexpr double kFloorTau = 2.0;
// Power above this many floors is taken as signal and kept out of the floor.
constexpr float kSignalShare = 3.0f;
// The mean of exponentially distributed noise power below 3 means is 0.843
// of the mean: the floor corrects for it.
constexpr float kTruncatedMean = 0.843f;
// And creeps up this much slower where all is signal, so that a rise of the
// noise itself is followed in the end (minutes) while a carrier stays visible.
constexpr double kCreepShare = 1.0 / 100;
constexpr float kLargestLevel = 1e6f;
// The noise of a stretch of bins (500 Hz at 8 kHz) is its median bin's; a
// bin's floor stays under this many times that.
constexpr std::size_t kReferenceBins = 32;
constexpr float kOverReference = 1.5f;
// Nor far under it: a floor begun on silence (a codec's first frames) would
// otherwise take all the noise after it for signal and creep up to it only
// over minutes, and every noise peak would look like a tone being keyed.
constexpr float kUnderReference = 0.5f;
constexpr float kDynamicRange = 1e-6f;

}  // namespace

struct BandSpectrum::Fft {
    kiss_fftr_cfg config;
    std::vector<kiss_fft_cpx> out;
};

BandSpectrum::BandSpectrum(double bandRate, double lowHz, double highHz) {
    m_size = 1 << static_cast<int>(std::lround(std::log2(kFrameSeconds * bandRate)));
    m_hop = m_size / 2;
    m_binHz = bandRate / m_size;
    m_lowBin = static_cast<int>(std::ceil(lowHz / m_binHz));
    const int highBin = std::min(m_size / 2 - 1, static_cast<int>(highHz / m_binHz));
    m_bins = std::max(8, highBin - m_lowBin + 1);
    m_floorStep = m_hop / bandRate / kFloorTau;
    m_fft = new Fft{kiss_fftr_alloc(m_size, 0, nullptr, nullptr),
                    std::vector<kiss_fft_cpx>(static_cast<std::size_t>(m_size / 2 + 1))};
    m_window = UnitEnergyHann(m_size);
    m_in.resize(static_cast<std::size_t>(m_size));
    m_frame.power.resize(static_cast<std::size_t>(m_bins));
    m_frame.level.resize(static_cast<std::size_t>(m_bins));
    m_frame.floor.resize(static_cast<std::size_t>(m_bins));
}

BandSpectrum::~BandSpectrum() {
    kiss_fftr_free(m_fft->config);
    delete m_fft;
}

double BandSpectrum::SnrDbOfLevel(double level) const {
    // A tone of power S gives S * size / 3 in its bin (unit-energy Hann);
    // noise of variance s gives s, and s is 2500 / (rate / 2) of it in 2500 Hz.
    const double bandRate = m_binHz * m_size;
    const double snr = 3.0 * std::max(level - 1, 1e-3) / m_size * (bandRate / 2) / 2500;
    return 10 * std::log10(snr);
}

const SpectrumFrame& BandSpectrum::Analyse(std::int64_t index, const float* samples) {
    // Element by element, in vector lanes.
#pragma omp simd
    for (std::size_t i = 0; i < m_in.size(); ++i) {
        m_in[i] = samples[i] * m_window[i];
    }
    kiss_fftr(m_fft->config, m_in.data(), m_fft->out.data());
#pragma omp simd
    for (int k = 0; k < m_bins; ++k) {
        const kiss_fft_cpx c = m_fft->out[static_cast<std::size_t>(m_lowBin + k)];
        m_frame.power[static_cast<std::size_t>(k)] = c.r * c.r + c.i * c.i;
    }
    UpdateFloor(m_frame.power);
    m_frame.index = index;
    m_frame.centre = static_cast<double>(index) * m_hop + m_size / 2.0;
    // In a clean recording the floor is only leakage: no bin is taken as
    // more than kDynamicRange under the strongest.
    const float loudest = *std::max_element(m_frame.power.begin(), m_frame.power.end());
    const float lowest = loudest * kDynamicRange;
#pragma omp simd
    for (std::size_t k = 0; k < m_frame.power.size(); ++k) {
        m_frame.level[k] =
            std::min(m_frame.power[k] / std::max(m_frame.floor[k], lowest), kLargestLevel);
    }
    m_frame.bandFloor = NthSmallest(m_frame.floor, m_frame.floor.size() / 2);
    return m_frame;
}

void BandSpectrum::UpdateFloor(std::span<const float> power) {
    auto& floor = m_frame.floor;
    if (!m_started) {
        m_started = true;
        m_scratch.assign(power.begin(), power.end());
        const auto middle = m_scratch.begin() + static_cast<std::ptrdiff_t>(m_scratch.size() / 2);
        std::nth_element(m_scratch.begin(), middle, m_scratch.end());
        // The median of exponentially distributed power is ln 2 of its mean.
        const float start = std::max(*middle / std::log(2.0f), 1e-20f);
        std::fill(floor.begin(), floor.end(), start);
    }
    const auto step = static_cast<float>(m_floorStep);
    const auto creep = static_cast<float>(1 + m_floorStep * kCreepShare);
    UpdateReference(power);
    for (std::size_t k = 0; k < power.size(); ++k) {
        float& f = floor[k];
        if (power[k] < kSignalShare * f) {
            f += step * (power[k] / kTruncatedMean - f);
        } else {
            f *= creep;
        }
        // A weak signal's edges fall under the signal share and would lift
        // its own bins' floor until it vanished: no bin's floor stands far
        // over the noise of the bins around it. Digital silence: keep the
        // floor above nothing.
        const float reference = m_reference[k / kReferenceBins];
        f = std::clamp(f, std::max(1e-20f, kUnderReference * reference),
                       std::max(1e-20f, kOverReference * reference));
    }
}

void BandSpectrum::UpdateReference(std::span<const float> power) {
    const std::size_t blocks = (power.size() + kReferenceBins - 1) / kReferenceBins;
    m_reference.resize(blocks);
    // The mean of all frames so far until the floor's own time constant
    // takes over: the first frames may be a codec's silence.
    ++m_references;
    const auto step =
        static_cast<float>(std::max(m_floorStep, 1.0 / static_cast<double>(m_references)));
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t from = std::min(b * kReferenceBins, power.size() - kReferenceBins);
        const float middle = NthSmallest(power.subspan(from, kReferenceBins), kReferenceBins / 2);
        const float median = std::max(middle / std::log(2.0f), 1e-20f);
        m_reference[b] += step * (median - m_reference[b]);
    }
}

}  // namespace vantrel::cw
