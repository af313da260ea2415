// One followed signal's decoder: mixes the band down at the signal's tracked
// tone, keeps a narrow channel around it, and hands that to a Decoder as a
// steady tone. The Decoder judges a tone against the noise of its whole
// band, so the rest of its band is filled with noise of the density measured
// beside the signal: it hears the signal as if alone, at its own SNR.
#pragma once

#include <complex>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "cw_decoder.h"
#include "keying_clock.h"

namespace vantrel::cw {

// The power a channel passed, in blocks of equal length on the band's sample
// grid (block k covers band samples [k * blockSamples, (k + 1) * blockSamples)),
// so that the keying of two channels can be laid side by side.
struct Envelope {
    std::int64_t blockSamples = 1;
    std::int64_t firstBlock = 0;
    std::deque<float> power;  // mean power per block from firstBlock

    std::int64_t EndBlock() const { return firstBlock + static_cast<std::int64_t>(power.size()); }
};

// The filters and the fill noise, the same for every channel of a band.
struct ChannelDesign {
    double bandRate = 0;
    int decimation = 1;     // band rate to the narrow rate
    int interpolation = 1;  // narrow rate to the decoder's rate
    double decoderRate = 0;
    double decoderTone = 0;  // where the signal sits for the decoder
    std::vector<float> narrowTaps;
    std::vector<float> wideTaps;  // interpolation, gain `interpolation`
    // Unit-density noise at the decoder's rate, with a notch that is the
    // complement of the channel's passband.
    std::vector<float> fill;
    // Band samples from a band sample to the decoder's sample that holds it.
    double delayBandSamples = 0;
};

ChannelDesign DesignChannel(double bandRate);

class SignalChannel {
public:
    // firstSample: the band sample the channel starts at. Lines go to onLine
    // with their start in band samples (not seconds) and no tone.
    SignalChannel(std::shared_ptr<const ChannelDesign> design, std::int64_t firstSample,
                  std::function<void(DecodedLine, double startSample)> onLine);

    // Band samples [next(), next() + count); toneAt gives the signal's tone
    // at a band sample; noise: the band's noise power per sample at the tone
    // (white-noise equivalent).
    void Process(const float* samples, std::size_t count,
                 const std::function<double(double)>& toneAt, double noise);
    void Finish();
    // Band samples [from, to) were followed off the signal's tone: the
    // decoder takes them as no evidence of the keying either way.
    void Unheard(double from, double to);
    std::int64_t next() const { return m_next; }
    // The earliest start, in band samples, that a line still to come from
    // the transmission its decoder is reading may have (Decoder::OpenFrom);
    // infinite when it reads none.
    double OpenFrom() const;
    // The tone the signal had at a band sample, from the channel's own record.
    double ToneOfSample(double sample) const;
    // The sender's speed: the decoder's when it tells, else the envelope's.
    double Wpm() const { return m_wpm > 0 ? m_wpm : m_clock.Wpm(); }
    // Mean power of what the decoder was handed, after the filters settled.
    double OutputPower() const;
    // The power of the signal in its channel, before the fill noise, over the
    // last minute or so.
    const Envelope& envelope() const { return m_envelope; }

private:
    void Narrow(const float* samples, std::size_t count,
                const std::function<double(double)>& toneAt);
    void Widen(double noise);
    void FilterMixed();
    void Record(float power);

    std::shared_ptr<const ChannelDesign> m_design;
    std::int64_t m_first;
    std::int64_t m_next;
    double m_phase = 0;
    std::vector<std::complex<float>> m_mixed;  // awaiting the narrow filter
    std::size_t m_mixedUsed = 0;
    std::vector<std::complex<float>> m_narrow;  // awaiting the wide filter
    std::size_t m_narrowUsed = 0;
    std::vector<float> m_out;
    std::size_t m_fillAt = 0;
    std::size_t m_toneAt = 0;
    // The wide filter's sums, one a phase: real and imaginary parts.
    std::vector<float> m_phaseReal;
    std::vector<float> m_phaseImag;
    std::deque<std::pair<double, float>> m_tones;  // band sample, Hz
    double m_wpm = 0;
    KeyingClock m_clock;
    Envelope m_envelope;
    std::int64_t m_narrowCount = 0;  // narrow samples made
    double m_blockEnergy = 0;
    int m_blockCount = 0;
    double m_outEnergy = 0;
    std::size_t m_outCount = 0;
    std::unique_ptr<Decoder> m_decoder;
};

}  // namespace vantrel::cw
