#include "tone_lock.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "hann_window.h"
#include "nth_smallest.h"

namespace vantrel::cw {
namespace {

constexpr double kLowTone = 200;
constexpr double kHighTone = 3000;
constexpr double kKeyedTau = 1.2;    // seconds over which keying is judged
constexpr double kTrackTau = 0.15;   // smoothing of the tracked spectrum
constexpr double kArmSeconds = 1.0;  // from a first sign of keying to lock
constexpr double kLookahead = 0.25;  // tracking ahead of the detector
// 64 ms spectra (bins of about 16 Hz) every 32 ms, about a dot at 40 WPM.
constexpr double kSpectrumSeconds = 0.064;
// A lock waits until the averages have seen most of their time constant...
constexpr double kWarmShare = 0.8;
// ...and takes a bin whose mean power stands over the noise, whose power
// varies as on-off keying makes it vary (its variance beyond the noise's a
// fifth of its squared mean or more: keyed down up to 5/6 of the time), and
// whose keying, with its neighbours', stands clear of noise's chance swings.
constexpr double kLeastMean = 1.3;
constexpr double kLeastKeyedShare = 0.2;
constexpr double kLeastKeyed = 4.5;
// The tracker follows a peak at least this far over the noise and this
// share of the tone's recent level (which decays over this many seconds),
// not keying sidebands or a gap's noise.
constexpr float kLeastPeak = 2.0f;
constexpr float kLeastPeakShare = 0.15f;
constexpr double kLevelSeconds = 1.0;
// It moves this share of the way to the measured frequency each spectrum,
// and its drift rate this much per Hz per second of error, up to a bound;
// coasting, its drift rate fades.
constexpr double kFrequencyGain = 0.25;
constexpr double kRateGain = 0.01;
constexpr double kMaxRate = 30.0;  // Hz per second
constexpr double kCoastRateDecay = 0.98;
// The noise around the tone: the median of the bins within this reach, but
// for the tone's own and its keying sidebands, from this many of them.
constexpr int kNoiseReach = 25;
constexpr int kToneReach = 3;
constexpr std::size_t kLeastNoiseBins = 8;

}  // namespace

struct ToneLock::Fft {
    explicit Fft(int size)
        : config(kiss_fftr_alloc(size, 0, nullptr, nullptr)),
          spectrum(static_cast<std::size_t>(size / 2 + 1)),
          in(static_cast<std::size_t>(size)) {}
    ~Fft() { kiss_fftr_free(config); }
    Fft(const Fft&) = delete;
    Fft& operator=(const Fft&) = delete;

    kiss_fftr_cfg config;
    std::vector<kiss_fft_cpx> spectrum;
    std::vector<float> in;
};

ToneLock::ToneLock(double sampleRate) : m_rate(sampleRate) {
    m_size = 1 << static_cast<int>(std::lround(std::log2(kSpectrumSeconds * m_rate)));
    m_hop = m_size / 2;
    m_binHz = m_rate / m_size;
    m_lowBin = static_cast<int>(std::ceil(kLowTone / m_binHz));
    const int highBin = std::min(m_size / 2 - 1, static_cast<int>(kHighTone / m_binHz));
    m_bins = std::max(8, highBin - m_lowBin + 1);
    m_fft = std::make_unique<Fft>(m_size);
    m_window = UnitEnergyHann(m_size);
    m_maxFrames = static_cast<std::size_t>(std::ceil((kRetroSeconds + 2) * m_rate / m_hop));
    m_keyedMean.assign(static_cast<std::size_t>(m_bins), 1.0);
    m_keyedSquare.assign(static_cast<std::size_t>(m_bins), 2.0);
}

ToneLock::~ToneLock() = default;

void ToneLock::Release() {
    m_locked = false;
    m_warm = 0;
    std::fill(m_keyedMean.begin(), m_keyedMean.end(), 1.0);
    std::fill(m_keyedSquare.begin(), m_keyedSquare.end(), 2.0);
}

std::optional<LockEvent> ToneLock::Analyse(const float* x) {
    // Element by element, in vector lanes.
#pragma omp simd
    for (int i = 0; i < m_size; ++i) {
        m_fft->in[static_cast<std::size_t>(i)] = x[i] * m_window[static_cast<std::size_t>(i)];
    }
    kiss_fftr(m_fft->config, m_fft->in.data(), m_fft->spectrum.data());
    CoarseFrame frame;
    if (m_frames.size() >= m_maxFrames) {
        frame = std::move(m_frames.front());
        m_frames.pop_front();
    }
    frame.index = m_next++;
    frame.freq = std::numeric_limits<double>::quiet_NaN();
    frame.power.resize(static_cast<std::size_t>(m_bins));
#pragma omp simd
    for (int k = 0; k < m_bins; ++k) {
        const kiss_fft_cpx c = m_fft->spectrum[static_cast<std::size_t>(m_lowBin + k)];
        frame.power[static_cast<std::size_t>(k)] = c.r * c.r + c.i * c.i;
    }
    const float middle = NthSmallest(frame.power, frame.power.size() / 2);
    float peak = 0;
    for (const float p : frame.power) {
        peak = std::max(peak, p);
    }
    // At most 40 dB over the noise: in a clean recording the noise is only leakage.
    frame.noise = std::max({static_cast<float>(middle / std::log(2.0)), 1e-4f * peak, 1e-30f});
    float* const power = frame.power.data();
#pragma omp simd
    for (std::size_t k = 0; k < frame.power.size(); ++k) {
        power[k] = std::min(power[k] / frame.noise, 1e6f);
    }
    m_frames.push_back(std::move(frame));
    if (m_locked) {
        Step(m_tracker, m_frames.back());
        return std::nullopt;
    }
    UpdateKeyed(m_frames.back());
    return TryLock();
}

void ToneLock::UpdateKeyed(const CoarseFrame& frame) {
    const double alpha = m_hop / m_rate / kKeyedTau;
    for (int k = 0; k < m_bins; ++k) {
        const double s = frame.power[static_cast<std::size_t>(k)];
        double& m = m_keyedMean[static_cast<std::size_t>(k)];
        double& q = m_keyedSquare[static_cast<std::size_t>(k)];
        m += alpha * (s - m);
        q += alpha * (s * s - q);
    }
    m_warm = std::min(m_warm, std::numeric_limits<int>::max() - 1) + 1;
}

double ToneLock::Keyed(int k) const {
    const double m = m_keyedMean[static_cast<std::size_t>(k)];
    const double q = m_keyedSquare[static_cast<std::size_t>(k)];
    return q - m * m - (2 * m - 1);
}

std::optional<LockEvent> ToneLock::TryLock() {
    if (m_warm < kWarmShare * kKeyedTau * m_rate / m_hop) {
        return std::nullopt;
    }
    double best = 0;
    int bestBin = -1;
    for (int k = 1; k + 1 < m_bins; ++k) {
        const double m = m_keyedMean[static_cast<std::size_t>(k)];
        const double e = Keyed(k);
        if (m < kLeastMean || e < kLeastKeyedShare * m * m) {
            continue;
        }
        const double e3 = Keyed(k - 1) + e + Keyed(k + 1);
        if (e3 > best) {
            best = e3;
            bestBin = k;
        }
    }
    if (bestBin < 0 || best < kLeastKeyed) {
        return std::nullopt;
    }
    // Wait a little, so that a stronger signal that began later wins.
    if (m_armedAt < 0) {
        m_armedAt = m_next;
    }
    if (static_cast<double>(m_next - m_armedAt) < kArmSeconds * m_rate / m_hop) {
        return std::nullopt;
    }
    return Lock(bestBin);
}

double ToneLock::Interpolated(const std::vector<float>& values, int k) const {
    if (k <= 0 || k + 1 >= m_bins) {
        return (m_lowBin + k) * m_binHz;
    }
    const double a = values[static_cast<std::size_t>(k - 1)];
    const double b = values[static_cast<std::size_t>(k)];
    const double c = values[static_cast<std::size_t>(k + 1)];
    const double denominator = a - 2 * b + c;
    double delta = denominator < 0 ? 0.5 * (a - c) / denominator : 0;
    delta = std::clamp(delta, -0.5, 0.5);
    return (m_lowBin + k + delta) * m_binHz;
}

LockEvent ToneLock::Lock(int bin) {
    m_locked = true;
    m_armedAt = -1;
    std::vector<float> mean(m_keyedMean.begin(), m_keyedMean.end());
    Tracker backward;
    backward.smooth = mean;
    backward.freq = Interpolated(mean, bin);
    m_tracker = backward;
    // Back over the kept spectra, then forward from here on.
    for (auto it = m_frames.rbegin(); it != m_frames.rend(); ++it) {
        Step(backward, *it);
    }
    m_tracker.freq = m_frames.back().freq;
    return LockEvent{m_frames.front().index * m_hop + m_size / 2};
}

void ToneLock::Step(Tracker& t, CoarseFrame& frame) {
    const double dt = m_hop / m_rate;
    const float alpha = static_cast<float>(std::min(1.0, dt / kTrackTau));
    for (int k = 0; k < m_bins; ++k) {
        float& s = t.smooth[static_cast<std::size_t>(k)];
        s += alpha * (frame.power[static_cast<std::size_t>(k)] - s);
    }
    const double predicted = t.freq + t.rate * dt;
    const int centre = static_cast<int>(std::lround(predicted / m_binHz)) - m_lowBin;
    int best = -1;
    float bestValue = 0;
    for (int k = std::max(0, centre - 2); k <= std::min(m_bins - 1, centre + 2); ++k) {
        if (t.smooth[static_cast<std::size_t>(k)] > bestValue) {
            bestValue = t.smooth[static_cast<std::size_t>(k)];
            best = k;
        }
    }
    // Follow only a peak that stands out from the noise and is near the
    // tone's recent strength, not keying sidebands or a gap's noise.
    t.level = std::max(t.level * static_cast<float>(std::exp(-dt / kLevelSeconds)), bestValue);
    if (bestValue < kLeastPeak || bestValue < kLeastPeakShare * t.level) {
        best = -1;
    }
    if (best >= 0) {
        const double residual = Interpolated(t.smooth, best) - predicted;
        t.freq = predicted + kFrequencyGain * residual;
        t.rate = std::clamp(t.rate + kRateGain * residual / dt, -kMaxRate, kMaxRate);
    } else {
        // Coast, but do not run off on a guessed rate.
        t.freq = predicted;
        t.rate *= kCoastRateDecay;
    }
    t.freq = std::clamp(t.freq, m_lowBin * m_binHz, (m_lowBin + m_bins - 1) * m_binHz);
    frame.freq = t.freq;
    // The noise around the tone, away from it.
    const int k0 = static_cast<int>(std::lround(t.freq / m_binHz)) - m_lowBin;
    m_scratch.clear();
    for (int k = std::max(0, k0 - kNoiseReach); k <= std::min(m_bins - 1, k0 + kNoiseReach); ++k) {
        if (std::abs(k - k0) > kToneReach) {
            m_scratch.push_back(frame.power[static_cast<std::size_t>(k)]);
        }
    }
    float local = 1;
    if (m_scratch.size() >= kLeastNoiseBins) {
        const float middle = NthSmallest(m_scratch, m_scratch.size() / 2);
        local = static_cast<float>(std::max(middle / std::log(2.0), 1e-6));
    }
    frame.localNoise = local * frame.noise;
    frame.tonePower =
        frame.power[static_cast<std::size_t>(std::clamp(k0, 0, m_bins - 1))] * frame.noise;
}

// The tracked frequency and the noise at a point in decimated samples,
// or false when the spectra do not reach that far.
bool ToneLock::ToneAt(double position, bool ending, double& freq, double& noise) const {
    if (m_frames.empty()) {
        return false;
    }
    const std::int64_t front = m_frames.front().index;
    const std::int64_t back = m_frames.back().index;
    const double centre = (position - m_size / 2.0) / m_hop;
    const double ahead = kLookahead * m_rate / m_hop;
    if (!ending && centre + ahead > static_cast<double>(back)) {
        return false;
    }
    const double clamped =
        std::clamp(centre, static_cast<double>(front), static_cast<double>(back));
    const auto i0 = static_cast<std::int64_t>(std::floor(clamped));
    const std::int64_t i1 = std::min(back, i0 + 1);
    const CoarseFrame& a = m_frames[static_cast<std::size_t>(i0 - front)];
    const CoarseFrame& b = m_frames[static_cast<std::size_t>(i1 - front)];
    if (std::isnan(a.freq) || std::isnan(b.freq)) {
        return false;
    }
    const double w = clamped - static_cast<double>(i0);
    freq = a.freq + w * (b.freq - a.freq);
    const auto reach = static_cast<std::int64_t>(ahead);
    double sum = 0;
    double peak = 0;
    int count = 0;
    for (std::int64_t i = std::max(front, i0 - reach); i <= std::min(back, i0 + reach); ++i) {
        const CoarseFrame& f = m_frames[static_cast<std::size_t>(i - front)];
        if (!std::isnan(f.freq)) {
            sum += f.localNoise;
            peak = std::max<double>(peak, f.tonePower);
            ++count;
        }
    }
    // No more than 40 dB of signal over noise: a clean recording's noise
    // floor is no noise at all, only leakage.
    noise = std::max({sum / std::max(count, 1), 1e-4 * peak, 1e-30});
    return true;
}

}  // namespace vantrel::cw
