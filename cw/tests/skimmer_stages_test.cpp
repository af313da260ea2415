// Each stage of the skimmer alone, on ideal input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <span>
#include <vector>

#include "band_decimator.h"
#include "band_spectrum.h"
#include "line_order.h"
#include "nth_smallest.h"
#include "signal_channel.h"
#include "signal_finder.h"
#include "tone_tracker.h"

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> Tone(double rate, double hz, double seconds, double amplitude = 0.5) {
    std::vector<float> x(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < x.size(); ++n) {
        x[n] = static_cast<float>(amplitude * std::sin(2 * kPi * hz * n / rate));
    }
    return x;
}

double Power(const std::vector<float>& x, std::size_t skip) {
    double sum = 0;
    for (std::size_t n = skip; n < x.size(); ++n) {
        sum += static_cast<double>(x[n]) * x[n];
    }
    return sum / static_cast<double>(x.size() - skip);
}

TEST(BandDecimator, KeepsTheBandAndStopsWhatWouldFoldIntoIt) {
    BandDecimator decimator(48000);
    EXPECT_EQ(decimator.factor(), 6);
    std::vector<float> inBand;
    decimator.Push(Tone(48000, 1000, 1), inBand);
    EXPECT_NEAR(Power(inBand, 100), 0.125, 0.125 * 0.03);
    BandDecimator other(48000);
    std::vector<float> folded;
    // 6 kHz would land on 2 kHz at 8 kHz.
    other.Push(Tone(48000, 6000, 1), folded);
    EXPECT_LT(Power(folded, 100), 0.125 * 1e-4);
}

TEST(BandDecimator, DamagedSamplesBecomeSilenceOrAreClipped) {
    BandDecimator decimator(8000);
    std::vector<float> out;
    const std::vector<float> in = {std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(), 3e20f, 0.5f};
    decimator.Push(in, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    // Its square stays finite.
    EXPECT_TRUE(std::isfinite(out[2] * out[2]));
    EXPECT_EQ(out[3], 0.5f);
}

// Outputs are filtered several at once where enough input is held, one by
// one at the end of a block: each comes out the same either way, so the
// output does not depend on how the input was cut into blocks.
TEST(BandDecimator, OutputIsTheSameWhateverTheBlocksOfInput) {
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, 0.3f);
    for (const double rate : {16000.0, 44100.0, 48000.0}) {
        std::vector<float> in(static_cast<std::size_t>(rate / 2));
        for (float& x : in) {
            x = noise(random);
        }
        BandDecimator whole(rate);
        std::vector<float> once;
        whole.Push(in, once);
        BandDecimator pieces(rate);
        std::vector<float> inPieces;
        std::size_t size = 1;
        for (std::size_t n = 0; n < in.size(); n += size, size = size * 3 % 1009 + 1) {
            pieces.Push(std::span<const float>(in).subspan(n, std::min(size, in.size() - n)),
                        inPieces);
        }
        EXPECT_EQ(once, inPieces) << rate;
    }
}

// At a rate it decimates, in blocks of any size: a damaged sample filters
// as the silence or the clipped value it stands for, and nothing else moves.
TEST(BandDecimator, DamagedSamplesFilterAsTheirCleanValues) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const struct {
        float damaged;
        float clean;
    } cases[] = {{kNan, 0.0f}, {kInf, 0.0f}, {-kInf, 0.0f}, {3e20f, 1e4f}, {-3e20f, -1e4f}};
    for (const auto& c : cases) {
        std::vector<float> damaged = Tone(48000, 1000, 0.2);
        std::vector<float> clean = damaged;
        for (std::size_t n = 17; n < damaged.size(); n += 1001) {
            damaged[n] = c.damaged;
            clean[n] = c.clean;
        }
        BandDecimator a(48000);
        BandDecimator b(48000);
        std::vector<float> fromDamaged;
        std::vector<float> fromClean;
        for (std::size_t n = 0; n < damaged.size(); n += 777) {
            const std::size_t size = std::min<std::size_t>(777, damaged.size() - n);
            a.Push(std::span<const float>(damaged).subspan(n, size), fromDamaged);
        }
        b.Push(clean, fromClean);
        EXPECT_EQ(fromDamaged, fromClean) << c.damaged;
    }
}

// Counted or selected, the k-th smallest is the value std::nth_element puts
// at k, for every k: with ties, with negatives and zeros of either sign,
// with one value, beyond the sizes that are counted (where the k-th may lie
// inside the bracket of a few values or either side of it), with many
// ties and infinities there, and with a NaN, which only a full selection
// places (the same as std::nth_element's, NaN or not).
TEST(NthSmallest, IsTheValueNthElementPutsThere) {
    std::mt19937 random(5);
    std::exponential_distribution<float> power(1.0f);
    std::vector<std::vector<float>> cases = {
        {3.0f},
        {2.0f, 2.0f, 2.0f, 2.0f},
        {1.0f, -1.0f, 0.0f, -0.0f, 1.0f, 5.0f, -7.5f},
        {4.0f, 1.0f, 4.0f, 1.0f, 4.0f, 1.0f, 2.0f, 2.0f},
    };
    for (const std::size_t n : {31, 32, 44, 64, 65, 180, 238}) {
        std::vector<float> values(n);
        for (float& v : values) {
            v = power(random);
        }
        // Ties among the middle values.
        values[n / 3] = values[n / 2];
        cases.push_back(values);
    }
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kFew[] = {-kInf, -1.0f, 0.0f, -0.0f, 2.0f, 2.0f, kInf};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFew) - 1);
    std::vector<float> tied(97);
    for (float& v : tied) {
        v = kFew[pick(random)];
    }
    cases.push_back(tied);
    std::vector<float> withNan = cases.back();
    withNan[40] = std::numeric_limits<float>::quiet_NaN();
    cases.push_back(withNan);
    for (const std::vector<float>& values : cases) {
        for (std::size_t k = 0; k < values.size(); ++k) {
            std::vector<float> sorted = values;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(k),
                             sorted.end());
            const float got = NthSmallest(values, k);
            EXPECT_TRUE(got == sorted[k] || (got != got && sorted[k] != sorted[k]))
                << values.size() << " values, k " << k << ": " << got << " for " << sorted[k];
        }
    }
}

TEST(BandSpectrum, FloorIsTheNoiseAndAToneShowsItsSnr) {
    constexpr double rate = 8000;
    // Noise of variance 0.01; a tone at 0 dB in 2500 Hz has power
    // 0.01 * 2500 / 4000.
    std::vector<float> x = Tone(rate, 1000, 20, std::sqrt(2 * 0.01 * 2500 / 4000));
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    for (float& v : x) {
        v += normal(random);
    }
    BandSpectrum spectrum(rate);
    EXPECT_GE(rate / spectrum.hop(), 20.0);  // rows a second, for a waterfall
    double level = 0;
    double floor = 0;
    int frames = 0;
    for (std::int64_t i = 0; (i + 2) * spectrum.hop() <= static_cast<std::int64_t>(x.size()); ++i) {
        const SpectrumFrame& frame = spectrum.Analyse(i, x.data() + i * spectrum.hop());
        if (i > 300) {
            level += frame.level[static_cast<std::size_t>(std::lround(spectrum.BinOf(1000)))];
            floor += frame.bandFloor;
            ++frames;
        }
    }
    EXPECT_NEAR(floor / frames, 0.01, 0.001);
    EXPECT_NEAR(spectrum.SnrDbOfLevel(level / frames), 0, 1.5);
}

// Noise of variance 0.01 after `before` seconds of something quieter: the
// floor is that noise within seconds, not minutes.
TEST(BandSpectrum, FloorFollowsNoiseAfterSilenceOrAQuieterStart) {
    constexpr double rate = 8000;
    for (const double quietDb : {-200.0, -15.0}) {
        for (const double before : {0.06, 5.0}) {
            std::mt19937 random(5);
            std::normal_distribution<float> normal(0.0f, 1.0f);
            std::vector<float> x(static_cast<std::size_t>((before + 10) * rate));
            const auto quiet = static_cast<float>(0.1 * std::pow(10.0, quietDb / 20));
            for (std::size_t i = 0; i < x.size(); ++i) {
                x[i] = normal(random) * (static_cast<double>(i) < before * rate ? quiet : 0.1f);
            }
            BandSpectrum spectrum(rate);
            double floor = 0;
            int frames = 0;
            for (std::int64_t i = 0;
                 (i + 2) * spectrum.hop() <= static_cast<std::int64_t>(x.size()); ++i) {
                const SpectrumFrame& frame = spectrum.Analyse(i, x.data() + i * spectrum.hop());
                if (static_cast<double>(i * spectrum.hop()) > (before + 8) * rate) {
                    floor += frame.bandFloor;
                    ++frames;
                }
            }
            EXPECT_NEAR(floor / frames, 0.01, 0.002) << quietDb << " dB for " << before << " s";
        }
    }
}

TEST(ToneTracker, FollowsASlideAndTellsKeyingFromACarrier) {
    constexpr double frame = 0.032;
    ToneTracker keyed(1000, 100, frame);
    ToneTracker carrier(2000, 100, frame);
    double hz = 1000;
    for (int i = 0; i < 200; ++i) {
        hz += 150 * frame;
        // Key down three frames in five, as CW roughly is.
        if (i % 5 < 3) {
            keyed.Hit(hz, 100, false);
        } else {
            keyed.Miss();
        }
        carrier.Hit(2000, 100, false);
    }
    EXPECT_NEAR(keyed.hz(), hz, 10);
    EXPECT_NEAR(keyed.rate(), 150, 15);
    EXPECT_TRUE(keyed.Keyed());
    EXPECT_FALSE(carrier.Keyed());
}

// Spectra with ideal peaks: the finder alone.
struct IdealBand {
    BandSpectrum geometry{8000};
    SpectrumFrame frame;
    std::int64_t index = 0;
    IdealBand() {
        frame.level.assign(static_cast<std::size_t>(geometry.bins()), 1.0f);
        frame.floor.assign(frame.level.size(), 1.0f);
        frame.power = frame.level;
    }
    const SpectrumFrame& Next(const std::vector<std::pair<double, float>>& peaks) {
        std::fill(frame.level.begin(), frame.level.end(), 1.0f);
        for (const auto& [hz, level] : peaks) {
            const double bin = geometry.BinOf(hz);
            for (int k = static_cast<int>(bin) - 2; k <= static_cast<int>(bin) + 3; ++k) {
                if (k >= 0 && k < geometry.bins()) {
                    const double d = k - bin;
                    frame.level[static_cast<std::size_t>(k)] +=
                        static_cast<float>(level * std::exp(-d * d));
                }
            }
        }
        frame.index = index++;
        return frame;
    }
};

TEST(SignalFinder, FollowsTheKeyedToneThroughAStepAndNeverTheCarrier) {
    IdealBand band;
    SignalFinder finder(band.geometry);
    std::vector<int> keyed;
    std::vector<int> ended;
    double hz = 1200;
    for (int i = 0; i < 600; ++i) {
        if (i == 300) {
            hz += 100;  // a correction step
        }
        std::vector<std::pair<double, float>> peaks = {{1700, 100.0f}};
        if (i % 6 < 3) {
            peaks.emplace_back(hz, 100.0f);
        }
        const FinderEvents events = finder.Step(band.Next(peaks));
        keyed.insert(keyed.end(), events.keyed.begin(), events.keyed.end());
        ended.insert(ended.end(), events.ended.begin(), events.ended.end());
    }
    ASSERT_EQ(keyed.size(), 1u);
    EXPECT_TRUE(ended.empty());
    EXPECT_NEAR(finder.ToneAt(keyed[0], 598), 1300, 5);
    for (const TrackView& track : finder.Tracks()) {
        EXPECT_EQ(track.keyed, track.id == keyed[0]);
    }
}

// A correction step that the weak elements just after it could not
// confirm: once a strong element confirms the jump, the frames keyed down
// at the new tone before it, which the channel heard at the old one, are
// reported unheard. A step confirmed at once leaves nothing unheard.
TEST(SignalFinder, FramesKeyedAtTheNewToneBeforeALateJumpAreUnheard) {
    for (const auto& [firstLevel, late] : {std::pair{7.5f, true}, std::pair{50.0f, false}}) {
        IdealBand band;
        SignalFinder finder(band.geometry);
        std::vector<int> keyed;
        std::vector<UnheardSpan> unheard;
        for (int i = 0; i < 400; ++i) {
            std::vector<std::pair<double, float>> peaks;
            if (i % 6 < 3) {
                peaks.emplace_back(i < 300 ? 1200 : 1250, i >= 300 && i < 306 ? firstLevel : 50.0f);
            }
            const FinderEvents events = finder.Step(band.Next(peaks));
            keyed.insert(keyed.end(), events.keyed.begin(), events.keyed.end());
            unheard.insert(unheard.end(), events.unheard.begin(), events.unheard.end());
        }
        ASSERT_EQ(keyed.size(), 1u);
        EXPECT_NEAR(finder.ToneAt(keyed[0], 398), 1250, 5);
        if (!late) {
            EXPECT_TRUE(unheard.empty());
            continue;
        }
        ASSERT_EQ(unheard.size(), 1u);
        EXPECT_EQ(unheard[0].id, keyed[0]);
        EXPECT_EQ(unheard[0].fromFrame, 300);
        EXPECT_EQ(unheard[0].endFrame, 306);
    }
}

// A key-down that falls on a correction step smears over the old tone and
// the new: a second tracker starts on the old tone, steps after the signal
// and may take it over before either has judged it keyed. The one that
// stays still knows the signal's tones from its first mark (regression: the
// header of a beacon went through the channel at a tone two steps off),
// back to where the other's record was further off than a step from where
// it started itself (that may have been another signal).
TEST(SignalFinder, ATrackerThatTakesASignalOverKnowsItsTonesFromItsStart) {
    struct Case {
        double firstHz;  // frames 0 to 9 (the step falls in a gap: heard at 12)
        std::int64_t created;
        double toneAt5;
    };
    for (const Case& c : {Case{1350, 0, 1350}, Case{1450, 12, 1350}}) {
        IdealBand band;
        SignalFinder finder(band.geometry);
        std::vector<int> keyed;
        for (int i = 0; i < 300; ++i) {
            const double hz = i < 10 ? c.firstHz : i < 20 ? 1350 : i < 40 ? 1250 : 1150;
            std::vector<std::pair<double, float>> peaks;
            // At the step the new tone grows stronger, and its tracker
            // chooses first.
            if (i % 6 < 3 || i == 40) {
                peaks.emplace_back(hz, i < 40 ? 50.0f : 120.0f);
            }
            if (i == 40) {
                peaks.emplace_back(1250, 80.0f);
            }
            const FinderEvents events = finder.Step(band.Next(peaks));
            keyed.insert(keyed.end(), events.keyed.begin(), events.keyed.end());
        }
        ASSERT_EQ(keyed.size(), 1u);
        // The tracker started on the old tone at frame 40 is the one that
        // stays.
        EXPECT_GT(keyed[0], 1);
        const std::vector<TrackView> tracks = finder.Tracks();
        const auto stays = std::find_if(tracks.begin(), tracks.end(),
                                        [&](const TrackView& t) { return t.id == keyed[0]; });
        ASSERT_NE(stays, tracks.end());
        EXPECT_EQ(stays->createdFrame, c.created) << c.firstHz;
        EXPECT_NEAR(finder.ToneAt(keyed[0], 5), c.toneAt5, 5) << c.firstHz;
        EXPECT_NEAR(finder.ToneAt(keyed[0], 30), 1250, 5) << c.firstHz;
        // Where the stayer began, beside the signal, the other's record.
        EXPECT_NEAR(finder.ToneAt(keyed[0], 41), 1150, 5) << c.firstHz;
        EXPECT_NEAR(finder.ToneAt(keyed[0], 200), 1150, 5) << c.firstHz;
    }
}

// A signal keyed, silent for a while, and a new transmission that begins
// out of its tracker's reach and steps onto its tone: the tracker that
// followed the new one from its first mark keeps it, with its record of
// the tone; the old one, silent since, is let go (regression: the old one
// stayed, and the first marks of the new one went through its channel at
// its old tone).
TEST(SignalFinder, ANewTransmissionSteppingOntoASilentSignalsToneKeepsItsOwnTracker) {
    IdealBand band;
    SignalFinder finder(band.geometry);
    const double frameSeconds = band.geometry.hop() / 8000.0;
    const auto at = [&](double seconds) { return static_cast<int>(seconds / frameSeconds); };
    std::vector<int> keyed;
    std::vector<int> ended;
    for (int i = 0; i < at(15); ++i) {
        const bool sending = i < at(4) || i >= at(6);
        const double hz = i < at(4) ? 1400 : i < at(7) ? 1620 : i < at(7.8) ? 1510 : 1400;
        std::vector<std::pair<double, float>> peaks;
        if (sending && i % 6 < 3) {
            peaks.emplace_back(hz, 50.0f);
        }
        const FinderEvents events = finder.Step(band.Next(peaks));
        keyed.insert(keyed.end(), events.keyed.begin(), events.keyed.end());
        ended.insert(ended.end(), events.ended.begin(), events.ended.end());
    }
    ASSERT_EQ(keyed.size(), 2u);
    EXPECT_EQ(ended, std::vector<int>{keyed[0]});
    EXPECT_NEAR(finder.ToneAt(keyed[1], at(6.5)), 1620, 5);
    EXPECT_NEAR(finder.ToneAt(keyed[1], at(7.5)), 1510, 5);
    EXPECT_NEAR(finder.ToneAt(keyed[1], at(14)), 1400, 5);
}

TEST(SignalFinder, AToneThatStopsIsLetGo) {
    IdealBand band;
    SignalFinder finder(band.geometry);
    int keyed = 0;
    int ended = 0;
    for (int i = 0; i < 600; ++i) {
        std::vector<std::pair<double, float>> peaks;
        if (i < 200 && i % 4 < 2) {
            peaks.emplace_back(900, 50.0f);
        }
        const FinderEvents events = finder.Step(band.Next(peaks));
        keyed += static_cast<int>(events.keyed.size());
        ended += static_cast<int>(events.ended.size());
    }
    EXPECT_EQ(keyed, 1);
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(finder.Tracks().empty());
}

TEST(SignalChannel, PassesItsToneAndStopsANeighbour) {
    auto design = std::make_shared<const ChannelDesign>(DesignChannel(8000));
    EXPECT_GE(design->decoderRate, kMinSampleRate);
    auto outputPower = [&](double hz) {
        const std::vector<float> x = Tone(8000, hz, 2, 1.0);
        std::vector<float> heard;
        // The channel hands the decoder its samples: watch them through a
        // decoder-rate tone's power, with no fill noise.
        SignalChannel channel(design, 0, [](DecodedLine, double) {});
        channel.Process(
            x.data(), x.size(), [](double) { return 1000.0; }, 0.0);
        return channel.OutputPower();
    };
    EXPECT_NEAR(outputPower(1000), 0.5, 0.05);
    EXPECT_LT(outputPower(1150), 0.5 * 1e-3);
}

TEST(LineOrder, HandsOverInOrderOfStartAndOneReadingOfATransmission) {
    std::vector<DecodedLine> out;
    LineOrder order([&](const DecodedLine& line) { out.push_back(line); });
    auto line = [](double start, double hz, const char* text, bool beacon) {
        DecodedLine l;
        l.startSeconds = start;
        l.toneHz = hz;
        l.text = text;
        l.beacon = beacon;
        l.confidence.assign(l.text.size(), 5.0f);
        return l;
    };
    order.Add(line(20, 700, "LATER", false));
    order.Add(line(10, 1200, "QX1Z", false));
    order.Add(line(10.2, 1210, "QX1ZNVVANTREL", true));  // the same, heard twice
    order.Release([](int) { return 15.0; });
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].text, "QX1ZNVVANTREL");
    order.Add(line(10.1, 1205, "QX", false));  // late duplicate of what went
    order.Flush();
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].text, "LATER");
}

}  // namespace
}  // namespace vantrel::cw
