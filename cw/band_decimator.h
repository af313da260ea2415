// The first stage of the skimmer: low-pass filter and decimate any input rate
// to about 8 kHz, which holds the whole 200-3000 Hz band, so that everything
// after it works at a low rate whatever the recording's rate.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vantrel::cw {

class BandDecimator {
public:
    explicit BandDecimator(double inputRate);

    int factor() const { return m_factor; }
    double outputRate() const { return m_inputRate / m_factor; }
    // Input samples by which an output sample lags.
    double delaySamples() const;

    // Appends the decimated samples of in to out; NaN and infinities count
    // as silence, and samples beyond any real audio are clipped.
    void Push(std::span<const float> in, std::vector<float>& out);

private:
    double m_inputRate;
    int m_factor = 1;
    std::vector<float> m_taps;
    std::vector<float> m_pending;
    std::size_t m_next = 0;
};

}  // namespace vantrel::cw
