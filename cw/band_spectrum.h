// The band's spectrogram, shared by the signal finder and the waterfall:
// Hann-windowed FFT frames of the decimated band, each bin measured against
// its own noise floor, so that coloured noise and a steady carrier do not
// move the floor of the bins around them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vantrel::cw {

struct SpectrumFrame {
    std::int64_t index = 0;
    // The frame's centre, in samples of the band from the first one.
    double centre = 0;
    // Per bin of the band: power over that bin's noise floor.
    std::vector<float> level;
    // Per bin: the power (unit-energy window: white noise of variance s
    // gives s in every bin).
    std::vector<float> power;
    // The band's noise floor (the median bin's), in power per bin.
    float bandFloor = 0;
    // Per bin: the noise floor, in power per bin.
    std::vector<float> floor;
};

class BandSpectrum {
public:
    // bandRate: the rate of the decimated band; the band is lowHz..highHz.
    BandSpectrum(double bandRate, double lowHz = 200, double highHz = 3000);
    ~BandSpectrum();
    BandSpectrum(const BandSpectrum&) = delete;
    BandSpectrum& operator=(const BandSpectrum&) = delete;

    int size() const { return m_size; }
    int hop() const { return m_hop; }
    int bins() const { return m_bins; }
    double binHz() const { return m_binHz; }
    double firstHz() const { return m_lowBin * m_binHz; }
    double BinOf(double hz) const { return hz / m_binHz - m_lowBin; }
    double HzOf(double bin) const { return (m_lowBin + bin) * m_binHz; }
    // Signal power over noise power in 2500 Hz of a tone whose level (power
    // over the floor, noise included) is `level`.
    double SnrDbOfLevel(double level) const;

    // The frame over samples [index * hop, index * hop + size), which the
    // caller holds, starting at `samples`.
    const SpectrumFrame& Analyse(std::int64_t index, const float* samples);

private:
    void UpdateFloor(std::span<const float> power);
    void UpdateReference(std::span<const float> power);

    int m_size;
    int m_hop;
    double m_binHz;
    int m_lowBin;
    int m_bins;
    double m_floorStep;
    struct Fft;
    Fft* m_fft;
    std::vector<float> m_window;
    std::vector<float> m_in;
    std::vector<float> m_scratch;
    std::vector<float> m_reference;  // per stretch of kReferenceBins bins
    SpectrumFrame m_frame;
    bool m_started = false;
    std::int64_t m_references = 0;  // frames the reference has heard
};

}  // namespace vantrel::cw
