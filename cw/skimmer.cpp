#include "skimmer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "band_decimator.h"
#include "band_spectrum.h"
#include "impulse_blanker.h"
#include "line_order.h"
#include "signal_channel.h"
#include "signal_finder.h"
#include "worth_dropping.h"

namespace vantrel::cw {
namespace {

// Channels follow the tracker this many frames behind the newest spectrum,
// so that a jump found a frame late is already placed where it happened.
constexpr int kLagFrames = 3;
// A new signal is decoded from this long before it was first seen.
constexpr double kLeadSeconds = 4.0;
// The band is kept this far back for a signal found late.
constexpr double kBandHistorySeconds = 12;
// A keyed signal may still deliver a line until it has been silent this long
// (its decoder waits for a pause of a second, or 14 dots at 10 WPM).
constexpr double kOpenSeconds = 3;
// A tone not yet keyed may become a signal whose lines begin this far back:
// the tracker judges keying over three seconds.
constexpr double kUnjudgedSeconds = 3;
// A line may begin a little before the keying that made its tone be found.
constexpr double kOrderMargin = 1.0;
// The figures of the followed signals are sent at most this often.
constexpr double kSignalsEverySeconds = 0.5;
// The noise of a channel is the floor this many bins beside its tone.
constexpr long kNoiseNearBins = 4;
constexpr long kNoiseFarBins = 8;
// The fewest of the band's samples no longer needed that are worth dropping.
constexpr std::int64_t kTrimAfter = 1 << 14;
// A line whose channel held this much more power (1.5 dB) while a signal
// this much stronger (17 dB) was keyed down than while it was up heard that
// signal's keying, not a signal of its own: a lossy codec's noise across the
// band rises with it. An independent signal is keyed down as often in the
// stronger one's pauses as in its elements, which leaves its mean power the
// same either way.
constexpr double kFarStronger = 50;
constexpr double kEchoRise = 1.4;
// Key-up of the stronger signal counts from this long after its last key-down
// (the codec's noise and the filters outlast the element a little); enough
// of both, over the line, to judge.
constexpr double kEchoGuardSeconds = 0.03;
constexpr double kEchoLeastSeconds = 0.5;
// Envelopes of signals no longer followed are kept this long for the lines
// of others still to come.
constexpr double kEndedEnvelopeSeconds = 90;

double CheckedRate(double rate) {
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) {
        throw std::invalid_argument("unsupported sample rate");
    }
    return rate;
}

bool SameFigures(const std::vector<FollowedSignal>& a, const std::vector<FollowedSignal>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.id == y.id && std::lround(x.toneHz) == std::lround(y.toneHz) &&
               std::lround(x.snrDb) == std::lround(y.snrDb) &&
               std::lround(x.wpm) == std::lround(y.wpm);
    });
}

// How a weaker channel's power went with a stronger one's keying.
struct EchoFigures {
    double weakOn = 0;    // mean power of the weaker while the stronger is down
    double weakOff = 0;   // and while it is up
    double strongOn = 0;  // mean power of the stronger keyed down
    std::int64_t onBlocks = 0;
    std::int64_t offBlocks = 0;
};

// Over blocks [first, end) that both envelopes hold; guard: blocks after a
// key-down of the stronger that do not count as key-up.
EchoFigures CompareKeying(const Envelope& weak, const Envelope& strong, std::int64_t first,
                          std::int64_t end, std::int64_t guard) {
    first = std::max({first, weak.firstBlock, strong.firstBlock});
    end = std::min({end, weak.EndBlock(), strong.EndBlock()});
    EchoFigures figures;
    if (end - first <= 0) {
        return figures;
    }
    auto at = [](const Envelope& envelope, std::int64_t block) {
        return envelope.power[static_cast<std::size_t>(block - envelope.firstBlock)];
    };
    std::vector<float> levels;
    for (std::int64_t b = first; b < end; ++b) {
        levels.push_back(at(strong, b));
    }
    // The key-down level: the stronger is down a good share of the time.
    const auto top = levels.begin() + static_cast<std::ptrdiff_t>(levels.size() * 9 / 10);
    std::nth_element(levels.begin(), top, levels.end());
    const float threshold = 0.1f * *top;
    std::int64_t lastOn = first - guard - 1;
    for (std::int64_t b = first; b < end; ++b) {
        const float level = at(strong, b);
        const float mine = at(weak, b);
        if (level >= threshold) {
            lastOn = b;
            figures.weakOn += mine;
            figures.strongOn += level;
            ++figures.onBlocks;
        } else if (b - lastOn > guard) {
            figures.weakOff += mine;
            ++figures.offBlocks;
        }
    }
    if (figures.onBlocks > 0) {
        figures.weakOn /= static_cast<double>(figures.onBlocks);
        figures.strongOn /= static_cast<double>(figures.onBlocks);
    }
    if (figures.offBlocks > 0) {
        figures.weakOff /= static_cast<double>(figures.offBlocks);
    }
    return figures;
}

}  // namespace

struct Skimmer::Impl {
    double rate;
    ReceiverObserver* observer;
    BandDecimator decimator;
    double bandRate;
    BandSpectrum spectrum;
    SignalFinder finder;
    std::shared_ptr<const ChannelDesign> design;
    LineOrder order;
    // Clicks are blanked on the whole band, before the spectrum and the
    // channels' narrow filters spread them over a dot of every signal.
    ImpulseBlanker blanker;
    std::vector<float> band;  // from band sample bandStart
    std::int64_t bandStart = 0;
    std::int64_t readyEnd = 0;  // band samples before it have passed the blanker
    std::vector<float> scratch;
    std::int64_t nextFrame = 0;
    std::map<int, std::unique_ptr<SignalChannel>> channels;
    std::map<int, Envelope> ended;  // of signals no longer followed, lately
    // The latest frame's noise floor per bin: the spectrum's own, which
    // stays where it is from frame to frame (empty before the first).
    std::span<const float> floor;
    double inputEnergy = 0;
    std::int64_t inputCount = 0;
    float inputDbfs = -120;
    std::vector<FollowedSignal> reported;
    std::int64_t reportedAt = 0;

    Impl(double sampleRate, LineHandler onLine, ReceiverObserver* receiver)
        : rate(CheckedRate(sampleRate)),
          observer(receiver),
          decimator(rate),
          bandRate(decimator.outputRate()),
          spectrum(bandRate),
          finder(spectrum),
          design(std::make_shared<const ChannelDesign>(DesignChannel(bandRate))),
          order(std::move(onLine)),
          blanker(bandRate) {}

    std::int64_t BandEnd() const { return bandStart + static_cast<std::int64_t>(band.size()); }
    double SecondsOfBand(double sample) const {
        return (sample * decimator.factor() + decimator.delaySamples()) / rate;
    }
    double CentreOfFrame(double frame) const {
        return frame * spectrum.hop() + spectrum.size() / 2.0;
    }

    void Feed(std::span<const float> samples) {
        // A frame's worth of input at a time, so that each row of the
        // waterfall has the input level of its own moment.
        const auto step = static_cast<std::size_t>(spectrum.hop() * decimator.factor());
        for (std::size_t at = 0; at < samples.size(); at += step) {
            const auto piece = samples.subspan(at, std::min(step, samples.size() - at));
            if (observer != nullptr) {
                for (const float x : piece) {
                    inputEnergy += std::isfinite(x) ? static_cast<double>(x) * x : 0.0;
                }
                inputCount += static_cast<std::int64_t>(piece.size());
            }
            scratch.clear();
            decimator.Push(piece, scratch);
            band.insert(band.end(), scratch.begin(), scratch.end());
            readyEnd = blanker.Run(band, bandStart, false);
            Process();
        }
    }

    void Process() {
        while (nextFrame * spectrum.hop() + spectrum.size() <= readyEnd) {
            const SpectrumFrame& frame =
                spectrum.Analyse(nextFrame, band.data() + (nextFrame * spectrum.hop() - bandStart));
            floor = frame.floor;
            Row(frame);
            const FinderEvents events = finder.Step(frame);
            ++nextFrame;
            for (const int id : events.keyed) {
                Start(id);
            }
            for (const UnheardSpan& span : events.unheard) {
                Unheard(span);
            }
            for (const int id : events.ended) {
                End(id);
            }
        }
        const auto limit = static_cast<std::int64_t>(
            CentreOfFrame(static_cast<double>(nextFrame - 1 - kLagFrames)));
        for (auto& [id, channel] : channels) {
            Run(id, *channel, limit);
        }
        Report();
        order.Release([this](int source) { return OpenFrom(source); });
        Trim();
    }

    void Finish() {
        readyEnd = blanker.Run(band, bandStart, true);
        Process();
        for (auto& [id, channel] : channels) {
            Run(id, *channel, BandEnd());
            channel->Finish();
        }
        channels.clear();
        order.Flush();
    }

    void Start(int id) {
        for (const TrackView& track : finder.Tracks()) {
            if (track.id != id) {
                continue;
            }
            const auto lead = static_cast<std::int64_t>(kLeadSeconds * bandRate);
            const std::int64_t from = std::max(
                bandStart,
                static_cast<std::int64_t>(CentreOfFrame(static_cast<double>(track.createdFrame))) -
                    lead);
            channels[id] = std::make_unique<SignalChannel>(
                design, from, [this, id](DecodedLine line, double start) {
                    Deliver(id, std::move(line), start);
                });
        }
    }

    // The frames' whole spans: each frame's level stood for all of it.
    void Unheard(const UnheardSpan& span) {
        const auto it = channels.find(span.id);
        if (it != channels.end()) {
            it->second->Unheard(
                static_cast<double>(span.fromFrame * spectrum.hop()),
                static_cast<double>((span.endFrame - 1) * spectrum.hop() + spectrum.size()));
        }
    }

    void End(int id) {
        const auto it = channels.find(id);
        if (it == channels.end()) {
            return;
        }
        Run(id, *it->second,
            static_cast<std::int64_t>(CentreOfFrame(static_cast<double>(nextFrame - 1))));
        it->second->Finish();
        ended[id] = it->second->envelope();
        channels.erase(it);
        const auto keep = static_cast<std::int64_t>(kEndedEnvelopeSeconds * bandRate);
        std::erase_if(ended, [&](const auto& entry) {
            const Envelope& envelope = entry.second;
            return envelope.EndBlock() * envelope.blockSamples < BandEnd() - keep;
        });
    }

    void Deliver(int id, DecodedLine line, double startSample) {
        line.startSeconds = SecondsOfBand(startSample);
        const auto it = channels.find(id);
        if (it != channels.end()) {
            line.toneHz = it->second->ToneOfSample(startSample);
            if (EchoesStronger(id, it->second->envelope(), startSample)) {
                return;
            }
        }
        order.Add(std::move(line), id);
    }

    // Whether the line from startSample to now, on a channel with this
    // envelope, only heard a far stronger signal's keying.
    bool EchoesStronger(int id, const Envelope& mine, double startSample) const {
        const double blockSeconds = static_cast<double>(mine.blockSamples) / bandRate;
        const auto guard = static_cast<std::int64_t>(std::ceil(kEchoGuardSeconds / blockSeconds));
        const auto least = static_cast<std::int64_t>(kEchoLeastSeconds / blockSeconds);
        const auto first = static_cast<std::int64_t>(startSample) / mine.blockSamples;
        auto echoes = [&](int other, const Envelope& theirs) {
            if (other == id) {
                return false;
            }
            const EchoFigures f = CompareKeying(mine, theirs, first, mine.EndBlock(), guard);
            return f.onBlocks >= least && f.offBlocks >= least &&
                   f.strongOn >= kFarStronger * f.weakOn && f.weakOn >= kEchoRise * f.weakOff;
        };
        for (const auto& [other, channel] : channels) {
            if (echoes(other, channel->envelope())) {
                return true;
            }
        }
        for (const auto& [other, envelope] : ended) {
            if (echoes(other, envelope)) {
                return true;
            }
        }
        return false;
    }

    void Run(int id, SignalChannel& channel, std::int64_t limit) {
        const std::int64_t count = std::min(limit, readyEnd) - channel.next();
        if (count <= 0) {
            return;
        }
        auto toneAt = [&](double sample) {
            const double hz = finder.ToneAt(id, (sample - spectrum.size() / 2.0) / spectrum.hop());
            return hz > 0 ? hz : channel.ToneOfSample(sample);
        };
        const double hz = toneAt(static_cast<double>(channel.next()));
        channel.Process(band.data() + (channel.next() - bandStart), static_cast<std::size_t>(count),
                        toneAt, NoiseAt(hz));
    }

    // The noise floor beside a tone, not under it: the floor of the tone's
    // own bins rises with the edges of its elements.
    double NoiseAt(double hz) const {
        if (floor.empty()) {
            return 0;
        }
        const long bins = static_cast<long>(floor.size());
        const long centre = std::lround(spectrum.BinOf(hz));
        double sum = 0;
        int n = 0;
        for (long away = kNoiseNearBins; away <= kNoiseFarBins; ++away) {
            for (const long k : {centre - away, centre + away}) {
                if (k >= 0 && k < bins) {
                    sum += floor[static_cast<std::size_t>(k)];
                    ++n;
                }
            }
        }
        return n > 0 ? sum / n : floor[floor.size() / 2];
    }

    // The earliest start, in seconds, a line still to come from another
    // signal than `source` may have: a keyed signal in the middle of a
    // transmission, from its start; a tone not yet judged, from when it was
    // found (a weak one found late is rare enough to come out of order); a
    // decoder reading a transmission, from where that began (it may hold a
    // beacon open through a fade the signal's track took for its end).
    double OpenFrom(int source) const {
        const double frameSeconds = spectrum.hop() / bandRate;
        const double now = static_cast<double>(nextFrame - kLagFrames);
        double earliest = HUGE_VAL;
        for (const TrackView& track : finder.Tracks()) {
            double from = HUGE_VAL;
            if (!track.keyed) {
                from = std::max(static_cast<double>(track.createdFrame),
                                now - kUnjudgedSeconds / frameSeconds);
            } else if (track.id != source &&
                       (now - static_cast<double>(track.lastOnFrame)) * frameSeconds <
                           kOpenSeconds) {
                from = static_cast<double>(track.runStartFrame);
            }
            earliest = std::min(earliest, SecondsOfBand(CentreOfFrame(from)) - kOrderMargin);
        }
        for (const auto& [id, channel] : channels) {
            if (id != source) {
                earliest = std::min(earliest, SecondsOfBand(channel->OpenFrom()) - kOrderMargin);
            }
        }
        return earliest;
    }

    void Trim() {
        std::int64_t keep =
            std::min(nextFrame * spectrum.hop(),
                     BandEnd() - static_cast<std::int64_t>(kBandHistorySeconds * bandRate));
        for (const auto& [id, channel] : channels) {
            keep = std::min(keep, channel->next());
        }
        if (WorthDropping(keep - bandStart, BandEnd() - keep, kTrimAfter)) {
            band.erase(band.begin(), band.begin() + static_cast<std::ptrdiff_t>(keep - bandStart));
            bandStart = keep;
        }
    }

    void Row(const SpectrumFrame& frame) {
        if (observer == nullptr) {
            return;
        }
        SpectrumRow row;
        row.seconds = SecondsOfBand(frame.centre);
        row.firstHz = spectrum.firstHz();
        row.binHz = spectrum.binHz();
        row.levelDb.resize(frame.power.size());
        const float scale = 1.0f / std::max(frame.bandFloor, 1e-30f);
        for (std::size_t k = 0; k < frame.power.size(); ++k) {
            row.levelDb[k] = 10.0f * std::log10(std::max(frame.power[k] * scale, 1e-6f));
        }
        if (inputCount > 0) {
            const double mean = inputEnergy / static_cast<double>(inputCount);
            inputDbfs = static_cast<float>(10 * std::log10(std::max(mean, 1e-12)));
            inputEnergy = 0;
            inputCount = 0;
        }
        row.inputDbfs = inputDbfs;
        observer->SpectrumRowReady(row);
    }

    void Report() {
        if (observer == nullptr) {
            return;
        }
        std::vector<FollowedSignal> now;
        for (const TrackView& track : finder.Tracks()) {
            if (track.keyed) {
                const auto it = channels.find(track.id);
                now.push_back({track.id, track.hz, spectrum.SnrDbOfLevel(track.strength),
                               it != channels.end() ? it->second->Wpm() : 0.0});
            }
        }
        const bool setChanged =
            now.size() != reported.size() ||
            !std::equal(now.begin(), now.end(), reported.begin(),
                        [](const auto& a, const auto& b) { return a.id == b.id; });
        const bool due = static_cast<double>(nextFrame - reportedAt) * spectrum.hop() / bandRate >=
                         kSignalsEverySeconds;
        if (setChanged || (due && !SameFigures(now, reported))) {
            reported = std::move(now);
            reportedAt = nextFrame;
            observer->SignalsChanged(reported);
        }
    }
};

Skimmer::Skimmer(double sampleRate, LineHandler onLine, ReceiverObserver* observer)
    : m_impl(std::make_unique<Impl>(sampleRate, std::move(onLine), observer)) {}

Skimmer::~Skimmer() = default;

void Skimmer::Feed(std::span<const float> samples) {
    m_impl->Feed(samples);
}

void Skimmer::Finish() {
    m_impl->Finish();
}

double Skimmer::sampleRate() const {
    return m_impl->rate;
}

}  // namespace vantrel::cw
