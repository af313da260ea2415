#include "cw_decoder.h"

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
#include "tone_lock.h"
#include "transmission_segmenter.h"

namespace vantrel::cw {
namespace {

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

    // Finding and following the tone.
    ToneLock toneLock;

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
          toneLock(rate1),
          detector(rate1),
          fineHop(detector.hop()),
          fineSize(detector.frameSize()),
          frameRate(detector.frameRate()),
          // Frames overlap: about this many independent looks per frame.
          keyingEvidence(frameRate, 1.5 * fineHop / fineSize),
          segmenter(frameRate),
          lineAssembler(frameRate, keyingEvidence, rate1, fineSize) {}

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
        if (toneLock.locked()) {
            EndTransmission(true);
        }
    }

    void Process(bool ending) {
        while (toneLock.NextStart() + toneLock.size() <= BufferEnd()) {
            const std::int64_t start = toneLock.NextStart();
            if (const std::optional<LockEvent> lock =
                    toneLock.Analyse(buffer.data() + (start - bufferStart))) {
                StartTransmission(lock->trackStart);
            }
            ProcessFine(false);
        }
        ProcessFine(ending);
        Trim();
    }

    void Trim() {
        std::int64_t keep = BufferEnd() - static_cast<std::int64_t>((kRetroSeconds + 1) * rate1);
        keep = std::min(keep, toneLock.NextStart());
        if (toneLock.locked()) {
            keep = std::min(keep, nextFine * fineHop);
        }
        const std::int64_t drop = keep - bufferStart;
        if (drop > 8192) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(drop));
            bufferStart = keep;
        }
    }

    // A keyed tone was locked on, its track reaching back to sample
    // oldestCentre: the transmission is heard from there, or from where the
    // last one ended.
    void StartTransmission(std::int64_t oldestCentre) {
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

    // The detector's frames, for as long as the tone is tracked ahead of them.
    void ProcessFine(bool ending) {
        while (toneLock.locked()) {
            const std::int64_t start =
                (nextFine + static_cast<std::int64_t>(detector.pending())) * fineHop;
            if (start + fineHop > BufferEnd()) {
                return;
            }
            double freq = 0;
            double noise = 0;
            if (!toneLock.ToneAt(start + fineHop / 2.0, ending, freq, noise)) {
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
        toneLock.Release();
        handOverTriedAt = -1;
        handOverRetryAt = 0;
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
