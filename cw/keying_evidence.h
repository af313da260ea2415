// From the detector's output to the evidence of keying in each frame: the
// strength of the signal (following a tumbling satellite's fades where it is
// strong enough to measure them) and the log-likelihood ratio of key down
// against key up that the sequence search reads.
//
// y, the detector's output, is power over the noise power in one frame: 1
// where the key is up, 1 + strength where it is down.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sequence_decoder.h"

namespace vantrel::cw {

// log I0(x), the modified Bessel function of the first kind, order 0.
double LogI0(double x);

// Sets the evidence of the unheard frames to none either way; unheard may
// be empty (all heard) or as long as llr.
void Forget(std::vector<float>& llr, std::span<const std::uint8_t> unheard);

class KeyingEvidence {
public:
    // frameRate: detector frames a second; looks: the independent looks at
    // the signal a frame holds (overlapping frames hold less than one).
    KeyingEvidence(double frameRate, double looks);

    // What both strengths are built on, per frame: the steady estimate over
    // a window of a second or so, and the envelope of the keyed peaks. A
    // reader that needs both strengths of the same frames measures these once.
    struct Basis {
        std::vector<float> steady;
        std::vector<float> peaks;
    };
    Basis MeasureBasis(std::span<const float> y) const;

    // The local strength of the signal, in noise units, for each frame.
    std::vector<float> Strength(std::span<const float> y) const;
    std::vector<float> Strength(const Basis& basis) const;

    // The strength measured inside the marks a first decoding heard, over a
    // second either side, still following fades; where there are too few
    // marks, the steady estimate. unitFrames: the sender's dot length. A
    // strong steady signal's strength follows no fade: its gaps are the
    // keying's.
    std::vector<float> MeasuredStrength(std::span<const float> y,
                                        const std::vector<HeardChar>& heard,
                                        double unitFrames) const;
    std::vector<float> MeasuredStrength(std::span<const float> y,
                                        const std::vector<HeardChar>& heard, double unitFrames,
                                        const Basis& basis) const;

    // log p(y | key down) - log p(y | key up) for each frame, at the given
    // strength or at Strength(y).
    std::vector<float> LogLikelihoods(std::span<const float> y) const;
    std::vector<float> LogLikelihoods(std::span<const float> y,
                                      std::span<const float> strength) const;

    // What LogLikelihoods(y) measured of a stretch that since only grew at
    // its end: the blocks of the steady estimate whose window lay inside
    // it, and each frame's evidence at its strength, are the same again.
    struct Kept {
        std::size_t frames = 0;
        std::vector<float> blocks;
        std::vector<float> strength;
        std::vector<float> llr;
    };
    // As LogLikelihoods(y), with kept from the last call on the same
    // stretch (or empty) and brought up to date.
    std::vector<float> LogLikelihoods(std::span<const float> y, Kept& kept) const;

private:
    std::vector<float> WindowStrength(std::span<const float> y, double blockSeconds, int reach,
                                      double topShare, Kept* kept = nullptr) const;
    std::vector<float> SteadyStrength(std::span<const float> y) const;
    float FrameEvidence(float y, float strength) const;
    std::vector<float> PeakEnvelope(std::span<const float> y) const;
    static bool Fading(std::span<const float> y, const std::vector<HeardChar>& heard,
                       std::span<const float> strength, std::size_t maxSilence);
    // The strength, lowered where the keyed peaks (quick) say the signal faded.
    std::vector<float> FollowFades(std::vector<float> strength, std::span<const float> quick) const;
    // The same, where the keyed peaks fall far below typical (the strength
    // over a wider stretch): a local strength already bent by the fade would
    // hide the fade it is to follow.
    std::vector<float> FollowFades(std::vector<float> strength, std::span<const float> typical,
                                   std::span<const float> quick) const;
    std::vector<float> StrengthFromMarks(std::span<const float> y,
                                         const std::vector<HeardChar>& chars,
                                         std::span<const float> rough, double reach) const;

    double m_frameRate;
    double m_looks;
};

}  // namespace vantrel::cw
