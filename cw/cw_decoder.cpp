#include "cw_decoder.h"

#include <kiss_fftr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <deque>
#include <limits>
#include <stdexcept>

#include "band_decimator.h"
#include "impulse_blanker.h"
#include "keying_evidence.h"
#include "line_assembler.h"
#include "stretch_reader.h"
#include "tone_detector.h"
#include "transmission_segmenter.h"

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLowTone = 200;
constexpr double kHighTone = 3000;
constexpr double kKeyedTau = 1.2;         // seconds over which keying is judged
constexpr double kTrackTau = 0.15;        // smoothing of the tracked spectrum
constexpr double kRetroSeconds = 5.0;     // decoded back from the moment of lock
constexpr double kArmSeconds = 1.0;       // from a first sign of keying to lock
constexpr double kLookahead = 0.25;       // tracking ahead of the detector
constexpr double kMaxTransmission = 180;  // decoded in pieces beyond this
// A silence longer than any word gap (seven dot lengths, with the sender's
// unevenness; the activity it is measured from lags the key by a dot or
// two), and a third of a second at least, may follow a beacon's last digit:
// there the beacon is handed over without waiting for a pause.
constexpr double kHandOverUnits = 7;
constexpr double kHandOverSeconds = 0.35;
// No beacon is shorter than this many dot lengths (the header alone is 130).
constexpr double kShortestBeaconUnits = 350;
// After a try that found no beacon to hand over, the transmission grows by
// this many seconds (or a quarter) before the next.
constexpr double kRetryGrowth = 2.0;
// Seconds kept after the last activity, for the last element's fall.
constexpr double kEndMargin = 0.3;
double CheckedRate(double rate) {
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) {
        throw std::invalid_argument("unsupported sample rate");
    }
    return rate;
}

struct CoarseFrame {
    std::int64_t index = 0;
    std::vector<float> power;  // per bin of the tone band, noise-normalised
    float noise = 0;           // the band's noise power per bin
    double freq = std::numeric_limits<double>::quiet_NaN();
    float localNoise = 0;  // noise power per bin around the tracked tone
    float tonePower = 0;   // power in the tracked tone's bin
};

struct Tracker {
    double freq = 0;
    double rate = 0;  // Hz per second, in the direction of travel
    float level = 0;  // the recent strength of the tone, noise-normalised
    std::vector<float> smooth;
};

}  // namespace

struct Decoder::Impl {
    double rate;
    LineHandler onLine;
    BandDecimator decimator;
    double rate1;  // after decimation
    ImpulseBlanker blanker;
    std::int64_t readyEnd = 0;  // samples up to here are blanked and final

    // Samples after decimation, from absolute index bufferStart.
    std::vector<float> buffer;
    std::int64_t bufferStart = 0;
    std::vector<float> scratch;

    // Coarse spectra: finding and following the tone.
    int coarseSize;
    int coarseHop;
    double binHz;
    int lowBin;
    int bins;
    kiss_fftr_cfg fft = nullptr;
    std::vector<float> coarseWindow;
    std::vector<kiss_fft_cpx> spectrum;
    std::vector<float> fftIn;
    std::deque<CoarseFrame> frames;
    std::size_t maxFrames;
    std::int64_t nextCoarse = 0;
    std::vector<double> keyedMean;
    std::vector<double> keyedSquare;
    int warm = 0;  // coarse frames seen since the last lock, saturating
    bool locked = false;
    std::int64_t armedAt = -1;
    Tracker tracker;
    std::vector<float> medianScratch;

    // The detector.
    ToneDetector detector;
    int fineHop;
    int fineSize;
    double frameRate;
    KeyingEvidence keyingEvidence;
    TransmissionSegmenter segmenter;
    LineAssembler lineAssembler;
    std::int64_t nextFine = 0;
    std::int64_t firstAllowedFine = 0;

    // The transmission being heard.
    std::vector<float> heard;
    std::int64_t heardFirst = 0;
    std::int64_t lastActive = -1;
    double activitySum = 0;
    double unitFrames = 0;
    std::int64_t unitCheckedAt = -1;
    // The early hand-over of beacons: the activity it last tried at, and the
    // length the transmission must reach before it tries again.
    std::int64_t handOverTriedAt = -1;
    double handOverRetryAt = 0;

    Impl(double sampleRate, LineHandler handler)
        : rate(CheckedRate(sampleRate)),
          onLine(std::move(handler)),
          decimator(rate),
          rate1(rate / decimator.factor()),
          blanker(rate1),
          detector(rate1),
          fineHop(detector.hop()),
          fineSize(detector.frameSize()),
          frameRate(detector.frameRate()),
          // Frames overlap: about this many independent looks per frame.
          keyingEvidence(frameRate, 1.5 * fineHop / fineSize),
          segmenter(frameRate),
          lineAssembler(frameRate, keyingEvidence, rate1, fineSize) {
        coarseSize = 1 << static_cast<int>(std::lround(std::log2(0.064 * rate1)));
        coarseHop = coarseSize / 2;
        binHz = rate1 / coarseSize;
        lowBin = static_cast<int>(std::ceil(kLowTone / binHz));
        const int highBin = std::min(coarseSize / 2 - 1, static_cast<int>(kHighTone / binHz));
        bins = std::max(8, highBin - lowBin + 1);
        fft = kiss_fftr_alloc(coarseSize, 0, nullptr, nullptr);
        coarseWindow.resize(static_cast<std::size_t>(coarseSize));
        double energy = 0;
        for (int i = 0; i < coarseSize; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * kPi * (i + 0.5) / coarseSize);
            coarseWindow[static_cast<std::size_t>(i)] = static_cast<float>(w);
            energy += w * w;
        }
        for (float& w : coarseWindow) {
            w = static_cast<float>(w / std::sqrt(energy));
        }
        spectrum.resize(static_cast<std::size_t>(coarseSize / 2 + 1));
        fftIn.resize(static_cast<std::size_t>(coarseSize));
        maxFrames = static_cast<std::size_t>(std::ceil((kRetroSeconds + 2) * rate1 / coarseHop));
        keyedMean.assign(static_cast<std::size_t>(bins), 1.0);
        keyedSquare.assign(static_cast<std::size_t>(bins), 2.0);
    }

    ~Impl() { kiss_fftr_free(fft); }

    // The end of the samples that are final (the blanker has passed them).
    std::int64_t BufferEnd() const { return readyEnd; }

    double SecondsOfFine(double frame) const {
        const double centre = frame * fineHop + fineSize / 2.0;
        return (centre * decimator.factor() + decimator.delaySamples()) / rate;
    }

    void Feed(std::span<const float> samples) {
        // In pieces, so that a huge block does not pile up.
        constexpr std::size_t kPiece = 1 << 15;
        for (std::size_t at = 0; at < samples.size(); at += kPiece) {
            scratch.clear();
            decimator.Push(samples.subspan(at, std::min(kPiece, samples.size() - at)), scratch);
            buffer.insert(buffer.end(), scratch.begin(), scratch.end());
            readyEnd = blanker.Run(buffer, bufferStart, false);
            Process(false);
        }
    }

    void Finish() {
        readyEnd = blanker.Run(buffer, bufferStart, true);
        Process(true);
        if (locked) {
            EndTransmission(true);
        }
    }

    void Process(bool ending) {
        while (nextCoarse * coarseHop + coarseSize <= BufferEnd()) {
            AnalyseCoarse();
            ProcessFine(false);
        }
        ProcessFine(ending);
        Trim();
    }

    void Trim() {
        std::int64_t keep = BufferEnd() - static_cast<std::int64_t>((kRetroSeconds + 1) * rate1);
        keep = std::min(keep, nextCoarse * coarseHop);
        if (locked) {
            keep = std::min(keep, nextFine * fineHop);
        }
        const std::int64_t drop = keep - bufferStart;
        if (drop > 8192) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(drop));
            bufferStart = keep;
        }
    }

    void AnalyseCoarse() {
        const std::int64_t start = nextCoarse * coarseHop;
        const float* x = buffer.data() + (start - bufferStart);
        for (int i = 0; i < coarseSize; ++i) {
            fftIn[static_cast<std::size_t>(i)] = x[i] * coarseWindow[static_cast<std::size_t>(i)];
        }
        kiss_fftr(fft, fftIn.data(), spectrum.data());
        CoarseFrame frame;
        if (frames.size() >= maxFrames) {
            frame = std::move(frames.front());
            frames.pop_front();
        }
        frame.index = nextCoarse++;
        frame.freq = std::numeric_limits<double>::quiet_NaN();
        frame.power.resize(static_cast<std::size_t>(bins));
        for (int k = 0; k < bins; ++k) {
            const kiss_fft_cpx c = spectrum[static_cast<std::size_t>(lowBin + k)];
            frame.power[static_cast<std::size_t>(k)] = c.r * c.r + c.i * c.i;
        }
        medianScratch = frame.power;
        const auto middle = medianScratch.begin() + bins / 2;
        std::nth_element(medianScratch.begin(), middle, medianScratch.end());
        float peak = 0;
        for (const float p : frame.power) {
            peak = std::max(peak, p);
        }
        // At most 40 dB over the noise: in a clean recording the noise is only leakage.
        frame.noise = std::max({static_cast<float>(*middle / std::log(2.0)), 1e-4f * peak, 1e-30f});
        for (float& p : frame.power) {
            p = std::min(p / frame.noise, 1e6f);
        }
        frames.push_back(std::move(frame));
        if (locked) {
            Step(tracker, frames.back());
        } else {
            UpdateKeyed(frames.back());
            TryLock();
        }
    }

    void UpdateKeyed(const CoarseFrame& frame) {
        const double alpha = coarseHop / rate1 / kKeyedTau;
        for (int k = 0; k < bins; ++k) {
            const double s = frame.power[static_cast<std::size_t>(k)];
            double& m = keyedMean[static_cast<std::size_t>(k)];
            double& q = keyedSquare[static_cast<std::size_t>(k)];
            m += alpha * (s - m);
            q += alpha * (s * s - q);
        }
        warm = std::min(warm, std::numeric_limits<int>::max() - 1) + 1;
    }

    double Keyed(int k) const {
        const double m = keyedMean[static_cast<std::size_t>(k)];
        const double q = keyedSquare[static_cast<std::size_t>(k)];
        return q - m * m - (2 * m - 1);
    }

    void TryLock() {
        if (warm < 0.8 * kKeyedTau * rate1 / coarseHop) {
            return;
        }
        double best = 0;
        int bestBin = -1;
        for (int k = 1; k + 1 < bins; ++k) {
            const double m = keyedMean[static_cast<std::size_t>(k)];
            const double e = Keyed(k);
            if (m < 1.3 || e < 0.2 * m * m) {
                continue;
            }
            const double e3 = Keyed(k - 1) + e + Keyed(k + 1);
            if (e3 > best) {
                best = e3;
                bestBin = k;
            }
        }
        if (bestBin < 0 || best < 4.5) {
            return;
        }
        // Wait a little, so that a stronger signal that began later wins.
        if (armedAt < 0) {
            armedAt = nextCoarse;
        }
        if (static_cast<double>(nextCoarse - armedAt) < kArmSeconds * rate1 / coarseHop) {
            return;
        }
        Lock(bestBin);
    }

    double Interpolated(const std::vector<float>& values, int k) const {
        if (k <= 0 || k + 1 >= bins) {
            return (lowBin + k) * binHz;
        }
        const double a = values[static_cast<std::size_t>(k - 1)];
        const double b = values[static_cast<std::size_t>(k)];
        const double c = values[static_cast<std::size_t>(k + 1)];
        const double denominator = a - 2 * b + c;
        double delta = denominator < 0 ? 0.5 * (a - c) / denominator : 0;
        delta = std::clamp(delta, -0.5, 0.5);
        return (lowBin + k + delta) * binHz;
    }

    void Lock(int bin) {
        locked = true;
        armedAt = -1;
        std::vector<float> mean(keyedMean.begin(), keyedMean.end());
        Tracker backward;
        backward.smooth = mean;
        backward.freq = Interpolated(mean, bin);
        tracker = backward;
        // Back over the kept spectra, then forward from here on.
        for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
            Step(backward, *it);
        }
        tracker.freq = frames.back().freq;
        const std::int64_t oldestCentre = frames.front().index * coarseHop + coarseSize / 2;
        nextFine = std::max<std::int64_t>({firstAllowedFine,
                                           (oldestCentre - fineSize / 2 + fineHop - 1) / fineHop,
                                           (bufferStart + fineHop - 1) / fineHop});
        heard.clear();
        detector.Reset();
        heardFirst = nextFine;
        lastActive = -1;
        activitySum = 0;
        unitFrames = 0;
        unitCheckedAt = -1;
    }

    void Step(Tracker& t, CoarseFrame& frame) {
        const double dt = coarseHop / rate1;
        const float alpha = static_cast<float>(std::min(1.0, dt / kTrackTau));
        for (int k = 0; k < bins; ++k) {
            float& s = t.smooth[static_cast<std::size_t>(k)];
            s += alpha * (frame.power[static_cast<std::size_t>(k)] - s);
        }
        const double predicted = t.freq + t.rate * dt;
        const int centre = static_cast<int>(std::lround(predicted / binHz)) - lowBin;
        int best = -1;
        float bestValue = 0;
        for (int k = std::max(0, centre - 2); k <= std::min(bins - 1, centre + 2); ++k) {
            if (t.smooth[static_cast<std::size_t>(k)] > bestValue) {
                bestValue = t.smooth[static_cast<std::size_t>(k)];
                best = k;
            }
        }
        // Follow only a peak that stands out from the noise and is near the
        // tone's recent strength, not keying sidebands or a gap's noise.
        t.level = std::max(t.level * static_cast<float>(std::exp(-dt / 1.0)), bestValue);
        if (bestValue < 2.0f || bestValue < 0.15f * t.level) {
            best = -1;
        }
        if (best >= 0) {
            const double residual = Interpolated(t.smooth, best) - predicted;
            t.freq = predicted + 0.25 * residual;
            t.rate = std::clamp(t.rate + 0.01 * residual / dt, -30.0, 30.0);
        } else {
            // Coast, but do not run off on a guessed rate.
            t.freq = predicted;
            t.rate *= 0.98;
        }
        t.freq = std::clamp(t.freq, lowBin * binHz, (lowBin + bins - 1) * binHz);
        frame.freq = t.freq;
        // The noise around the tone, away from it.
        const int k0 = static_cast<int>(std::lround(t.freq / binHz)) - lowBin;
        medianScratch.clear();
        for (int k = std::max(0, k0 - 25); k <= std::min(bins - 1, k0 + 25); ++k) {
            if (std::abs(k - k0) > 3) {
                medianScratch.push_back(frame.power[static_cast<std::size_t>(k)]);
            }
        }
        float local = 1;
        if (medianScratch.size() >= 8) {
            const auto middle =
                medianScratch.begin() + static_cast<std::ptrdiff_t>(medianScratch.size() / 2);
            std::nth_element(medianScratch.begin(), middle, medianScratch.end());
            local = static_cast<float>(std::max(*middle / std::log(2.0), 1e-6));
        }
        frame.localNoise = local * frame.noise;
        frame.tonePower =
            frame.power[static_cast<std::size_t>(std::clamp(k0, 0, bins - 1))] * frame.noise;
    }

    // The tracked frequency and the noise at a point in decimated samples,
    // or false when the spectra do not reach that far.
    bool ToneAt(double position, bool ending, double& freq, double& noise) const {
        if (frames.empty()) {
            return false;
        }
        const std::int64_t front = frames.front().index;
        const std::int64_t back = frames.back().index;
        const double centre = (position - coarseSize / 2.0) / coarseHop;
        const double ahead = kLookahead * rate1 / coarseHop;
        if (!ending && centre + ahead > static_cast<double>(back)) {
            return false;
        }
        const double clamped =
            std::clamp(centre, static_cast<double>(front), static_cast<double>(back));
        const auto i0 = static_cast<std::int64_t>(std::floor(clamped));
        const std::int64_t i1 = std::min(back, i0 + 1);
        const CoarseFrame& a = frames[static_cast<std::size_t>(i0 - front)];
        const CoarseFrame& b = frames[static_cast<std::size_t>(i1 - front)];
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
            const CoarseFrame& f = frames[static_cast<std::size_t>(i - front)];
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

    // The detector's frames, for as long as the tone is tracked ahead of them.
    void ProcessFine(bool ending) {
        while (locked) {
            const std::int64_t start =
                (nextFine + static_cast<std::int64_t>(detector.pending())) * fineHop;
            if (start + fineHop > BufferEnd()) {
                return;
            }
            double freq = 0;
            double noise = 0;
            if (!ToneAt(start + fineHop / 2.0, ending, freq, noise)) {
                return;
            }
            if (const std::optional<float> y =
                    detector.Push(buffer.data() + (start - bufferStart), freq, noise)) {
                ++nextFine;
                Heard(*y);
            }
        }
    }

    double PauseFrames() const { return segmenter.PauseFrames(unitFrames); }

    void Heard(float y) {
        const std::int64_t index = heardFirst + static_cast<std::int64_t>(heard.size());
        heard.push_back(y);
        const auto window = segmenter.ActivityWindow();
        activitySum += y;
        if (heard.size() > window) {
            activitySum -= heard[heard.size() - 1 - window];
        }
        if (heard.size() >= window && activitySum / static_cast<double>(window) > kActivityLevel) {
            lastActive = index;
        }
        if (lastActive < 0) {
            // Locked on something that never keyed: let it go.
            if (static_cast<double>(heard.size()) > (kRetroSeconds + 3) * frameRate) {
                EndTransmission(false);
            }
            return;
        }
        const std::int64_t silent = index - lastActive;
        if (silent >= kHandOverSeconds * frameRate) {
            UpdateUnit(index);
            if (static_cast<double>(silent) >= PauseFrames()) {
                EndTransmission(true);
                return;
            }
            if (static_cast<double>(silent) >= kHandOverUnits * unitFrames) {
                TryHandOver();
            }
        }
        if (static_cast<double>(heard.size()) > kMaxTransmission * frameRate) {
            CutPiece();
        }
    }

    // The unit from the runs heard so far, once a second at most.
    void UpdateUnit(std::int64_t index) {
        if (lastActive < heardFirst || (unitCheckedAt >= 0 && index - unitCheckedAt <= frameRate)) {
            return;
        }
        unitCheckedAt = index;
        std::vector<float> llr = keyingEvidence.LogLikelihoods(std::span<const float>(heard).first(
            static_cast<std::size_t>(lastActive - heardFirst + 1)));
        unitFrames = RoughUnit(llr, frameRate);
    }

    // Drops the first frames of the transmission, once decoded.
    void DropHeard(std::size_t frames) {
        frames = std::min(frames, heard.size());
        heardFirst += static_cast<std::int64_t>(frames);
        heard.erase(heard.begin(), heard.begin() + static_cast<std::ptrdiff_t>(frames));
        const std::size_t window = segmenter.ActivityWindow();
        activitySum = 0;
        for (std::size_t i = heard.size() > window ? heard.size() - window : 0; i < heard.size();
             ++i) {
            activitySum += heard[i];
        }
    }

    // In a pause longer than a word gap, a beacon that has all its digits is
    // handed over with what came before it, without waiting for the end of
    // the transmission; what follows it stays for its own line.
    void TryHandOver() {
        if (lastActive < heardFirst || unitFrames <= 0 || lastActive == handOverTriedAt ||
            static_cast<double>(heard.size()) < kShortestBeaconUnits * unitFrames ||
            static_cast<double>(heard.size()) < handOverRetryAt) {
            return;
        }
        handOverTriedAt = lastActive;
        const auto end = static_cast<std::size_t>(std::min<std::int64_t>(
            lastActive - heardFirst + static_cast<std::int64_t>(kEndMargin * frameRate),
            static_cast<std::int64_t>(heard.size())));
        std::vector<AssembledLine> lines = ReadLines(end);
        std::size_t last = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            last = lines[i].complete ? i : last;
        }
        if (last == lines.size()) {
            // Nothing to hand over yet: try again once the transmission has
            // grown, so that long text is not read over and over.
            handOverRetryAt = static_cast<double>(heard.size()) +
                              std::max(kRetryGrowth * frameRate, 0.25 * heard.size());
            return;
        }
        const int cut = last + 1 < lines.size()
                            ? (lines[last].endFrame + lines[last + 1].firstFrame) / 2
                            : static_cast<int>(end);
        for (std::size_t i = 0; i <= last; ++i) {
            Emit(lines[i].out);
        }
        DropHeard(static_cast<std::size_t>(std::max(cut, 0)));
        handOverRetryAt = 0;
    }

    // A transmission longer than a piece is decoded in pieces, cut in the
    // middle of its longest quiet stretch (a pause of a second where there
    // is one), so that no character is cut in two.
    void CutPiece() {
        const auto stretches = segmenter.Stretches(heard);
        const std::size_t cut =
            stretches.size() > 1 ? stretches.back().first : segmenter.QuietestPoint(heard);
        std::vector<AssembledLine> lines = ReadLines(cut);
        for (const AssembledLine& line : lines) {
            Emit(line.out);
        }
        DropHeard(cut);
        handOverRetryAt = 0;
    }

    void EndTransmission(bool decode) {
        if (decode && lastActive >= heardFirst) {
            const auto margin = static_cast<std::int64_t>(kEndMargin * frameRate);
            const auto end = static_cast<std::size_t>(std::min<std::int64_t>(
                lastActive - heardFirst + margin, static_cast<std::int64_t>(heard.size())));
            for (const AssembledLine& line : ReadLines(end)) {
                Emit(line.out);
            }
        }
        firstAllowedFine = heardFirst + static_cast<std::int64_t>(heard.size());
        heard.clear();
        detector.Reset();
        locked = false;
        warm = 0;
        handOverTriedAt = -1;
        handOverRetryAt = 0;
        std::fill(keyedMean.begin(), keyedMean.end(), 1.0);
        std::fill(keyedSquare.begin(), keyedSquare.end(), 2.0);
    }

    // The lines of the first frames of the transmission, timed.
    std::vector<AssembledLine> ReadLines(std::size_t frames) {
        LinesRead read =
            lineAssembler.Read(std::span<const float>(heard).first(frames), unitFrames);
        unitFrames = read.unitFrames;
        for (AssembledLine& line : read.lines) {
            line.out.startSeconds =
                SecondsOfFine(static_cast<double>(heardFirst + line.firstFrame));
        }
        return std::move(read.lines);
    }

    void Emit(const DecodedLine& line) const {
        if (onLine) {
            onLine(line);
        }
    }
};

Decoder::Decoder(double sampleRate, LineHandler onLine)
    : m_impl(std::make_unique<Impl>(sampleRate, std::move(onLine))) {}

Decoder::~Decoder() = default;

void Decoder::Feed(std::span<const float> samples) {
    m_impl->Feed(samples);
}

void Decoder::Finish() {
    m_impl->Finish();
}

double Decoder::sampleRate() const {
    return m_impl->rate;
}

}  // namespace vantrel::cw
