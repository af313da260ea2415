#include "signal_channel.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <random>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;
// The narrow rate: a few hundred Hz holds a CW signal and the tracker's error.
constexpr double kNarrowRate = 500;
// The channel passes the signal +-kPassHz around its tone and stops from
// kStopHz: a CW signal's keying needs about +-30 Hz, and the tracker's
// error stays inside; a neighbour 150 Hz off is well outside.
constexpr double kPassHz = 50;
constexpr double kStopHz = 120;
// Length of the fill noise: a power of two for the FFT, seconds long.
constexpr int kFillLength = 1 << 15;
// The fill's notch is computed on this grid of Hz and interpolated.
constexpr double kResponseStep = 2;
// Band samples mixed with one tone value: the tone moves little in 4 ms.
constexpr std::size_t kToneBlock = 32;
// The decoder is fed in blocks of this many samples.
constexpr std::size_t kFeedBlock = 4096;
// The channel's record of its tone, one entry per this many band samples,
// reaching back further than the longest line.
constexpr double kToneRecordSeconds = 0.25;
constexpr double kToneRecordSpan = 200;
// The decoder's tone sits at a sixth of its rate: one period in six samples.
constexpr int kTonePeriod = 6;
// A line's tone is the median over this much of its start.
constexpr double kLineToneSeconds = 2;
// The envelope's blocks: fine enough to resolve a dot at 40 WPM; kept longer
// than the longest line.
constexpr double kEnvelopeBlockSeconds = 0.01;
constexpr double kEnvelopeSeconds = 90;

std::vector<float> LowPass(double rate, double pass, double stop, int multiple, double gain) {
    const double cutoff = (pass + stop) / 2 / rate;
    int taps = static_cast<int>(std::ceil(3.3 * rate / (stop - pass)));
    taps = (taps + multiple - 1) / multiple * multiple;
    std::vector<float> h(static_cast<std::size_t>(taps));
    const double middle = (taps - 1) / 2.0;
    double sum = 0;
    std::vector<double> values(h.size());
    for (int i = 0; i < taps; ++i) {
        const double k = i - middle;
        const double sinc = k == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * k) / (kPi * k);
        const double window = 0.54 - 0.46 * std::cos(2 * kPi * i / (taps - 1));
        values[static_cast<std::size_t>(i)] = sinc * window;
        sum += sinc * window;
    }
    for (std::size_t i = 0; i < h.size(); ++i) {
        h[i] = static_cast<float>(values[i] / sum * gain);
    }
    return h;
}

// |H(hz)| of taps at rate, over their DC gain.
double Response(const std::vector<float>& taps, double rate, double hz) {
    double re = 0;
    double im = 0;
    double dc = 0;
    for (std::size_t i = 0; i < taps.size(); ++i) {
        re += taps[i] * std::cos(2 * kPi * hz * static_cast<double>(i) / rate);
        im -= taps[i] * std::sin(2 * kPi * hz * static_cast<double>(i) / rate);
        dc += taps[i];
    }
    return std::hypot(re, im) / dc;
}

std::vector<float> FillNoise(const ChannelDesign& d) {
    // The channel's power response around its tone, on a grid.
    const auto steps = static_cast<int>(std::ceil(2 * kStopHz / kResponseStep));
    std::vector<double> passed(static_cast<std::size_t>(steps + 2));
    for (int i = 0; i < static_cast<int>(passed.size()); ++i) {
        const double hz = i * kResponseStep;
        const double h =
            Response(d.narrowTaps, d.bandRate, hz) * Response(d.wideTaps, d.decoderRate, hz);
        passed[static_cast<std::size_t>(i)] = h * h;
    }
    std::mt19937_64 random(0x5eed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    std::vector<kiss_fft_cpx> spectrum(kFillLength / 2 + 1, kiss_fft_cpx{0, 0});
    double meanShare = 0;
    for (int k = 1; k < kFillLength / 2; ++k) {
        const double at = std::abs(k * d.decoderRate / kFillLength - d.decoderTone) / kResponseStep;
        double share = 1;
        if (at < static_cast<double>(passed.size() - 1)) {
            const auto i = static_cast<std::size_t>(at);
            const double w = at - static_cast<double>(i);
            share = std::max(0.0, 1 - (passed[i] + w * (passed[i + 1] - passed[i])));
        }
        const auto gain = static_cast<float>(std::sqrt(share));
        spectrum[static_cast<std::size_t>(k)] = {gain * normal(random), gain * normal(random)};
        meanShare += share;
    }
    meanShare /= kFillLength / 2 - 1;
    std::vector<float> fill(kFillLength);
    kiss_fftr_cfg inverse = kiss_fftr_alloc(kFillLength, 1, nullptr, nullptr);
    kiss_fftri(inverse, spectrum.data(), fill.data());
    kiss_fftr_free(inverse);
    double power = 0;
    for (const float x : fill) {
        power += static_cast<double>(x) * x;
    }
    // Unit density where the notch leaves it whole.
    const auto scale = static_cast<float>(std::sqrt(meanShare / (power / kFillLength)));
    for (float& x : fill) {
        x *= scale;
    }
    return fill;
}

// The narrow filter's taps are summed in four lanes, tap i into lane i % 4,
// those past the last four into the first lane, then the lanes in order
// from zero: the order of a reduction in vector lanes, written out so that
// every output is summed alike however it is reached.
constexpr std::size_t kLanes = 4;

std::complex<float> SumLanes(const float (&re)[kLanes], const float (&im)[kLanes],
                             const std::complex<float>* x, const float* h, std::size_t from,
                             std::size_t taps) {
    float firstRe = re[0];
    float firstIm = im[0];
    for (std::size_t i = from; i < taps; ++i) {
        firstRe += h[i] * x[i].real();
        firstIm += h[i] * x[i].imag();
    }
    float sumRe = 0;
    float sumIm = 0;
    sumRe += firstRe;
    sumIm += firstIm;
    for (std::size_t l = 1; l < kLanes; ++l) {
        sumRe += re[l];
        sumIm += im[l];
    }
    return {sumRe, sumIm};
}

// The narrow filter's output at x.
std::complex<float> NarrowFiltered(const std::complex<float>* x, const float* h, std::size_t taps) {
    const std::size_t whole = taps / kLanes * kLanes;
    float re[kLanes] = {};
    float im[kLanes] = {};
    for (std::size_t i = 0; i < whole; i += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) {
            re[l] += h[i + l] * x[i + l].real();
            im[l] += h[i + l] * x[i + l].imag();
        }
    }
    return SumLanes(re, im, x, h, whole, taps);
}

// Outputs filtered at once.
constexpr std::size_t kAtOnce = 2;

#if defined(__SSE2__)

// Four taps' products with the real and the imaginary parts of x.
inline void MultiplyAdd(const std::complex<float>* x, __m128 tap, __m128& re, __m128& im) {
    const __m128 low = _mm_loadu_ps(reinterpret_cast<const float*>(x));
    const __m128 high = _mm_loadu_ps(reinterpret_cast<const float*>(x + 2));
    re = _mm_add_ps(re, _mm_mul_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)), tap));
    im = _mm_add_ps(im, _mm_mul_ps(_mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1)), tap));
}

// kAtOnce outputs, step samples apart, each summed as NarrowFiltered sums
// one: their chains of additions overlap, where one output's wait on its own.
void NarrowFilteredAtOnce(const std::complex<float>* x, std::size_t step, const float* h,
                          std::size_t taps, std::complex<float>* out) {
    const std::size_t whole = taps / kLanes * kLanes;
    // Named, not arrays, so that they stay in registers.
    __m128 re0 = _mm_setzero_ps();
    __m128 im0 = _mm_setzero_ps();
    __m128 re1 = _mm_setzero_ps();
    __m128 im1 = _mm_setzero_ps();
    for (std::size_t i = 0; i < whole; i += kLanes) {
        const __m128 tap = _mm_loadu_ps(h + i);
        MultiplyAdd(x + i, tap, re0, im0);
        MultiplyAdd(x + step + i, tap, re1, im1);
    }
    const __m128 sums[kAtOnce][2] = {{re0, im0}, {re1, im1}};
    for (std::size_t o = 0; o < kAtOnce; ++o) {
        alignas(16) float re[kLanes];
        alignas(16) float im[kLanes];
        _mm_store_ps(re, sums[o][0]);
        _mm_store_ps(im, sums[o][1]);
        out[o] = SumLanes(re, im, x + o * step, h, whole, taps);
    }
}
#endif

}  // namespace

ChannelDesign DesignChannel(double bandRate) {
    ChannelDesign d;
    d.bandRate = bandRate;
    d.decimation = std::max(1, static_cast<int>(std::lround(bandRate / kNarrowRate)));
    const double narrowRate = bandRate / d.decimation;
    d.interpolation = static_cast<int>(std::ceil(kMinSampleRate / narrowRate));
    d.decoderRate = narrowRate * d.interpolation;
    d.decoderTone = d.decoderRate / kTonePeriod;
    d.narrowTaps = LowPass(bandRate, kPassHz, kStopHz, 1, 1.0);
    d.wideTaps =
        LowPass(d.decoderRate, kPassHz, narrowRate - kStopHz, d.interpolation, d.interpolation);
    d.delayBandSamples =
        (static_cast<double>(d.narrowTaps.size()) - 1) / 2 +
        (static_cast<double>(d.wideTaps.size()) - 1) / 2 * bandRate / d.decoderRate;
    d.fill = FillNoise(d);
    return d;
}

SignalChannel::SignalChannel(std::shared_ptr<const ChannelDesign> design, std::int64_t firstSample,
                             std::function<void(DecodedLine, double)> onLine)
    : m_design(std::move(design)),
      m_first(firstSample),
      m_next(firstSample),
      m_clock(m_design->bandRate / m_design->decimation) {
    const ChannelDesign& d = *m_design;
    m_envelope.blockSamples =
        std::max<std::int64_t>(1, std::llround(kEnvelopeBlockSeconds * d.bandRate));
    const double ratio = d.bandRate / d.decoderRate;
    m_decoder = std::make_unique<Decoder>(
        d.decoderRate, [this, ratio, onLine = std::move(onLine)](const DecodedLine& line) {
            m_wpm = line.wpm > 0 ? line.wpm : m_wpm;
            const double start = static_cast<double>(m_first) +
                                 line.startSeconds * m_design->decoderRate * ratio -
                                 m_design->delayBandSamples;
            onLine(line, start);
        });
}

void SignalChannel::Process(const float* samples, std::size_t count,
                            const std::function<double(double)>& toneAt, double noise) {
    Narrow(samples, count, toneAt);
    const std::size_t from = m_out.size();
    Widen(noise);
    for (std::size_t i = from; i < m_out.size(); ++i) {
        m_outEnergy += static_cast<double>(m_out[i]) * m_out[i];
    }
    m_outCount += m_out.size() - from;
    if (m_out.size() >= kFeedBlock) {
        m_decoder->Feed(m_out);
        m_out.clear();
    }
}

double SignalChannel::OpenFrom() const {
    const double seconds = m_decoder->OpenFrom();
    if (!std::isfinite(seconds)) {
        return HUGE_VAL;
    }
    const ChannelDesign& d = *m_design;
    return static_cast<double>(m_first) + seconds * d.bandRate - d.delayBandSamples;
}

void SignalChannel::Unheard(double from, double to) {
    const ChannelDesign& d = *m_design;
    const double ratio = d.bandRate / d.decoderRate;
    auto decoderSample = [&](double band) {
        return (band - static_cast<double>(m_first) + d.delayBandSamples) / ratio;
    };
    m_decoder->Unheard(decoderSample(from), decoderSample(to));
}

void SignalChannel::Finish() {
    m_decoder->Feed(m_out);
    m_out.clear();
    m_decoder->Finish();
}

void SignalChannel::Narrow(const float* samples, std::size_t count,
                           const std::function<double(double)>& toneAt) {
    const ChannelDesign& d = *m_design;
    const auto recordEvery = static_cast<std::int64_t>(kToneRecordSeconds * d.bandRate);
    for (std::size_t at = 0; at < count; at += kToneBlock) {
        const std::size_t n = std::min(kToneBlock, count - at);
        const double hz = toneAt(static_cast<double>(m_next) + static_cast<double>(n) / 2);
        if (m_tones.empty() ||
            m_next - static_cast<std::int64_t>(m_tones.back().first) >= recordEvery) {
            m_tones.emplace_back(static_cast<double>(m_next), static_cast<float>(hz));
            if (static_cast<double>(m_tones.size()) * kToneRecordSeconds > kToneRecordSpan) {
                m_tones.pop_front();
            }
        }
        const double turn = 2 * kPi * hz / d.bandRate;
        std::complex<float> rotor = std::polar(1.0f, static_cast<float>(-m_phase));
        const std::complex<float> step = std::polar(1.0f, static_cast<float>(-turn));
        // The rotor turned by hand: std::complex's product also tests every
        // result for NaN, which a unit rotor of a finite tone never is.
        const std::size_t held = m_mixed.size();
        m_mixed.resize(held + n);
        std::complex<float>* const mixed = m_mixed.data() + held;
        float re = rotor.real();
        float im = rotor.imag();
        for (std::size_t i = 0; i < n; ++i) {
            mixed[i] = {samples[at + i] * re, samples[at + i] * im};
            const float turned = re * step.real() - im * step.imag();
            im = re * step.imag() + im * step.real();
            re = turned;
        }
        m_phase = std::fmod(m_phase + turn * static_cast<double>(n), 2 * kPi);
        m_next += static_cast<std::int64_t>(n);
    }
    FilterMixed();
    if (m_mixedUsed >= kFeedBlock) {
        m_mixed.erase(m_mixed.begin(), m_mixed.begin() + static_cast<std::ptrdiff_t>(m_mixedUsed));
        m_mixedUsed = 0;
    }
}

// The narrow filter's outputs over the mixed samples held, a few at once
// where enough are held.
void SignalChannel::FilterMixed() {
    const ChannelDesign& d = *m_design;
    const std::size_t taps = d.narrowTaps.size();
    const float* h = d.narrowTaps.data();
    const auto step = static_cast<std::size_t>(d.decimation);
    for (;;) {
        std::complex<float> filtered[kAtOnce];
        std::size_t count = 0;
#if defined(__SSE2__)
        if (m_mixedUsed + (kAtOnce - 1) * step + taps <= m_mixed.size()) {
            NarrowFilteredAtOnce(m_mixed.data() + m_mixedUsed, step, h, taps, filtered);
            count = kAtOnce;
        }
#endif
        if (count == 0 && m_mixedUsed + taps <= m_mixed.size()) {
            filtered[0] = NarrowFiltered(m_mixed.data() + m_mixedUsed, h, taps);
            count = 1;
        }
        if (count == 0) {
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const float re = filtered[i].real();
            const float im = filtered[i].imag();
            m_narrow.emplace_back(re, im);
            m_clock.Push(re * re + im * im);
            Record(re * re + im * im);
            m_mixedUsed += step;
        }
    }
}

void SignalChannel::Record(float power) {
    // The band sample at the middle of the narrow filter's window.
    const ChannelDesign& d = *m_design;
    const auto at =
        m_first + m_narrowCount * d.decimation + static_cast<std::int64_t>(d.narrowTaps.size() / 2);
    ++m_narrowCount;
    const std::int64_t block = at / m_envelope.blockSamples;
    if (m_envelope.power.empty() && m_blockCount == 0) {
        m_envelope.firstBlock = block;
    }
    if (block > m_envelope.EndBlock() && m_blockCount > 0) {
        m_envelope.power.push_back(static_cast<float>(m_blockEnergy / m_blockCount));
        m_blockEnergy = 0;
        m_blockCount = 0;
        const auto most = static_cast<std::size_t>(kEnvelopeSeconds * d.bandRate /
                                                   static_cast<double>(m_envelope.blockSamples));
        if (m_envelope.power.size() > most) {
            m_envelope.power.pop_front();
            ++m_envelope.firstBlock;
        }
    }
    m_blockEnergy += power;
    ++m_blockCount;
}

void SignalChannel::Widen(double noise) {
    const ChannelDesign& d = *m_design;
    const auto phases = static_cast<std::size_t>(d.interpolation);
    const std::size_t span = d.wideTaps.size() / phases;
    const auto fillScale =
        static_cast<float>(std::sqrt(std::max(noise, 0.0) * d.decoderRate / d.bandRate));
    static constexpr std::complex<float> kTurns[kTonePeriod] = {
        {1.0f, 0.0f},  {0.5f, 0.8660254f},   {-0.5f, 0.8660254f},
        {-1.0f, 0.0f}, {-0.5f, -0.8660254f}, {0.5f, -0.8660254f}};
    m_phaseReal.resize(phases);
    m_phaseImag.resize(phases);
    float* const real = m_phaseReal.data();
    float* const imag = m_phaseImag.data();
    while (m_narrowUsed + span <= m_narrow.size()) {
        const std::complex<float>* x = m_narrow.data() + m_narrowUsed;
        // The phases side by side, in vector lanes: each is summed over the
        // taps in turn, its real and imaginary parts as a complex sum would.
        std::fill_n(real, phases, 0.0f);
        std::fill_n(imag, phases, 0.0f);
        for (std::size_t j = 0; j < span; ++j) {
            const float* const taps = d.wideTaps.data() + j * phases;
            const float xr = x[span - 1 - j].real();
            const float xi = x[span - 1 - j].imag();
#pragma omp simd
            for (std::size_t p = 0; p < phases; ++p) {
                real[p] += taps[p] * xr;
                imag[p] += taps[p] * xi;
            }
        }
        for (std::size_t p = 0; p < phases; ++p) {
            const std::complex<float> turn = kTurns[m_toneAt];
            m_toneAt = m_toneAt + 1 == kTonePeriod ? 0 : m_toneAt + 1;
            m_out.push_back(2 * (real[p] * turn.real() - imag[p] * turn.imag()) +
                            fillScale * d.fill[m_fillAt]);
            m_fillAt = m_fillAt + 1 == d.fill.size() ? 0 : m_fillAt + 1;
        }
        ++m_narrowUsed;
    }
    if (m_narrowUsed >= kFeedBlock / 8) {
        m_narrow.erase(m_narrow.begin(),
                       m_narrow.begin() + static_cast<std::ptrdiff_t>(m_narrowUsed));
        m_narrowUsed = 0;
    }
}

double SignalChannel::OutputPower() const {
    return m_outCount > 0 ? m_outEnergy / static_cast<double>(m_outCount) : 0.0;
}

double SignalChannel::ToneOfSample(double sample) const {
    if (m_tones.empty()) {
        return 0;
    }
    // The median over the first seconds from there: a line's start may come
    // a moment before the tracker found its tone.
    const double until = sample + kLineToneSeconds * m_design->bandRate;
    std::vector<float> tones;
    for (const auto& [at, hz] : m_tones) {
        if (at >= sample && at <= until) {
            tones.push_back(hz);
        }
    }
    if (tones.empty()) {
        const auto it =
            std::lower_bound(m_tones.begin(), m_tones.end(), sample,
                             [](const auto& entry, double s) { return entry.first < s; });
        return it == m_tones.end() ? m_tones.back().second : it->second;
    }
    const auto middle = tones.begin() + static_cast<std::ptrdiff_t>(tones.size() / 2);
    std::nth_element(tones.begin(), middle, tones.end());
    return *middle;
}

}  // namespace vantrel::cw
