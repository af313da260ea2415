#include "cw_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "band_decimator.h"
#include "impulse_blanker.h"
#include "keying_evidence.h"
#include "tone_detector.h"
#include "tone_lock.h"
#include "transmission.h"
#include "worth_dropping.h"

namespace vantrel::cw {
namespace {

// The fewest samples no longer needed that are worth dropping.
constexpr std::int64_t kDropAfter = 8192;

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
    std::int64_t nextFine = 0;
    std::int64_t firstAllowedFine = 0;

    // The transmission being heard.
    Transmission transmission;
    // Detector frames [first, end) told to be unheard, not all pushed yet.
    std::vector<std::pair<std::int64_t, std::int64_t>> unheard;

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
          // The detector's frames overlap: about 1.5 hop / size independent
          // looks at the signal per frame.
          transmission(
              frameRate, KeyingEvidence(frameRate, 1.5 * fineHop / fineSize), rate1, fineSize,
              FrameClock{fineHop, fineSize, decimator.factor(), decimator.delaySamples(), rate}) {}

    // The end of the samples that are final (the blanker has passed them).
    std::int64_t BufferEnd() const { return readyEnd; }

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
        if (WorthDropping(drop, static_cast<std::int64_t>(buffer.size()) - drop, kDropAfter)) {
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
        transmission.Start(nextFine);
        detector.Reset();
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
                const bool off = std::any_of(unheard.begin(), unheard.end(), [&](const auto& span) {
                    return span.first <= nextFine && nextFine < span.second;
                });
                ++nextFine;
                Heard(*y, off);
            }
        }
    }

    void Heard(float y, bool unheardFrame) {
        const HeardFrame frame = transmission.Push(y, unheardFrame);
        for (const DecodedLine& line : frame.lines) {
            Emit(line);
        }
        if (frame.end != TransmissionEnd::None) {
            EndTransmission(frame.end == TransmissionEnd::Paused);
        }
    }

    // The transmission has ended: its lines go out, and the tone is looked
    // for anew from where it ended.
    void EndTransmission(bool decode) {
        const std::int64_t end = transmission.EndFrame();
        for (const DecodedLine& line : transmission.End(decode)) {
            Emit(line);
        }
        firstAllowedFine = end;
        detector.Reset();
        toneLock.Release();
    }

    // The detector frames that overlap input samples [from, to).
    void Unheard(double from, double to) {
        const double a = (from - decimator.delaySamples()) / decimator.factor();
        const double b = (to - decimator.delaySamples()) / decimator.factor();
        const auto first = static_cast<std::int64_t>(std::floor((a - fineSize) / fineHop)) + 1;
        const auto end = static_cast<std::int64_t>(std::ceil(b / fineHop));
        if (end <= first) {
            return;
        }
        transmission.MarkUnheard(first, end);
        std::erase_if(unheard, [&](const auto& span) { return span.second <= nextFine; });
        if (end > nextFine) {
            unheard.emplace_back(first, end);
        }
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

void Decoder::Unheard(double from, double to) {
    // Far beyond any sample a decoder will see (a thousand years at
    // 384 kHz), and well inside the frame arithmetic's 64 bits.
    constexpr double kFarthest = 1e16;
    if (std::isfinite(from) && std::isfinite(to)) {
        m_impl->Unheard(std::clamp(from, -kFarthest, kFarthest),
                        std::clamp(to, -kFarthest, kFarthest));
    }
}

double Decoder::OpenFrom() const {
    return m_impl->toneLock.locked() ? m_impl->transmission.FirstSeconds() : HUGE_VAL;
}

double Decoder::sampleRate() const {
    return m_impl->rate;
}

}  // namespace vantrel::cw
