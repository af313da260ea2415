// The skimmer end to end: a beacon among other signals, moved by Doppler,
// at 0 dB in 2500 Hz and 20 WPM, twelve beacons a recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "band_synth.h"
#include "beacon_score.h"
#include "cw_synth.h"
#include "skimmer.h"

namespace vantrel::cw {
namespace {

struct Heard {
    std::vector<DecodedLine> lines;
    std::vector<SpectrumRow> rows;
    std::vector<std::vector<FollowedSignal>> signals;
};

class Recorder : public ReceiverObserver {
public:
    explicit Recorder(Heard& heard) : m_heard(heard) {}
    void SpectrumRowReady(const SpectrumRow& row) override { m_heard.rows.push_back(row); }
    void SignalsChanged(std::span<const FollowedSignal> signals) override {
        m_heard.signals.emplace_back(signals.begin(), signals.end());
    }

private:
    Heard& m_heard;
};

Heard Skim(const std::vector<float>& audio, double rate, bool observe) {
    Heard heard;
    Recorder recorder(heard);
    Skimmer skimmer(
        rate, [&](const DecodedLine& line) { heard.lines.push_back(line); },
        observe ? &recorder : nullptr);
    // In uneven blocks, as a sound card gives them.
    for (std::size_t at = 0; at < audio.size();) {
        const std::size_t n = std::min<std::size_t>(audio.size() - at, 3000 + at % 1777);
        skimmer.Feed(std::span<const float>(audio).subspan(at, n));
        at += n;
    }
    skimmer.Finish();
    return heard;
}

struct Condition {
    const char* name;
    synth::Neighbour neighbour;
    synth::Motion motion;
    double clicksPerSecond = 0;
    double spinFadeDb = 0;  // a tumbling satellite's nulls, every 3.3 s
};

class SkimmerCondition : public ::testing::TestWithParam<Condition> {};

TEST_P(SkimmerCondition, DeliversElevenOfTwelveBeaconsAndNoWrongChannelUnmarked) {
    synth::SceneSetup setup;
    setup.neighbour = GetParam().neighbour;
    setup.motion = GetParam().motion;
    setup.clicksPerSecond = GetParam().clicksPerSecond;
    setup.fading.fadeDb = GetParam().spinFadeDb;
    setup.fading.fadeHz = 0.3;
    setup.fading.spin = true;
    setup.seed = 11;
    const synth::Scene scene = synth::MakeScene(setup);
    const Heard heard = Skim(scene.audio, setup.sampleRate, false);
    const synth::BeaconScore score =
        synth::ScoreBeacons(scene.beacons, scene.beaconStarts, heard.lines);
    EXPECT_GE(score.delivered, 11);
    EXPECT_EQ(score.wrongUnmarked, 0);
    EXPECT_EQ(score.falseBeacons, 0);
    EXPECT_TRUE(std::is_sorted(heard.lines.begin(), heard.lines.end(),
                               [](const DecodedLine& a, const DecodedLine& b) {
                                   return a.startSeconds < b.startSeconds;
                               }));
}

INSTANTIATE_TEST_SUITE_P(
    Band, SkimmerCondition,
    ::testing::Values(
        Condition{"CarrierAsStrongBefore", synth::Neighbour::Carrier, synth::Motion::Steady},
        Condition{"QsoSixDbStrongerBefore", synth::Neighbour::Qso, synth::Motion::Steady},
        Condition{"SwingOf800HzAt100HzPerSecond", synth::Neighbour::None, synth::Motion::Swing},
        Condition{"StepsOf50HzEverySecond", synth::Neighbour::None, synth::Motion::Steps},
        // Clicks once cost most beacons: the channels' narrow filters spread
        // each over a dot before the decoder could blank it.
        Condition{"ClicksOncePerSecond", synth::Neighbour::None, synth::Motion::Steady, 1},
        Condition{"SpinFading20Db", synth::Neighbour::None, synth::Motion::Steady, 0, 20}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Skimmer, BeaconAndConversationComeOutAsLinesOfTheirOwnTones) {
    synth::SceneSetup setup;
    setup.neighbour = synth::Neighbour::Qso;
    setup.beacons = 2;
    setup.snrDb = 10;
    const synth::Scene scene = synth::MakeScene(setup);
    const Heard heard = Skim(scene.audio, setup.sampleRate, false);
    int beacons = 0;
    int conversation = 0;
    for (const DecodedLine& line : heard.lines) {
        const bool atBeacon = std::abs(line.toneHz - setup.beaconHz) < 30;
        const bool atQso = std::abs(line.toneHz - (setup.beaconHz + setup.qsoOffsetHz)) < 40;
        EXPECT_TRUE(atBeacon || atQso) << line.toneHz << " " << line.text;
        beacons += atBeacon && line.beacon ? 1 : 0;
        conversation += atQso && !line.beacon ? 1 : 0;
    }
    EXPECT_EQ(beacons, 2);
    EXPECT_GE(conversation, 3);
}

// A strong beacon as a lossy codec leaves it: the recording begins with the
// codec's silence, and the codec's noise across the band rises while the key
// is down. No noise peak may become a signal of its own.
struct CodecCase {
    const char* name;
    double silentSeconds;  // of digital silence before the recording
    double keyedNoiseDb;   // the keyed noise's power under the tone's
};

class SkimmerAfterCodec : public ::testing::TestWithParam<CodecCase> {};

TEST_P(SkimmerAfterCodec, OnlyTheStrongBeaconComesOut) {
    constexpr double rate = 8000;
    const std::string beacon = synth::RandomBeacon(21);
    std::vector<float> clean;
    synth::Keying keying;
    keying.wpm = 20;
    synth::Tone tone;
    tone.hz = 700;
    tone.amplitude = 0.3;
    const synth::Transmission sent = synth::AddCw(clean, rate, beacon, 1.0, keying, tone, 5);
    clean.resize(static_cast<std::size_t>((sent.endSeconds + 4) * rate), 0.0f);
    // The key's envelope: the tone's power over 5 ms, over its key-down power.
    std::vector<float> audio(clean.size(), 0.0f);
    synth::AddNoise(audio, rate, sent.keyDownPower, 20, 6);
    std::mt19937 random(7);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    const auto span = static_cast<std::size_t>(0.005 * rate);
    const double keyedPower = sent.keyDownPower * std::pow(10.0, -GetParam().keyedNoiseDb / 10);
    double energy = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        energy += static_cast<double>(clean[i]) * clean[i];
        if (i >= span) {
            energy -= static_cast<double>(clean[i - span]) * clean[i - span];
        }
        const double key =
            std::clamp(energy / static_cast<double>(span) / sent.keyDownPower, 0.0, 1.0);
        audio[i] += clean[i] + static_cast<float>(std::sqrt(key * keyedPower)) * normal(random);
    }
    const auto silent = static_cast<std::size_t>(GetParam().silentSeconds * rate);
    std::fill(audio.begin(), audio.begin() + static_cast<std::ptrdiff_t>(silent), 0.0f);
    const Heard heard = Skim(audio, rate, false);
    ASSERT_FALSE(heard.lines.empty());
    for (const DecodedLine& line : heard.lines) {
        EXPECT_NEAR(line.toneHz, 700, 30) << line.text;
    }
    EXPECT_TRUE(std::any_of(heard.lines.begin(), heard.lines.end(),
                            [&](const DecodedLine& line) { return line.text == beacon; }));
}

INSTANTIATE_TEST_SUITE_P(
    Band, SkimmerAfterCodec,
    ::testing::Values(CodecCase{"KeyedNoise27DbUnder", 0, 27},
                      CodecCase{"SilenceFirstThenKeyedNoise20DbUnder", 0.06, 20},
                      CodecCase{"SilenceFirstThenKeyedNoise27DbUnder", 0.06, 27}),
    [](const auto& info) { return std::string(info.param.name); });

// A weak beacon keyed while a far stronger station sends elsewhere in the
// band is a signal of its own, though their key-down often coincides.
TEST(Skimmer, WeakBeaconKeyedWithAFarStrongerStationComesOut) {
    constexpr double rate = 8000;
    const std::string beacon = synth::RandomBeacon(31);
    std::vector<float> audio;
    synth::Keying keying;
    synth::Tone tone;
    tone.hz = 1400;
    tone.amplitude = 0.01;
    const synth::Transmission sent = synth::AddCw(audio, rate, beacon, 2.0, keying, tone, 8);
    synth::Keying fast;
    fast.wpm = 24;
    synth::AddKeyedOnPath(audio, rate, synth::RandomQsoText(9), 1.0, fast, synth::SteadyPath(700),
                          0.2, 10);
    audio.resize(std::max(audio.size(), static_cast<std::size_t>((sent.endSeconds + 4) * rate)));
    synth::AddNoise(audio, rate, sent.keyDownPower, 3, 11);
    const Heard heard = Skim(audio, rate, false);
    EXPECT_TRUE(std::any_of(heard.lines.begin(), heard.lines.end(), [&](const DecodedLine& line) {
        return std::abs(line.toneHz - 1400) < 30 && line.text == beacon;
    }));
}

// A beacon that returns at its tone after a minute of silence is read from
// its first letter: its first key-down, beginning inside a spectrum frame,
// smears over the bins beside the tone, and the signal must be decoded at
// the tone of the tracker that sat on it, not of one started on the smear.
TEST(Skimmer, BeaconReturningAtItsToneReadsFromItsFirstLetter) {
    constexpr double rate = 48000;
    constexpr double period = 80;
    synth::Keying keying;
    keying.wpm = 22;
    keying.jitter = 0.05;
    synth::Tone tone;
    tone.amplitude = 0.3;
    std::vector<float> audio;
    std::vector<std::string> sent;
    for (const std::uint64_t seed : {114, 115}) {
        std::vector<float> piece;
        sent.push_back(synth::RandomBeacon(seed));
        const synth::Transmission t = synth::AddCw(piece, rate, sent.back(), 2, keying, tone, seed);
        piece.resize(static_cast<std::size_t>(period * rate), 0.0f);
        synth::AddNoise(piece, rate, t.keyDownPower, 15, seed + 1000);
        audio.insert(audio.end(), piece.begin(), piece.end());
    }
    const Heard heard = Skim(audio, rate, false);
    ASSERT_EQ(heard.lines.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(heard.lines[i].text, sent[i]);
    }
}

TEST(Skimmer, SteadyCarrierAloneGivesNoLines) {
    std::vector<float> audio(static_cast<std::size_t>(8000 * 60), 0.0f);
    synth::AddCarrier(audio, 8000, 900, 0.05, 0, 60);
    synth::AddNoise(audio, 8000, 0.05 * 0.05 / 2, 10, 4);
    EXPECT_TRUE(Skim(audio, 8000, false).lines.empty());
}

TEST(Skimmer, TenMinutesOfNoiseGiveNoLines) {
    std::vector<float> audio(static_cast<std::size_t>(8000 * 600), 0.0f);
    synth::AddNoise(audio, 8000, 0.5, 0, 17);
    EXPECT_TRUE(Skim(audio, 8000, false).lines.empty());
}

TEST(Skimmer, ReceiverSeesTheBandAndTheFollowedSignal) {
    synth::SceneSetup setup;
    setup.sampleRate = 48000;
    setup.beacons = 1;
    setup.neighbour = synth::Neighbour::Carrier;
    const synth::Scene scene = synth::MakeScene(setup);
    const Heard heard = Skim(scene.audio, setup.sampleRate, true);
    const double seconds = static_cast<double>(scene.audio.size()) / setup.sampleRate;
    EXPECT_GE(static_cast<double>(heard.rows.size()), 20 * (seconds - 1));
    ASSERT_FALSE(heard.rows.empty());
    const SpectrumRow& row = heard.rows.back();
    EXPECT_LE(row.firstHz, 200 + row.binHz);
    EXPECT_GE(row.firstHz + row.binHz * static_cast<double>(row.levelDb.size()), 3000 - row.binHz);
    // The carrier stands far over the floor; the input level is that of the audio.
    const auto carrierBin = static_cast<std::size_t>(
        std::lround((setup.beaconHz + setup.carrierOffsetHz - row.firstHz) / row.binHz));
    EXPECT_GT(row.levelDb[carrierBin], 15);
    EXPECT_LT(row.inputDbfs, -10);
    EXPECT_GT(row.inputDbfs, -60);
    // The beacon is followed (the carrier never), with its tone, SNR and speed.
    bool seen = false;
    for (const auto& signals : heard.signals) {
        for (const FollowedSignal& s : signals) {
            EXPECT_NEAR(s.toneHz, setup.beaconHz, 20);
            if (s.wpm > 0) {
                seen = true;
                EXPECT_NEAR(s.wpm, 20, 3);
                EXPECT_NEAR(s.snrDb, 0, 4);
            }
        }
    }
    EXPECT_TRUE(seen);
    ASSERT_EQ(heard.lines.size(), 1u);
    EXPECT_TRUE(heard.lines[0].beacon);
}

// A fade takes a beacon away for five seconds, while another station calls
// CQ: the beacon's decoder holds its line open through the silence, and the
// call, which began after the beacon, still comes out after it.
TEST(Skimmer, LinesComeOutInTheOrderTheyBeganThoughABeaconIsHeldThroughAFade) {
    constexpr double rate = 8000;
    synth::Keying keying;
    keying.jitter = 0.05;
    synth::Tone beaconTone;
    beaconTone.hz = 800;
    beaconTone.amplitude = 0.3;
    synth::Tone callTone = beaconTone;
    callTone.hz = 1500;
    std::vector<float> beacon;
    const std::string sent = synth::RandomBeacon(7);
    const synth::Transmission t = synth::AddCw(beacon, rate, sent, 2, keying, beaconTone, 1);
    std::fill(beacon.begin() + static_cast<std::ptrdiff_t>(12 * rate),
              beacon.begin() + static_cast<std::ptrdiff_t>(17 * rate), 0.0f);
    std::vector<float> audio;
    synth::AddCw(audio, rate, "CQ DE W1AW", 12.5, keying, callTone, 2);
    audio.resize(beacon.size() + static_cast<std::size_t>(4 * rate), 0.0f);
    for (std::size_t i = 0; i < beacon.size(); ++i) {
        audio[i] += beacon[i];
    }
    synth::AddNoise(audio, rate, t.keyDownPower, 10, 3);
    const Heard heard = Skim(audio, rate, false);
    ASSERT_EQ(heard.lines.size(), 2u);
    EXPECT_TRUE(heard.lines[0].beacon) << heard.lines[0].text;
    EXPECT_LT(heard.lines[0].startSeconds, heard.lines[1].startSeconds);
    EXPECT_EQ(heard.lines[1].text, "CQ DE W1AW");
}

TEST(Skimmer, TakesTheDecodersRatesOnly) {
    EXPECT_THROW(Skimmer(5000, {}), std::invalid_argument);
    EXPECT_NO_THROW(Skimmer(6000, {}));
    EXPECT_NO_THROW(Skimmer(384000, {}));
}

}  // namespace
}  // namespace vantrel::cw
