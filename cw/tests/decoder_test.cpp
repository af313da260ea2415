// The decoder on generated signals: 8 kHz and short, so that the whole set
// stays fast under the sanitizers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "beacon_decoder.h"
#include "cw_decoder.h"
#include "cw_synth.h"
#include "morse.h"

namespace vantrel::cw {
namespace {

constexpr double kRate = 8000;

std::vector<DecodedLine> Decode(const std::vector<float>& audio, double rate = kRate) {
    std::vector<DecodedLine> lines;
    Decoder decoder(rate, [&](const DecodedLine& line) { lines.push_back(line); });
    decoder.Feed(audio);
    decoder.Finish();
    return lines;
}

// Text, then silence long enough to end the line, noise over all of it.
struct Recording {
    std::vector<float> audio;
    synth::Transmission sent;
};

Recording Make(std::string_view text, const synth::Keying& keying, const synth::Tone& tone,
               double snrDb, std::uint64_t seed, double start = 1.5) {
    Recording r;
    r.sent = synth::AddCw(r.audio, kRate, text, start, keying, tone, seed);
    r.audio.resize(r.audio.size() + static_cast<std::size_t>(2 * kRate), 0.0f);
    if (snrDb < 100) {
        synth::AddNoise(r.audio, kRate, r.sent.keyDownPower, snrDb, seed + 1);
    }
    return r;
}

TEST(CwDecoder, CleanBeaconAt20WpmDecodesExactlyWithItsTime) {
    const std::string beacon = synth::RandomBeacon(1);
    const Recording r = Make(beacon, {}, {}, 1000, 7);
    const auto lines = Decode(r.audio);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, beacon);
    EXPECT_TRUE(lines[0].beacon);
    EXPECT_TRUE(DecodeBeaconLine(lines[0].text).has_value());
    EXPECT_NEAR(lines[0].startSeconds, r.sent.startSeconds, 0.03);
    EXPECT_EQ(lines[0].confidence.size(), lines[0].text.size());
    EXPECT_GT(lines[0].snrDb, 15);
}

TEST(CwDecoder, DriftingFadingBeaconAt0DbDecodesExactly) {
    const std::string beacon = synth::RandomBeacon(2);
    synth::Keying keying;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.hz = 900;
    tone.driftRate = 20;
    tone.fadeDb = 10;
    tone.fadeHz = 0.2;
    const Recording r = Make(beacon, keying, tone, 0, 11);
    const auto lines = Decode(r.audio);
    ASSERT_EQ(lines.size(), 1u);
    // Every character right. In the fading's troughs (-10 dB) a character
    // may fall short of the sure level: then a '*' marks it, and the line is
    // still a beacon.
    std::string heard = lines[0].text;
    std::erase(heard, '*');
    EXPECT_EQ(heard, beacon);
    EXPECT_TRUE(lines[0].beacon);
    EXPECT_EQ(JudgeBeaconLine(lines[0].text).verdict, LineVerdict::Beacon);
    EXPECT_NEAR(lines[0].snrDb, 0, 2.5);
}

// The heard characters of a line, each with whether a '*' follows it.
struct MarkedChar {
    char character;
    bool marked;
    float confidence;
};

std::vector<MarkedChar> Characters(const DecodedLine& line) {
    std::vector<MarkedChar> out;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        if (line.text[i] == '*') {
            EXPECT_FALSE(out.empty() || out.back().marked) << line.text;
            if (!out.empty()) {
                out.back().marked = true;
            }
        } else if (line.text[i] != ' ') {
            out.push_back({line.text[i], false, line.confidence[i]});
        }
    }
    return out;
}

// Where the key was down, in seconds, for text sent without jitter from
// start at wpm: a word gap of 7 units, a character gap of 3.
std::vector<std::pair<double, double>> KeyedIntervals(std::string_view text, double start,
                                                      double wpm) {
    const double unit = 1.2 / wpm;
    std::vector<std::pair<double, double>> keyed;
    double t = start;
    double gap = 0;
    for (const char c : text) {
        if (c == ' ') {
            gap = 7;
            continue;
        }
        t += keyed.empty() ? 0 : std::max(gap, 3.0) * unit;
        gap = 0;
        for (std::size_t e = 0; e < MorsePattern(c).size(); ++e) {
            t += e > 0 ? unit : 0;
            const double on = (MorsePattern(c)[e] == '-' ? 3 : 1) * unit;
            keyed.emplace_back(t, t + on);
            t += on;
        }
    }
    return keyed;
}

// A follower upstream that lost the tone for a moment (a correction step
// it took late) cut the first dash of a 'B' in two: heard alone, the
// decoder reads a sure '5' (-... as .....). Told that those samples were
// not heard, it reads the character from the rest, and marks it.
TEST(CwDecoder, SamplesToldUnheardCarryNoEvidenceAndTheirCharacterIsMarked) {
    const std::string beacon =
        "QX1ZNVVANTREL 3 7 24 9EB1 40 6C 2E81 37A0 C4D2 17 52 90 0B3F "
        "E8D1 6A 04 2F 81";
    const std::size_t bAt = beacon.find('B');
    std::size_t element = 0;
    for (std::size_t i = 0; i < bAt; ++i) {
        element += MorsePattern(beacon[i]).size();
    }
    const auto [dashOn, dashOff] = KeyedIntervals(beacon, 1.5, 20)[element];
    const double unit = (dashOff - dashOn) / 3;
    for (const bool told : {false, true}) {
        Recording r = Make(beacon, {}, {}, 1000, 5);
        for (auto n = static_cast<std::size_t>((dashOn + unit) * kRate);
             n < static_cast<std::size_t>((dashOn + 2 * unit) * kRate); ++n) {
            r.audio[n] = 0;
        }
        synth::AddNoise(r.audio, kRate, r.sent.keyDownPower, 10, 6);
        std::vector<DecodedLine> lines;
        Decoder decoder(kRate, [&](const DecodedLine& line) { lines.push_back(line); });
        if (told) {
            decoder.Unheard((dashOn + 0.5 * unit) * kRate, (dashOn + 2.5 * unit) * kRate);
        }
        decoder.Feed(r.audio);
        decoder.Finish();
        ASSERT_EQ(lines.size(), 1u) << told;
        std::string sent = beacon;
        std::erase(sent, ' ');
        const std::vector<MarkedChar> heard = Characters(lines[0]);
        ASSERT_EQ(heard.size(), sent.size()) << lines[0].text;
        const std::size_t at = sent.find('B');
        for (std::size_t i = 0; i < heard.size(); ++i) {
            if (i != at) {
                EXPECT_EQ(heard[i].character, sent[i]) << i << " in " << lines[0].text;
                EXPECT_FALSE(heard[i].marked) << i << " in " << lines[0].text;
            }
        }
        if (told) {
            EXPECT_TRUE(heard[at].marked) << lines[0].text;
            EXPECT_TRUE(lines[0].beacon) << lines[0].text;
        } else {
            // What makes the fixture worth having: a wrong digit, unmarked.
            EXPECT_EQ(heard[at].character, '5') << lines[0].text;
            EXPECT_FALSE(heard[at].marked) << lines[0].text;
        }
    }
}

// Spans beyond any sample, reversed, empty or not numbers at all are
// taken without harm: the clean beacon still decodes exactly, unmarked.
TEST(CwDecoder, UnheardSpansOfAnyValueLeaveOtherSamplesAlone) {
    const std::string beacon = synth::RandomBeacon(4);
    const Recording r = Make(beacon, {}, {}, 1000, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<DecodedLine> lines;
    Decoder decoder(kRate, [&](const DecodedLine& line) { lines.push_back(line); });
    for (const auto& [from, to] : std::vector<std::pair<double, double>>{
             {1e300, 2e300}, {-1e300, -1e299}, {5e3, 1e3}, {7e3, 7e3}, {nan, 1e4}, {-inf, inf}}) {
        decoder.Unheard(from, to);
    }
    decoder.Feed(r.audio);
    decoder.Finish();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, beacon);
}

// Near the threshold, where the hex digits are weighed with the beacon's
// grammar: every character below the sure level carries a '*' of its own,
// header letters too, each on its own margin; a digit left unmarked is the
// digit sent; and the line is a beacon exactly when the text rule says so.
TEST(CwDecoder, EveryDoubtfulCharacterIsMarkedAndEveryUnmarkedDigitIsRight) {
    synth::Keying keying;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.hz = 700;
    int beacons = 0;
    int marked = 0;
    bool headerMarginsDiffer = false;
    for (const std::uint64_t seed : {21u, 22u, 23u, 24u}) {
        std::string sent = synth::RandomBeacon(seed);
        std::erase(sent, ' ');
        const Recording r = Make(synth::RandomBeacon(seed), keying, tone, -8, seed);
        for (const DecodedLine& line : Decode(r.audio)) {
            const bool beacon = JudgeBeaconLine(line.text).verdict == LineVerdict::Beacon;
            EXPECT_EQ(line.beacon, beacon) << line.text;
            const std::vector<MarkedChar> heard = Characters(line);
            for (std::size_t i = 0; i < heard.size(); ++i) {
                EXPECT_EQ(heard[i].marked, heard[i].confidence < kBeaconConfidence) << line.text;
                marked += heard[i].marked ? 1 : 0;
                if (beacon && i >= 13 && !heard[i].marked) {
                    EXPECT_EQ(heard[i].character, sent[i]) << i << " in " << line.text;
                }
                headerMarginsDiffer |=
                    i > 0 && i < 13 && heard[i].confidence != heard[0].confidence;
            }
            beacons += beacon ? 1 : 0;
        }
    }
    EXPECT_EQ(beacons, 4);
    EXPECT_GE(marked, 1);
    EXPECT_TRUE(headerMarginsDiffer);
}

// A tumbling satellite: the signal falls 20 dB into a null every 3.3 s,
// several times in every beacon. Marks in a null are heard as weak marks,
// not as gaps: each beacon comes out whole, what the nulls hid is marked,
// and no unmarked digit is wrong (once every such beacon was lost).
TEST(CwDecoder, SpinFadingBeaconIsDeliveredWithItsNullsMarked) {
    synth::Keying keying;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.hz = 800;
    tone.fadeDb = 20;
    tone.fadeHz = 0.3;
    tone.spin = true;
    for (const std::uint64_t seed : {31u, 32u, 33u}) {
        std::string sent = synth::RandomBeacon(seed);
        std::erase(sent, ' ');
        const Recording r = Make(synth::RandomBeacon(seed), keying, tone, 8, seed);
        int beacons = 0;
        for (const DecodedLine& line : Decode(r.audio)) {
            if (JudgeBeaconLine(line.text).verdict != LineVerdict::Beacon) {
                continue;
            }
            ++beacons;
            const std::vector<MarkedChar> heard = Characters(line);
            ASSERT_EQ(heard.size(), sent.size()) << line.text;
            for (std::size_t i = 13; i < heard.size(); ++i) {
                EXPECT_TRUE(heard[i].marked || heard[i].character == sent[i])
                    << i << " in " << line.text;
            }
        }
        EXPECT_EQ(beacons, 1) << "seed " << seed;
    }
}

// A fade that takes the signal away for seconds in the middle of a beacon
// does not cut it in two: the line stays open for the digits it lacks,
// those lost in the dropout are placed by the sender's timing and marked,
// and what was heard either side keeps its readings.
TEST(CwDecoder, ABeaconThroughADropoutIsDeliveredWithTheLostDigitsMarked) {
    const std::string beacon = synth::RandomBeacon(41);
    std::string sent = beacon;
    std::erase(sent, ' ');
    const auto keyed = KeyedIntervals(beacon, 1.5, 20);
    // Each character's first and last element.
    std::vector<std::pair<std::size_t, std::size_t>> elements;
    for (std::size_t i = 0, e = 0; i < sent.size(); e += MorsePattern(sent[i]).size(), ++i) {
        elements.emplace_back(e, e + MorsePattern(sent[i]).size() - 1);
    }
    // Silences from just before a character, and from inside one: the
    // fade cuts it, and what is heard of it either side is no digit. In the
    // 4.5 s one the noise rises for a moment, to nothing readable.
    struct Dropout {
        std::size_t character;
        bool insideIt;
        double seconds;
    };
    for (const auto& [character, insideIt, seconds] :
         {Dropout{30, false, 1.5}, Dropout{30, false, 3.0}, Dropout{25, false, 4.5},
          Dropout{40, true, 5.0}}) {
        const auto& [first, last] = elements[character];
        const double from =
            insideIt ? 0.5 * (keyed[first].first + keyed[last].second) : keyed[first].first - 0.1;
        const double to = from + seconds;
        Recording r = Make(beacon, {}, {}, 1000, 7);
        std::fill(r.audio.begin() + static_cast<std::ptrdiff_t>(from * kRate),
                  r.audio.begin() + static_cast<std::ptrdiff_t>(to * kRate), 0.0f);
        synth::AddNoise(r.audio, kRate, r.sent.keyDownPower, 10, 8);
        const std::vector<DecodedLine> lines = Decode(r.audio);
        ASSERT_EQ(lines.size(), 1u) << seconds << " s";
        EXPECT_EQ(JudgeBeaconLine(lines[0].text).verdict, LineVerdict::Beacon) << lines[0].text;
        const std::vector<MarkedChar> heard = Characters(lines[0]);
        ASSERT_EQ(heard.size(), sent.size()) << lines[0].text;
        int lost = 0;
        for (std::size_t i = 0; i < heard.size(); ++i) {
            const bool inside =
                keyed[elements[i].first].first >= from && keyed[elements[i].second].second <= to;
            lost += inside ? 1 : 0;
            EXPECT_TRUE(heard[i].marked || (!inside && heard[i].character == sent[i]))
                << i << " in " << lines[0].text;
        }
        EXPECT_GE(lost, 1) << seconds << " s";
    }
}

// A weak pass, twelve beacons at -12 dB and 15 WPM: where one is heard
// short of many digits, its line may wait a minute for them, but the
// stretches after it that read as nothing are no fade's silence for long,
// and the beacons after it still come out on lines of their own (one was
// lost in that wait).
TEST(CwDecoder, AWeakBeaconShortOfDigitsLeavesTheNextBeaconsTheirOwnLines) {
    constexpr std::uint64_t seed = 570185;
    constexpr int beacons = 12;
    synth::Keying keying;
    keying.wpm = 15;
    keying.jitter = 0.1;
    synth::Tone tone;
    std::mt19937_64 random(seed);
    tone.hz = 500 + static_cast<double>(random() % 1500);
    std::vector<float> audio;
    std::vector<double> starts;
    double power = 0;
    double t = 2 + static_cast<double>(random() % 1000) / 1000;
    for (int b = 0; b < beacons; ++b) {
        const std::string beacon = synth::RandomBeacon(seed * 1000 + static_cast<std::uint64_t>(b));
        const synth::Transmission tx =
            synth::AddCw(audio, kRate, beacon, t, keying, tone, random());
        starts.push_back(tx.startSeconds);
        power += tx.keyDownPower;
        t = tx.endSeconds + 3 + static_cast<double>(random() % 1000) / 1000;
    }
    audio.resize(static_cast<std::size_t>((t + 1) * kRate), 0.0f);
    synth::AddNoise(audio, kRate, power / beacons, -12, random());
    // Beacons heard where one was sent, each once.
    std::vector<bool> heard(starts.size(), false);
    for (const DecodedLine& line : Decode(audio)) {
        for (std::size_t b = 0; b < starts.size(); ++b) {
            heard[b] = heard[b] || (line.beacon && std::abs(line.startSeconds - starts[b]) < 5);
        }
    }
    EXPECT_GE(std::count(heard.begin(), heard.end(), true), 10);
}

// Deep in the noise, where single characters are often misheard, a line
// that starts with the header is read with the beacon's shape: the header,
// then hexadecimal digits only, none split in two or merged with a
// neighbour. Whatever is still doubtful is marked.
TEST(CwDecoder, WeakBeaconIsReadInTheBeaconsShape) {
    synth::Keying keying;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.hz = 800;
    for (const std::uint64_t seed : {31u, 32u, 33u}) {
        const std::string beacon = synth::RandomBeacon(seed);
        const Recording r = Make(beacon, keying, tone, -10, seed);
        const auto lines = Decode(r.audio);
        ASSERT_EQ(lines.size(), 1u) << seed;
        std::string heard = lines[0].text;
        std::erase(heard, '*');
        std::string sent = beacon;
        std::erase(sent, ' ');
        std::erase(heard, ' ');
        ASSERT_EQ(heard.size(), sent.size()) << lines[0].text;
        EXPECT_EQ(heard.substr(0, 13), "QX1ZNVVANTREL");
        int wrong = 0;
        for (std::size_t i = 13; i < heard.size(); ++i) {
            EXPECT_NE(std::string_view("0123456789ABCDEF").find(heard[i]), std::string_view::npos)
                << lines[0].text;
            wrong += heard[i] != sent[i] ? 1 : 0;
        }
        EXPECT_LE(wrong, 2) << lines[0].text;
        for (const MarkedChar& c : Characters(lines[0])) {
            EXPECT_EQ(c.marked, c.confidence < kBeaconConfidence);
        }
    }
}

class CwSpeed : public testing::TestWithParam<double> {};

TEST_P(CwSpeed, IsFoundAndFollowed) {
    const std::string text = "CQ DE QX1ZNV 5NN 73";
    synth::Keying keying;
    keying.wpm = GetParam();
    keying.jitter = 0.15;
    synth::Tone tone;
    tone.hz = 600 + 20 * GetParam();
    const Recording r = Make(text, keying, tone, 6, static_cast<std::uint64_t>(GetParam()));
    const auto lines = Decode(r.audio);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text);
}

INSTANTIATE_TEST_SUITE_P(Wpm, CwSpeed, testing::Values(12.0, 16.0, 20.0, 25.0, 30.0, 35.0));

TEST(CwDecoder, UnevenKeyingAndExtraSpacing) {
    const std::string text = "VVV DE QX1ZNV 5 0 00 00EE";
    synth::Keying keying;
    keying.jitter = 0.2;
    keying.extraCharSpace = 1.5;
    keying.extraWordSpace = 3;
    const Recording r = Make(text, keying, {}, 3, 5);
    const auto lines = Decode(r.audio);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text);
}

TEST(CwDecoder, WeakerNeighbour150HzAwayDoesNotSpoilTheDecode) {
    const std::string text = "QX1ZNVVANTREL 5 0 00 00EE 1A 2B";
    synth::Keying keying;
    keying.wpm = 25;
    synth::Tone tone;
    tone.hz = 800;
    Recording r = Make(text, keying, tone, 6, 21);
    synth::Keying other;
    other.wpm = 18;
    synth::Tone neighbour;
    neighbour.hz = 950;
    neighbour.amplitude = 0.5;  // 6 dB weaker
    synth::AddCw(r.audio, kRate, "CQ CQ CQ DE QZ9XR QZ9XR K", 1.0, other, neighbour, 22);
    const auto lines = Decode(r.audio);
    ASSERT_GE(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, text);
    EXPECT_TRUE(lines[0].beacon == false);
}

TEST(CwDecoder, SteadyCarrierIsNotASignal) {
    std::vector<float> audio(static_cast<std::size_t>(20 * kRate));
    for (std::size_t n = 0; n < audio.size(); ++n) {
        audio[n] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000 * n / kRate));
    }
    synth::AddNoise(audio, kRate, 0.125, 10, 3);
    EXPECT_TRUE(Decode(audio).empty());
}

TEST(CwDecoder, NoiseAloneGivesNoBeacon) {
    std::vector<float> audio(static_cast<std::size_t>(180 * kRate));
    synth::AddNoise(audio, kRate, 0.5, 0, 4);
    for (const DecodedLine& line : Decode(audio)) {
        EXPECT_FALSE(line.beacon);
        EXPECT_FALSE(DecodeBeaconLine(line.text).has_value()) << line.text;
    }
}

TEST(CwDecoder, LinesEndAtAPauseAndWhereAHeaderBegins) {
    synth::Keying keying;
    keying.wpm = 30;
    std::vector<float> audio;
    const auto first = synth::AddCw(audio, kRate, "CQ CQ", 1.0, keying, {}, 1);
    const auto second =
        synth::AddCw(audio, kRate, "DE QZ9XR", first.endSeconds + 1.3, keying, {}, 2);
    // Only a word space before the header.
    const auto third =
        synth::AddCw(audio, kRate, "K", second.endSeconds + 7 * 1.2 / 30, keying, {}, 3);
    const auto fourth = synth::AddCw(audio, kRate, "QX1ZNVVANTREL 5",
                                     third.endSeconds + 7 * 1.2 / 30, keying, {}, 4);
    audio.resize(audio.size() + static_cast<std::size_t>(2 * kRate), 0.0f);
    synth::AddNoise(audio, kRate, first.keyDownPower, 10, 5);
    const auto lines = Decode(audio);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "CQ CQ");
    EXPECT_EQ(lines[1].text, "DE QZ9XR K");
    EXPECT_EQ(lines[2].text, "QX1ZNVVANTREL 5");
    EXPECT_NEAR(lines[1].startSeconds, second.startSeconds, 0.03);
    EXPECT_NEAR(lines[2].startSeconds, fourth.startSeconds, 0.03);
}

// The speed is found again for every transmission, not carried over from
// the one before.
TEST(CwDecoder, FollowsTheSpeedFromOneTransmissionToTheNext) {
    struct Case {
        double firstWpm;
        double secondWpm;
        double pause;  // seconds between them
    };
    // A pause of a second between transmissions is enough, even where it is
    // shorter than a word gap of the slow one would suggest for a line end.
    for (const Case c : {Case{14, 32, 4.0}, Case{32, 14, 4.0}, Case{12, 35, 1.2}}) {
        std::vector<float> audio;
        synth::Keying first;
        first.wpm = c.firstWpm;
        synth::Keying second;
        second.wpm = c.secondWpm;
        const auto call = synth::AddCw(audio, kRate, "CQ DE QZ9XR", 1.0, first, {}, 1);
        const auto beacon = synth::AddCw(audio, kRate, "QX1ZNVVANTREL 5 0 00 00EE",
                                         call.endSeconds + c.pause, second, {}, 101);
        audio.resize(audio.size() + static_cast<std::size_t>(2 * kRate), 0.0f);
        synth::AddNoise(audio, kRate, call.keyDownPower, 10, 201);
        const auto lines = Decode(audio);
        ASSERT_EQ(lines.size(), 2u) << c.firstWpm << " then " << c.secondWpm << " WPM";
        EXPECT_EQ(lines[0].text, "CQ DE QZ9XR") << c.firstWpm << " WPM";
        EXPECT_EQ(lines[1].text, "QX1ZNVVANTREL 5 0 00 00EE") << c.secondWpm << " WPM";
        EXPECT_NEAR(lines[1].startSeconds, beacon.startSeconds, 0.03);
    }
}

// Slow beacons a little more than a second apart make one long
// transmission, which is decoded in pieces; a piece ends at a pause, never
// inside a beacon.
TEST(CwDecoder, LongTransmissionIsCutOnlyBetweenBeacons) {
    synth::Keying keying;
    keying.wpm = 12;
    std::vector<float> audio;
    std::vector<std::string> sent;
    double at = 1.0;
    double power = 0;
    for (const std::uint64_t seed : {41u, 42u, 43u}) {
        sent.push_back(synth::RandomBeacon(seed));
        const auto tx = synth::AddCw(audio, kRate, sent.back(), at, keying, {}, seed);
        power = tx.keyDownPower;
        at = tx.endSeconds + 1.2;
    }
    ASSERT_GT(at, 200.0);  // longer than one piece
    audio.resize(audio.size() + static_cast<std::size_t>(2 * kRate), 0.0f);
    synth::AddNoise(audio, kRate, power, 10, 44);
    std::vector<std::string> heard;
    for (const DecodedLine& line : Decode(audio)) {
        heard.push_back(line.text);
    }
    EXPECT_EQ(heard, sent);
}

TEST(CwDecoder, BlockSizeDoesNotMatter) {
    const Recording r = Make("QX1ZNV TEST 123", {}, {}, 0, 9);
    const auto whole = Decode(r.audio);
    std::vector<DecodedLine> pieces;
    Decoder decoder(kRate, [&](const DecodedLine& line) { pieces.push_back(line); });
    std::mt19937 random(1);
    for (std::size_t at = 0; at < r.audio.size();) {
        const std::size_t n = std::min<std::size_t>(r.audio.size() - at, 1 + random() % 3000);
        decoder.Feed(std::span<const float>(r.audio).subspan(at, n));
        at += n;
    }
    decoder.Finish();
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(pieces[i].text, whole[i].text);
        EXPECT_EQ(pieces[i].startSeconds, whole[i].startSeconds);
    }
}

TEST(CwDecoder, HostileSamplesAndRates) {
    std::vector<float> audio(static_cast<std::size_t>(3 * kRate), 0.0f);
    audio[10] = std::numeric_limits<float>::quiet_NaN();
    audio[20] = std::numeric_limits<float>::infinity();
    audio[30] = 1e30f;
    Decode(audio);
    EXPECT_THROW(Decoder(100, nullptr), std::invalid_argument);
    EXPECT_THROW(Decoder(std::numeric_limits<double>::quiet_NaN(), nullptr), std::invalid_argument);
}

// Beacons 0.6 s apart make one transmission with no pause: each is handed
// over within two seconds of its last element, not held for a pause or a
// piece limit, and a sign-off after the last one is a line of its own.
TEST(CwDecoder, BeaconsBackToBackAreHandedOverAsSoonAsTheyEnd) {
    synth::Keying keying;
    keying.jitter = 0.05;
    std::vector<float> audio;
    std::vector<std::string> sent;
    std::vector<double> ends;
    double at = 1.0;
    double power = 0;
    for (const std::uint64_t seed : {51u, 52u, 53u}) {
        sent.push_back(synth::RandomBeacon(seed));
        const auto tx = synth::AddCw(audio, kRate, sent.back(), at, keying, {}, seed);
        power = tx.keyDownPower;
        ends.push_back(tx.endSeconds);
        at = tx.endSeconds + 0.6;
    }
    sent.push_back("K");
    synth::AddCw(audio, kRate, "K", ends.back() + 7 * 1.2 / keying.wpm, keying, {}, 54);
    audio.resize(audio.size() + static_cast<std::size_t>(3 * kRate), 0.0f);
    synth::AddNoise(audio, kRate, power, 10, 55);
    std::vector<std::string> heard;
    std::vector<double> handedAt;
    std::size_t fed = 0;
    Decoder decoder(kRate, [&](const DecodedLine& line) {
        heard.push_back(line.text);
        handedAt.push_back(static_cast<double>(fed) / kRate);
    });
    const auto block = static_cast<std::size_t>(0.1 * kRate);
    for (; fed < audio.size(); fed += std::min(block, audio.size() - fed)) {
        decoder.Feed(
            std::span<const float>(audio).subspan(fed, std::min(block, audio.size() - fed)));
    }
    decoder.Finish();
    EXPECT_EQ(heard, sent);
    for (std::size_t i = 0; i < std::min(ends.size(), handedAt.size()); ++i) {
        EXPECT_LT(handedAt[i], ends[i] + 2.1) << heard[i];
    }
}

// A transmission with no pause of a second that ends in the last second
// before the piece limit: it is cut in a gap between characters and read
// whole, where it once gave a negative length.
TEST(CwDecoder, TextEndingJustBeforeThePieceLimitIsReadWhole) {
    std::string text = "CQ QZ9XR";
    while (synth::CwSeconds(text + " CQ QZ9XR", 20) < 176) {
        text += " CQ QZ9XR";
    }
    // The piece begins five seconds before the lock, a few seconds in.
    for (const double end : {181.6, 181.9}) {
        std::vector<float> audio;
        const auto tx =
            synth::AddCw(audio, kRate, text, end - synth::CwSeconds(text, 20), {}, {}, 61);
        audio.resize(audio.size() + static_cast<std::size_t>(3 * kRate), 0.0f);
        synth::AddNoise(audio, kRate, tx.keyDownPower, 10, 62);
        std::string heard;
        for (const DecodedLine& line : Decode(audio)) {
            heard += (heard.empty() ? "" : " ") + line.text;
        }
        EXPECT_EQ(heard, text) << end;
    }
}

// One damaged sample of 3e20 once overflowed the spectra: the noise became
// infinite and the decoder never locked again.
TEST(CwDecoder, AHugeSampleDoesNotDeafenTheDecoder) {
    const std::string beacon = synth::RandomBeacon(71);
    Recording r = Make(beacon, {}, {}, 10, 72, 4.0);
    r.audio[static_cast<std::size_t>(kRate)] = 3e20f;
    const auto lines = Decode(r.audio);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, beacon);
}

// Clicks of 5 ms, 40 dB over the noise, two a second, clipped or not, are
// blanked before the narrow filters spread them over a dot.
TEST(CwDecoder, ClicksCostNoBeacon) {
    for (const bool clipped : {false, true}) {
        const std::string beacon = synth::RandomBeacon(81);
        Recording r = Make(beacon, {}, {}, 3, 82);
        synth::Clicks clicks;
        clicks.perSecond = 2;
        const double noise = r.sent.keyDownPower / std::pow(10.0, 0.3) * (kRate / 2) / 2500;
        clicks.peak = 100 * std::sqrt(noise);
        clicks.clipAt = clipped ? 0.3 * clicks.peak : 0;
        synth::AddClicks(r.audio, kRate, clicks, 83);
        const auto lines = Decode(r.audio);
        ASSERT_EQ(lines.size(), 1u) << clipped;
        EXPECT_TRUE(lines[0].beacon) << lines[0].text;
        std::string heard = lines[0].text;
        std::erase(heard, '*');
        EXPECT_EQ(heard, beacon) << clipped;
    }
}

}  // namespace
}  // namespace vantrel::cw
