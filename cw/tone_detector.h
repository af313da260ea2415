// The detector: mixes the tracked tone down to 0 Hz once per sample, sums
// each hop, and weighs eight hop sums with a Hann window: a 32 ms window
// every 4 ms for the price of one complex product per sample. Its output is
// the power in that window over the noise power in it.
#pragma once

#include <array>
#include <complex>
#include <cstddef>
#include <deque>
#include <optional>

namespace vantrel::cw {

class ToneDetector {
public:
    // sampleRate: of the samples pushed, in Hz.
    explicit ToneDetector(double sampleRate);

    int hop() const { return m_hop; }              // samples from one frame to the next
    int frameSize() const { return m_frameSize; }  // samples a frame spans
    double frameRate() const { return m_frameRate; }

    // Hops pushed towards the next frame: the next hop to push begins this
    // many hops after that frame's first sample.
    std::size_t pending() const { return m_blocks.size(); }

    // Mixes the next hop, x[0, hop()), down from freq Hz; noise: the noise
    // power there, as the spectrum measures it in one bin. Returns the next
    // frame's output once all its hops are in.
    std::optional<float> Push(const float* x, double freq, double noise);

    // Drops the hops of the frame under way: the next hop pushed begins a
    // frame.
    void Reset() { m_blocks.clear(); }

private:
    static constexpr std::size_t kBlocks = 8;  // hops a frame spans

    struct Block {
        std::complex<float> sum;
        float noise;
    };

    double m_sampleRate;
    int m_hop;
    int m_frameSize;
    double m_frameRate;
    std::array<float, kBlocks> m_weights{};
    std::deque<Block> m_blocks;
    double m_phase = 0;  // of the mixer, at the next hop's first sample
};

}  // namespace vantrel::cw
