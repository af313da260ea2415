#include "keying_evidence.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vantrel::cw {
namespace {

// The signal's strength: over 1.4 s, from the top 40% of the frames (a
// sender keys down about that share of the time)...
constexpr double kSteadyBlock = 0.2;
constexpr int kSteadyReach = 3;
constexpr double kSteadyTop = 0.4;
// ...and, to follow fades, the envelope of the keyed peaks: the detector's
// output smoothed over a few frames, held from one mark to the next and let
// fall no faster than a tumbling satellite's signal falls into a null.
constexpr double kPeakSmoothSeconds = 0.04;
constexpr double kFadeDbPerSecond = 60;
// Above this strength (about -5 dB in 2500 Hz) the peaks measure well
// enough to follow a fade: where they fall this many times below the steady
// estimate, the signal is in a fade (which the long window cannot follow),
// down to this many times weaker.
constexpr float kFollowFadesAbove = 16.0f;
constexpr float kFadeEvidence = 4.0f;
constexpr float kDeepestFade = 100.0f;
// Once the sender's unit is known: a silence between marks longer than this
// many dots is no silence of the keying but a fade. A word gap is seven;
// between the marks as the search places them, inside the detector's blur
// of the edges and with the sender's unevenness, up to about eight and a half.
constexpr double kLongestSilenceUnits = 10.0;
// The characters that bound a transmission's marks where a fade may show:
// read clearly enough that they are no noise.
constexpr float kSureMarks = 7.0f;
// Between them, the marks of a character read with less margin than this
// show no fade: it is about as likely another character placed elsewhere,
// its marks partly on the keying's gaps. On a steady signal at -4 dB such
// misreadings made the strength follow the gaps of every transmission
// (doubtful channels at 15 WPM: 19% against 1% without them).
constexpr float kFadeShowingMarks = 2.0f;
// The strength inside the heard marks is their mean over kMarksReach seconds
// either side, where that holds enough of them, else over kWideMarksReach.
// A fade too slow for the envelope of the peaks to take for one (15 dB over
// 2.5 s) still bends within a second: near its trough a mean over a second
// either side stood 2 to 3 dB over the signal, so that a noise dip in a dash
// there was heard surely as a gap (a 'C' read as '6' with a margin over the
// sure level). Over 0.6 s the bias is under 1 dB. Whether the marks show a
// fade at all is still judged against the wide mean, which a fade of the
// marks themselves moves less.
constexpr double kMarksReach = 0.6;
constexpr double kWideMarksReach = 1.0;

// The mean of the top share of values, less the noise; values are reordered.
float TopMean(std::vector<float>& values, double topShare) {
    const auto top = std::max<std::size_t>(
        1, static_cast<std::size_t>(static_cast<double>(values.size()) * topShare));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(top - 1),
                     values.end(), std::greater<>());
    double sum = 0;
    for (std::size_t i = 0; i < top; ++i) {
        sum += values[i];
    }
    return static_cast<float>(std::max(0.3, sum / static_cast<double>(top) - 1));
}

// strength and typical may be one: each value is read before it is set.
void FollowFadesIn(std::span<float> strength, std::span<const float> typical,
                   std::span<const float> quick) {
    for (std::size_t i = 0; i < strength.size(); ++i) {
        const float usual = typical[i];
        if (usual >= kFollowFadesAbove && quick[i] < usual / kFadeEvidence) {
            strength[i] = std::max(quick[i], usual / kDeepestFade);
        }
    }
}

}  // namespace

// log I0(x), after Abramowitz and Stegun 9.8.1 and 9.8.2.
double LogI0(double x) {
    if (x < 3.75) {
        const double t = x / 3.75;
        const double t2 = t * t;
        return std::log(
            1 +
            t2 * (3.5156229 +
                  t2 * (3.0899424 +
                        t2 * (1.2067492 + t2 * (0.2659732 + t2 * (0.0360768 + t2 * 0.0045813))))));
    }
    const double t = 3.75 / x;
    return x - 0.5 * std::log(x) +
           std::log(
               0.39894228 +
               t * (0.01328592 +
                    t * (0.00225319 +
                         t * (-0.00157565 +
                              t * (0.00916281 +
                                   t * (-0.02057706 +
                                        t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

void Forget(std::vector<float>& llr, std::span<const std::uint8_t> unheard) {
    for (std::size_t i = 0; i < std::min(llr.size(), unheard.size()); ++i) {
        llr[i] = unheard[i] != 0 ? 0.0f : llr[i];
    }
}

KeyingEvidence::KeyingEvidence(double frameRate, double looks)
    : m_frameRate(frameRate), m_looks(looks) {}

// The strength of the signal, in noise units, for each frame: the mean
// of the top share of the frames in a window of blocks around its block,
// less the noise. Blocks whose window lay inside the kept frames are
// taken from kept.
std::vector<float> KeyingEvidence::WindowStrength(std::span<const float> y, double blockSeconds,
                                                  int reach, double topShare, Kept* kept) const {
    const auto block =
        static_cast<std::size_t>(std::max(1.0, std::round(blockSeconds * m_frameRate)));
    const auto r = static_cast<std::size_t>(reach);
    const std::size_t blocks = (y.size() + block - 1) / block;
    std::vector<float> strength(y.size());
    std::vector<float> values;
    std::vector<float> measured(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t lo = (b >= r ? b - r : 0) * block;
        const std::size_t hi = std::min(y.size(), (b + r + 1) * block);
        if (kept != nullptr && (b + r + 1) * block <= kept->frames && b < kept->blocks.size()) {
            measured[b] = kept->blocks[b];
        } else {
            values.assign(y.begin() + static_cast<std::ptrdiff_t>(lo),
                          y.begin() + static_cast<std::ptrdiff_t>(hi));
            measured[b] = TopMean(values, topShare);
        }
        for (std::size_t i = b * block; i < std::min(y.size(), (b + 1) * block); ++i) {
            strength[i] = measured[b];
        }
    }
    if (kept != nullptr) {
        kept->blocks = std::move(measured);
    }
    return strength;
}

// The strength along the keyed peaks, in noise units, for each frame.
std::vector<float> KeyingEvidence::PeakEnvelope(std::span<const float> y) const {
    const auto width =
        std::max<std::size_t>(1, static_cast<std::size_t>(kPeakSmoothSeconds * m_frameRate));
    std::vector<float> smooth(y.size());
    double sum = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        sum += y[i];
        if (i >= width) {
            sum -= y[i - width];
        }
        // Centred on the frames it averages.
        const std::size_t at = i >= width / 2 ? i - width / 2 : 0;
        smooth[at] = static_cast<float>(sum / static_cast<double>(std::min(i + 1, width)));
    }
    const auto fall = static_cast<float>(std::pow(10.0, -kFadeDbPerSecond / 10 / m_frameRate));
    std::vector<float> forward(smooth);
    for (std::size_t i = 1; i < forward.size(); ++i) {
        forward[i] = std::max(forward[i], forward[i - 1] * fall);
    }
    float held = 0;
    for (std::size_t i = smooth.size(); i-- > 0;) {
        held = std::max(smooth[i], held * fall);
        forward[i] = std::max(0.3f, std::max(forward[i], held) - 1);
    }
    return forward;
}

// Whether the strength should follow fades at all. The envelope of the
// peaks falls in every silence, the keying's own too: trusted on a strong
// steady signal, it takes its gaps for fades and hears them with a fraction
// of the strength. A fade shows in the marks heard from the first
// character heard surely to the last, far weaker than the strength around
// them (those in a fade are rarely sure, but see kFadeShowingMarks), or in
// a silence between them longer than any of the keying's (maxSilence
// frames). Characters heard in doubt in the pauses around the
// transmission may be noise: they show no fade.
bool KeyingEvidence::Fading(std::span<const float> y, const std::vector<HeardChar>& heard,
                            std::span<const float> strength, std::size_t maxSilence) {
    std::vector<std::size_t> sure;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        if (heard[i].confidence >= kSureMarks && !heard[i].marks.empty()) {
            sure.push_back(i);
        }
    }
    if (sure.empty()) {
        return false;
    }
    const auto frames = static_cast<int>(y.size());
    int lastEnd = -1;
    for (std::size_t i = sure.front(); i <= sure.back(); ++i) {
        for (const auto& [a, b] : heard[i].marks) {
            const int from = std::clamp(a, 0, frames);
            const int to = std::clamp(b, from, frames);
            if (lastEnd >= 0 &&
                static_cast<std::size_t>(std::max(0, from - lastEnd)) > maxSilence) {
                return true;
            }
            lastEnd = std::max(lastEnd, to);
            double sum = 0;
            for (int n = from; n < to; ++n) {
                sum += y[static_cast<std::size_t>(n)] - 1;
            }
            const float around = strength[static_cast<std::size_t>(std::min(to, frames - 1))];
            if (heard[i].confidence >= kFadeShowingMarks && to > from &&
                sum / (to - from) < around / kFadeEvidence) {
                return true;
            }
        }
    }
    return false;
}

// The local strength of the signal, in noise units, for each frame. A
// tumbling satellite's signal fades by 20 dB within half a second; where
// it is strong enough for a short window to measure it, the strength
// follows such fades, so that a mark in a trough is heard as a weak mark
// and not as a gap. Weaker signals keep the long window's steadier
// estimate.
std::vector<float> KeyingEvidence::Strength(std::span<const float> y) const {
    return Strength(MeasureBasis(y));
}

std::vector<float> KeyingEvidence::Strength(const Basis& basis) const {
    return FollowFades(basis.steady, basis.peaks);
}

KeyingEvidence::Basis KeyingEvidence::MeasureBasis(std::span<const float> y) const {
    return {SteadyStrength(y), PeakEnvelope(y)};
}

std::vector<float> KeyingEvidence::SteadyStrength(std::span<const float> y) const {
    return WindowStrength(y, kSteadyBlock, kSteadyReach, kSteadyTop);
}

// A steadier estimate of the strength, refined by the keyed peaks where
// the signal is strong.
std::vector<float> KeyingEvidence::FollowFades(std::vector<float> strength,
                                               std::span<const float> quick) const {
    FollowFadesIn(strength, strength, quick);
    return strength;
}

std::vector<float> KeyingEvidence::FollowFades(std::vector<float> strength,
                                               std::span<const float> typical,
                                               std::span<const float> quick) const {
    FollowFadesIn(strength, typical, quick);
    return strength;
}

std::vector<float> KeyingEvidence::LogLikelihoods(std::span<const float> y) const {
    return LogLikelihoods(y, Strength(y));
}

// The strength measured inside the marks a first decoding found, over
// reach seconds either side; where there are too few, the rough one.
std::vector<float> KeyingEvidence::StrengthFromMarks(std::span<const float> y,
                                                     const std::vector<HeardChar>& chars,
                                                     std::span<const float> rough,
                                                     double reach) const {
    std::vector<double> sum(y.size() + 1, 0.0);
    std::vector<double> count(y.size() + 1, 0.0);
    for (const HeardChar& c : chars) {
        for (const auto& [a, b] : c.marks) {
            for (int n = a + 1; n + 1 < b; ++n) {
                if (n >= 0 && static_cast<std::size_t>(n) < y.size()) {
                    sum[static_cast<std::size_t>(n) + 1] += y[static_cast<std::size_t>(n)] - 1;
                    count[static_cast<std::size_t>(n) + 1] += 1;
                }
            }
        }
    }
    for (std::size_t i = 1; i <= y.size(); ++i) {
        sum[i] += sum[i - 1];
        count[i] += count[i - 1];
    }
    const auto frames = static_cast<std::size_t>(reach * m_frameRate);
    std::vector<float> strength(rough.begin(), rough.end());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const std::size_t lo = i >= frames ? i - frames : 0;
        const std::size_t hi = std::min(y.size(), i + frames);
        const double n = count[hi] - count[lo];
        if (n >= 0.15 * m_frameRate) {
            strength[i] = static_cast<float>(std::max(0.3, (sum[hi] - sum[lo]) / n));
        }
    }
    return strength;
}

std::vector<float> KeyingEvidence::LogLikelihoods(std::span<const float> y,
                                                  std::span<const float> strength) const {
    std::vector<float> llr(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        llr[i] = FrameEvidence(y[i], strength[i]);
    }
    return llr;
}

float KeyingEvidence::FrameEvidence(float y, float strength) const {
    const double a = strength;
    const double v = LogI0(2 * std::sqrt(a * y)) - a;
    return static_cast<float>(m_looks * std::clamp(v, -30.0, 30.0));
}

std::vector<float> KeyingEvidence::LogLikelihoods(std::span<const float> y, Kept& kept) const {
    if (y.size() < kept.frames) {
        kept = {};
    }
    std::vector<float> strength = FollowFades(
        WindowStrength(y, kSteadyBlock, kSteadyReach, kSteadyTop, &kept), PeakEnvelope(y));
    std::vector<float> llr(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        // A frame's evidence follows from its output and strength alone.
        const bool same = i < kept.frames && strength[i] == kept.strength[i];
        llr[i] = same ? kept.llr[i] : FrameEvidence(y[i], strength[i]);
    }
    kept.frames = y.size();
    kept.strength = std::move(strength);
    kept.llr = llr;
    return llr;
}

std::vector<float> KeyingEvidence::MeasuredStrength(std::span<const float> y,
                                                    const std::vector<HeardChar>& heard,
                                                    double unitFrames) const {
    return MeasuredStrength(y, heard, unitFrames, MeasureBasis(y));
}

std::vector<float> KeyingEvidence::MeasuredStrength(std::span<const float> y,
                                                    const std::vector<HeardChar>& heard,
                                                    double unitFrames, const Basis& basis) const {
    const auto longest = static_cast<std::size_t>(std::max(0.0, kLongestSilenceUnits * unitFrames));
    const std::vector<float> wide = StrengthFromMarks(y, heard, basis.steady, kWideMarksReach);
    std::vector<float> strength = StrengthFromMarks(y, heard, wide, kMarksReach);
    if (!Fading(y, heard, wide, longest)) {
        return strength;
    }
    return FollowFades(std::move(strength), wide, basis.peaks);
}

}  // namespace vantrel::cw
