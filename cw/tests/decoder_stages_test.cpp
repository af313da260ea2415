// Each stage of the decoder alone, on ideal input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "beacon_line.h"
#include "cw_decoder.h"
#include "dropouts.h"
#include "impulse_blanker.h"
#include "keying_evidence.h"
#include "line_assembler.h"
#include "morse.h"
#include "stretch_reader.h"
#include "tone_detector.h"
#include "tone_lock.h"
#include "transmission.h"
#include "transmission_segmenter.h"
#include "word_spaces.h"

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A tone keyed on and off in equal runs of keyedSeconds (0: always on).
std::vector<float> KeyedTone(double rate, double seconds, double keyedSeconds) {
    std::vector<float> x(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < x.size(); ++n) {
        const bool on =
            keyedSeconds <= 0 ||
            static_cast<std::int64_t>(static_cast<double>(n) / rate / keyedSeconds) % 2 == 0;
        x[n] = on ? static_cast<float>(0.5 * std::sin(2 * kPi * 800 * n / rate)) : 0.0f;
    }
    return x;
}

// Runs the blanker over x fed in pieces, as the decoder feeds it.
std::vector<float> Blanked(double rate, std::vector<float> x, std::size_t piece) {
    ImpulseBlanker blanker(rate);
    std::vector<float> buffer;
    std::int64_t ready = 0;
    for (std::size_t at = 0; at < x.size(); at += piece) {
        const auto end = x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), at + piece));
        buffer.insert(buffer.end(), x.begin() + static_cast<std::ptrdiff_t>(at), end);
        const std::int64_t now = blanker.Run(buffer, 0, false);
        EXPECT_GE(now, ready);  // what was final stays final
        ready = now;
    }
    EXPECT_EQ(blanker.Run(buffer, 0, true), static_cast<std::int64_t>(x.size()));
    return buffer;
}

// Beside a strong signal a click may stand only a few times over its peaks:
// 3.5 times is a click, 2.5 times is not yet. Only the click's block and
// the next (4 ms) are silenced, so that a tone under it keeps its marks whole.
TEST(ImpulseBlanker, ClickOnAToneIsSilencedAndTheToneKept) {
    constexpr double rate = 8000;
    constexpr std::size_t kBlock = 16;
    const std::vector<float> tone = KeyedTone(rate, 1, 0);  // peaks of 0.5
    struct Case {
        float height;
        bool click;
    };
    for (const Case c : {Case{8.0f, true}, Case{1.75f, true}, Case{1.25f, false}}) {
        std::vector<float> x = tone;
        const std::size_t click = 4001;
        x[click] = c.height;
        x[click + 1] = -0.75f * c.height;
        for (const std::size_t piece : {std::size_t{1}, std::size_t{37}, x.size()}) {
            const std::vector<float> y = Blanked(rate, x, piece);
            for (std::size_t n = 0; n < y.size(); ++n) {
                const bool silenced =
                    c.click && n / kBlock >= click / kBlock && n / kBlock <= click / kBlock + 1;
                EXPECT_EQ(y[n], silenced ? 0.0f : x[n]) << c.height << " at " << n;
            }
        }
    }
}

TEST(ImpulseBlanker, KeyedToneIsNeverTakenForAClick) {
    constexpr double rate = 8000;
    // Marks of 30 ms, a dot at 40 WPM, rising out of silence.
    const std::vector<float> x = KeyedTone(rate, 1, 0.03);
    EXPECT_EQ(Blanked(rate, x, 100), x);
}

// The detector's output in the decoder: 250 frames a second, 32 ms frames
// every 4 ms.
constexpr double kFrameRate = 250;
constexpr double kLooks = 1.5 * 4 / 32;

// An ideal detector output: 1 (the noise) with the key up, 1 + level with it
// down, keyed on for on frames and off for off frames in turn.
std::vector<float> KeyedEnvelope(std::size_t frames, float level, std::size_t on, std::size_t off) {
    std::vector<float> y(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        y[i] = i % (on + off) < on ? 1 + level : 1.0f;
    }
    return y;
}

TEST(KeyingEvidence, LogI0MatchesTheSeries) {
    // log I0(x) from its power series, across both of its approximations.
    const std::vector<std::pair<double, double>> cases = {{0, 0.0},
                                                          {0.5, 0.061549719185},
                                                          {2, 0.823993541483},
                                                          {3.75, 2.210354211972},
                                                          {8, 6.058104255428},
                                                          {30, 27.384701433172}};
    for (const auto& [x, expected] : cases) {
        EXPECT_NEAR(LogI0(x), expected, 1e-6) << x;
    }
}

TEST(KeyingEvidence, StrengthOfACleanKeyedSignalIsItsLevel) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    // Dots at 20 WPM (60 ms), weak to strong.
    for (const float level : {2.0f, 30.0f, 400.0f}) {
        const std::vector<float> y = KeyedEnvelope(2500, level, 15, 15);
        const std::vector<float> strength = evidence.Strength(y);
        ASSERT_EQ(strength.size(), y.size());
        for (std::size_t i = 0; i < y.size(); ++i) {
            ASSERT_NEAR(strength[i], level, 1e-3f * level) << level << " at " << i;
        }
        // Marks are heard as key down, gaps as key up.
        const std::vector<float> llr = evidence.LogLikelihoods(y);
        for (std::size_t i = 0; i < y.size(); ++i) {
            ASSERT_EQ(llr[i] > 0, y[i] > 1) << level << " at " << i;
        }
    }
}

// 4.2 s at 400 times the noise, then 4.2 s at 4: a tumbling satellite's
// null; kFadeStep frames each.
constexpr std::size_t kFadeStep = 1050;
std::vector<float> FadedEnvelope() {
    std::vector<float> y = KeyedEnvelope(2 * kFadeStep, 400, 15, 15);
    const std::vector<float> faded = KeyedEnvelope(kFadeStep, 4, 15, 15);
    std::copy(faded.begin(), faded.end(), y.begin() + kFadeStep);
    return y;
}

TEST(KeyingEvidence, StrengthFollowsAFadeOfTwentyDb) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    const std::vector<float> y = FadedEnvelope();
    const std::vector<float> strength = evidence.Strength(y);
    int checked = 0;
    for (std::size_t i = 7; i < y.size(); i += 30) {  // the middle of each mark
        const double seconds = (static_cast<double>(i) - kFadeStep) / kFrameRate;
        if (seconds < -0.8) {
            EXPECT_NEAR(strength[i], 400, 4) << seconds;
        } else if (seconds > 0.4) {
            // Within half a second, where a window of 1.4 s still says more.
            EXPECT_NEAR(strength[i], 4, 0.4) << seconds;
            ++checked;
        }
    }
    EXPECT_GT(checked, 20);
}

// What is kept of a stretch's evidence is used again only where it would
// come out the same: as the stretch grows in uneven steps (into and out of
// a fade, with noise), and when a shorter one starts anew, the evidence is
// that of measuring it from nothing, bit for bit.
TEST(KeyingEvidence, EvidenceKeptAsAStretchGrowsIsThatMeasuredAnew) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    std::vector<float> y = FadedEnvelope();
    std::mt19937 random(7);
    std::exponential_distribution<float> noise(1.0f);
    for (float& v : y) {
        v *= noise(random);
    }
    KeyingEvidence::Kept kept;
    ASSERT_EQ(y.size(), 2 * kFadeStep);
    for (const std::size_t frames : {300, 301, 700, 1500, 1530, 2050, 2100, 900, 1800}) {
        const std::span<const float> stretch = std::span<const float>(y).first(frames);
        EXPECT_EQ(evidence.LogLikelihoods(stretch, kept), evidence.LogLikelihoods(stretch))
            << frames;
    }
}

TEST(KeyingEvidence, MeasuredStrengthIsTheLevelInsideTheHeardMarks) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    // Sparse keying: the busiest 40% of the frames hold gaps too, so the
    // estimate from them understates the marks.
    const std::vector<float> y = KeyedEnvelope(2500, 5, 15, 45);
    EXPECT_LT(evidence.Strength(y)[1250], 4.0f);
    std::vector<HeardChar> heard(1);
    heard[0].character = 'E';
    for (int at = 0; at < 2500; at += 60) {
        heard[0].marks.emplace_back(at, at + 15);
    }
    const std::vector<float> measured = evidence.MeasuredStrength(y, heard, 15);
    for (std::size_t i = 0; i < y.size(); ++i) {
        ASSERT_NEAR(measured[i], 5, 1e-4) << i;
    }
}

// Keying at a unit of unit frames, strong enough for the strength to follow
// fades: a dot, a character gap, a dash, a word gap, over and over; marks:
// where they are, as a decoding would hear them.
std::vector<float> SlowKeying(std::size_t frames, float level, std::size_t unit,
                              std::vector<HeardChar>& marks) {
    std::vector<float> y(frames, 1.0f);
    marks.assign(1, HeardChar{});
    marks[0].character = 'E';
    marks[0].confidence = 20;
    const std::size_t cycle = 15 * unit;  // 1 on, 3 off, 3 on, 7 off (a word gap)
    for (std::size_t at = 0; at + cycle <= frames; at += cycle) {
        for (const auto& [from, to] : {std::pair{0u, 1u}, std::pair{4u, 7u}}) {
            std::fill(y.begin() + static_cast<std::ptrdiff_t>(at + from * unit),
                      y.begin() + static_cast<std::ptrdiff_t>(at + to * unit), 1 + level);
            marks[0].marks.emplace_back(static_cast<int>(at + from * unit),
                                        static_cast<int>(at + to * unit));
        }
    }
    return y;
}

// Regression: the envelope of the keyed peaks fell through every gap as if
// into a fade, so that a strong steady signal (about -4 dB at 15 WPM) was
// heard with a fifth of its strength between the characters, and a third of
// its channels came out doubtful where at -6 dB almost none did.
TEST(KeyingEvidence, MeasuredStrengthHoldsThroughTheSendersOwnGaps) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    for (const std::size_t unit : {30u, 20u, 15u, 10u}) {  // 10 to 30 WPM
        std::vector<HeardChar> heard;
        const std::vector<float> y = SlowKeying(3000, 30, unit, heard);
        const std::vector<float> measured =
            evidence.MeasuredStrength(y, heard, static_cast<double>(unit));
        // Up to the last mark: after it the transmission may have ended.
        const auto last = static_cast<std::size_t>(heard[0].marks.back().second);
        for (std::size_t i = 0; i < last; ++i) {
            ASSERT_NEAR(measured[i], 30, 0.3) << "unit " << unit << " at " << i;
        }
    }
}

// Regression: a character read with almost no margin on a steady signal
// (noise taken for a dot inside a word gap) showed a fade, and the strength
// followed every gap of the transmission (a steady signal at -4 dB, 15 WPM:
// 19% of its channels doubtful, 1% without that reading).
TEST(KeyingEvidence, MeasuredStrengthHoldsThroughAMisreadingOnTheGaps) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    constexpr std::size_t kUnit = 15;
    std::vector<HeardChar> heard;
    const std::vector<float> y = SlowKeying(3000, 30, kUnit, heard);
    // The keying repeats every 15 units; a word gap from unit 8 to 15.
    HeardChar misread;
    misread.character = 'E';
    misread.confidence = 1.0f;
    misread.marks.emplace_back(static_cast<int>(15 * kUnit * 3 + 10 * kUnit),
                               static_cast<int>(15 * kUnit * 3 + 11 * kUnit));
    const HeardChar last = heard[0];
    heard[0].marks.resize(8);  // up to the word gap that holds the misreading
    heard.push_back(misread);
    heard.push_back(last);
    heard.back().marks.erase(heard.back().marks.begin(), heard.back().marks.begin() + 8);
    const std::vector<float> measured = evidence.MeasuredStrength(y, heard, kUnit);
    const auto end = static_cast<std::size_t>(heard.back().marks.back().second);
    // The misread mark lowers the level inside the marks a little; following
    // the gaps would leave a quarter of it or less.
    for (std::size_t i = 0; i < end; ++i) {
        ASSERT_GT(measured[i], 20) << "at " << i;
    }
}

// Marks far weaker than the strength around them are a fade all the same,
// and the strength follows it: whether they were heard surely or, as in a
// fade they mostly are, in doubt (regression: those in doubt showed none,
// and 15 dB fading through the skimmer left wrong channels unmarked).
TEST(KeyingEvidence, MeasuredStrengthStillFollowsAFadeOfTwentyDb) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    constexpr std::size_t kStep = 1050;
    // Strong, 20 dB down, strong again.
    std::vector<float> y = KeyedEnvelope(3 * kStep, 400, 15, 15);
    const std::vector<float> faded = KeyedEnvelope(kStep, 4, 15, 15);
    std::copy(faded.begin(), faded.end(), y.begin() + kStep);
    for (const float fadedConfidence : {20.0f, 2.0f}) {
        std::vector<HeardChar> heard(3);
        for (std::size_t c = 0; c < 3; ++c) {
            heard[c].character = 'E';
            heard[c].confidence = c == 1 ? fadedConfidence : 20;
            for (std::size_t at = c * kStep; at < (c + 1) * kStep; at += 30) {
                heard[c].marks.emplace_back(static_cast<int>(at), static_cast<int>(at + 15));
            }
        }
        const std::vector<float> measured = evidence.MeasuredStrength(y, heard, 15);
        int checked = 0;
        for (std::size_t i = kStep + 7; i < 2 * kStep; i += 30) {
            // A second either side the marks still say 200 on average.
            const double seconds = (static_cast<double>(i) - kStep) / kFrameRate;
            if (seconds > 0.4 && seconds < 3.8) {
                EXPECT_NEAR(measured[i], 4, 0.4) << fadedConfidence << " at " << seconds;
                ++checked;
            }
        }
        EXPECT_GT(checked, 20);
    }
}

// Regression: a fade of 15 dB over 2.5 s is too slow to show in the marks
// against the strength around them, and the strength inside the marks was
// their mean over a second either side: near the trough 2 to 3 dB over the
// signal, so that a noise dip in a dash there was heard surely as a gap.
TEST(KeyingEvidence, MeasuredStrengthStaysNearTheLevelAtTheTroughOfASlowFade) {
    const KeyingEvidence evidence(kFrameRate, kLooks);
    constexpr std::size_t kUnit = 15;  // 20 WPM
    constexpr double kFadeDb = 15;
    constexpr double kFadeHz = 0.2;
    std::vector<HeardChar> heard;
    std::vector<float> y = SlowKeying(2500, 40, kUnit, heard);
    auto level = [&](std::size_t i) {
        const double seconds = static_cast<double>(i) / kFrameRate;
        const double db = -kFadeDb * 0.5 * (1 - std::cos(2 * std::numbers::pi * kFadeHz * seconds));
        return 40 * std::pow(10.0, db / 10);
    };
    for (std::size_t i = 0; i < y.size(); ++i) {
        y[i] = 1 + static_cast<float>((y[i] - 1) / 40 * level(i));
    }
    const std::vector<float> measured = evidence.MeasuredStrength(y, heard, kUnit);
    // The trough is at 2.5 s; the marks within half a second of it.
    int checked = 0;
    for (const auto& [from, to] : heard[0].marks) {
        const auto middle = static_cast<std::size_t>((from + to) / 2);
        if (std::abs(static_cast<double>(middle) / kFrameRate - 2.5) < 0.5) {
            const double overDb = 10 * std::log10(measured[middle] / level(middle));
            EXPECT_LT(overDb, 1.5) << "at " << middle;
            ++checked;
        }
    }
    EXPECT_GE(checked, 2);
}

constexpr std::string_view kBeacon =
    "QX1ZNVVANTREL 0 B 1B CD24 C7 CA A678 96BE 4D2A 38 10 91 E595 7ADE 57 E1 B9 49";

// A line as the sequence search hears it: each character 10 frames on from
// the last, its reading ahead of every other by margin.
std::vector<HeardChar> HeardLine(std::string_view text, float margin = 40) {
    std::vector<HeardChar> line;
    const auto& alphabet = MorseAlphabet();
    for (std::size_t i = 0; i < text.size(); ++i) {
        HeardChar c;
        c.character = text[i];
        if (c.character != ' ') {
            c.firstFrame = static_cast<int>(10 * i);
            c.endFrame = c.firstFrame + 6;
            c.confidence = margin;
            for (const MorseSymbol& symbol : alphabet) {
                c.scores.push_back(symbol.character == c.character ? margin : -50.0f);
            }
        }
        line.push_back(c);
    }
    return line;
}

// Whether each character (not space) of a marked text is marked.
std::vector<bool> Marked(const std::string& text) {
    std::vector<bool> marked;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != ' ' && text[i] != '*') {
            marked.push_back(i + 1 < text.size() && text[i + 1] == '*');
        }
    }
    return marked;
}

// The digits a beacon lacks are placed in the silence that lost them, as
// many as it lacks, spaced as the beacon groups its digits and flagged as
// placed; none where the silence is too short for them (four dot lengths a
// digit at least).
TEST(Dropouts, LostDigitsArePlacedInTheSilenceSpacedAsTheBeaconGroupsThem) {
    std::string heard(kBeacon);
    const std::size_t at = heard.find("96BE");
    heard.replace(at, 4, "    ");
    struct Case {
        double unitFrames;  // the silence is 64 frames
        std::string_view text;
    };
    std::string placed(kBeacon);
    placed.replace(at, 4, "0000");
    for (const Case c : {Case{2, placed}, Case{5, heard}}) {
        std::vector<HeardChar> chars = HeardLine(heard);
        FillDropouts(chars, 30, c.unitFrames);
        std::string text;
        for (const HeardChar& ch : chars) {
            text += ch.character;
            EXPECT_EQ(ch.placed, text.size() > at && text.size() <= at + 4 && c.text == placed)
                << text;
        }
        std::string expected(c.text);
        if (c.text == heard) {
            std::erase(text, ' ');
            std::erase(expected, ' ');
        }
        EXPECT_EQ(text, expected) << c.unitFrames;
    }
}

TEST(BeaconLine, ClearBeaconIsCompleteAndUnmarked) {
    const LineText out = ReadLine(HeardLine(kBeacon), {}, 6);
    EXPECT_TRUE(out.complete);
    EXPECT_EQ(out.text, kBeacon);
    ASSERT_EQ(out.confidence.size(), out.text.size());
    for (const float c : out.confidence) {
        EXPECT_GE(c, kBeaconConfidence);
    }
}

TEST(BeaconLine, GroupsThatDisagreeMarkEveryDigitFromThatGroupToTheEnd) {
    struct Case {
        std::string_view text;
        std::size_t firstMarked;  // digit index; 46: none
    };
    const std::vector<Case> cases = {
        // The first two groups run together: every digit.
        {"QX1ZNVVANTREL 0B 1B CD24 C7 CA A678 96BE 4D2A 38 10 91 E595 7ADE 57 E1 B9 49", 0},
        // C7 and CA heard as one group, the groups agreeing again after it:
        // from the group before it on (its widest reach).
        {"QX1ZNVVANTREL 0 B 1B CD24 C7CA A678 96BE 4D2A 38 10 91 E595 7ADE 57 E1 B9 49", 6},
        // The last group split: its own digits and the three before.
        {"QX1ZNVVANTREL 0 B 1B CD24 C7 CA A678 96BE 4D2A 38 10 91 E595 7ADE 57 E1 B9 4 9", 41},
        {kBeacon, 46},
    };
    for (const Case& c : cases) {
        const LineText out = ReadLine(HeardLine(c.text), {}, 6);
        EXPECT_TRUE(out.complete) << c.text;
        const std::vector<bool> marked = Marked(out.text);
        ASSERT_EQ(marked.size(), kBeaconChars) << out.text;
        for (std::size_t i = 0; i < marked.size(); ++i) {
            const bool digit = i >= kBeaconHeader.size();
            EXPECT_EQ(marked[i], digit && i - kBeaconHeader.size() >= c.firstMarked)
                << out.text << " at " << i;
        }
    }
}

TEST(BeaconLine, WeakLineInTheBeaconsShapeIsWhatWasHeardWithoutIt) {
    // Every character barely ahead of the others: noise the beacon's shape
    // made into a beacon. Without that shape the same frames read otherwise.
    const std::vector<HeardChar> line = HeardLine(kBeacon, 1);
    std::vector<HeardChar> free = HeardLine("EETT");
    // Two units between the letters of a word, ten between the words.
    for (std::size_t i = 0; i < free.size(); ++i) {
        free[i].firstFrame = static_cast<int>(18 * i) + (i >= 2 ? 48 : 0);
        free[i].endFrame = free[i].firstFrame + 6;
    }
    const LineText out = ReadLine(line, free, 6);
    EXPECT_EQ(out.text, "EE TT");
}

TEST(BeaconLine, TextKeepsItsMarginsAndASpaceTakesTheSmallerOfItsNeighbours) {
    std::vector<HeardChar> line = HeardLine("CQ TEST");
    line[1].confidence = 5;
    const LineText out = ReadLine(line, {}, 6);
    EXPECT_FALSE(out.complete);
    EXPECT_EQ(out.text, "CQ* TEST");
    const std::vector<float> expected = {40, 5, 5, 5, 40, 40, 40, 40};
    EXPECT_EQ(out.confidence, expected);
}

// Keyed dots of 60 ms at 20 times the noise for each keyed run, silence
// (the noise alone) between them: {keyed seconds, silent seconds, ...}.
std::vector<float> KeyedRuns(const std::vector<double>& seconds) {
    std::vector<float> y;
    for (std::size_t k = 0; k < seconds.size(); ++k) {
        const auto frames = static_cast<std::size_t>(seconds[k] * kFrameRate);
        const std::vector<float> part =
            k % 2 == 0 ? KeyedEnvelope(frames, 20, 15, 15) : std::vector<float>(frames, 1.0f);
        y.insert(y.end(), part.begin(), part.end());
    }
    return y;
}

TEST(TransmissionSegmenter, PauseOfASecondSplitsStretchesAndAShorterGapDoesNot) {
    const TransmissionSegmenter segmenter(kFrameRate);
    struct Case {
        double gapSeconds;
        bool split;
    };
    for (const Case& c : {Case{0.5, false}, Case{0.9, false}, Case{1.2, true}, Case{3, true}}) {
        const std::vector<float> y = KeyedRuns({2, c.gapSeconds, 2});
        const std::vector<Stretch> stretches = segmenter.Stretches(y);
        ASSERT_EQ(stretches.size(), c.split ? 2u : 1u) << c.gapSeconds;
        EXPECT_EQ(stretches.front().first, 0u);
        EXPECT_EQ(stretches.back().second, y.size());
        if (c.split) {
            EXPECT_EQ(stretches[0].second, stretches[1].first);
            // Within the gap, near its middle.
            const double cut = static_cast<double>(stretches[0].second) / kFrameRate;
            EXPECT_NEAR(cut, 2 + c.gapSeconds / 2, 0.1) << c.gapSeconds;
        }
    }
    // A slow sender's pause is longer than a second.
    EXPECT_EQ(segmenter.PauseFrames(6), kFrameRate);
    EXPECT_EQ(segmenter.PauseFrames(30), 14 * 30);
}

TEST(TransmissionSegmenter, QuietestPointIsTheMiddleOfTheLongestLateSilence) {
    const TransmissionSegmenter segmenter(kFrameRate);
    // The longest silence, but early; a short one late; the longest late one.
    const std::vector<float> y = KeyedRuns({1, 1.5, 3, 0.3, 1, 0.8, 0.5});
    const double at = static_cast<double>(segmenter.QuietestPoint(y)) / kFrameRate;
    EXPECT_NEAR(at, 6.8 + 0.4, 0.1);
    // Keyed all along: nowhere.
    const std::vector<float> keyed = KeyedRuns({4});
    EXPECT_EQ(segmenter.QuietestPoint(keyed), keyed.size());
}

// The ideal detector output of text keyed at wpm, at 30 times the noise,
// with 0.3 s of silence either side.
std::vector<float> KeyedText(std::string_view text, double wpm) {
    const double unit = 1.2 / wpm * kFrameRate;
    std::vector<float> y(static_cast<std::size_t>(0.3 * kFrameRate), 1.0f);
    const auto key = [&](double units, bool down) {
        y.resize(y.size() + static_cast<std::size_t>(std::lround(units * unit)), down ? 31 : 1);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            key(4, false);  // with the gaps either side, seven
            continue;
        }
        const std::string_view pattern = MorsePattern(text[i]);
        for (std::size_t e = 0; e < pattern.size(); ++e) {
            key(pattern[e] == '.' ? 1 : 3, true);
            key(e + 1 < pattern.size() ? 1 : 3, false);
        }
    }
    y.resize(y.size() + static_cast<std::size_t>(0.3 * kFrameRate), 1.0f);
    return y;
}

std::string Text(const std::vector<HeardChar>& chars) {
    std::string text;
    for (const HeardChar& c : chars) {
        text += c.character;
    }
    return text;
}

TEST(StretchReader, ReadsCleanTextAtItsOwnSpeed) {
    const StretchReader reader(kFrameRate, KeyingEvidence(kFrameRate, kLooks));
    struct Case {
        std::string_view text;
        double wpm;
        double knownUnit;  // of the sender heard before
    };
    const std::vector<Case> cases = {
        {"CQ TEST DE QX1ZNV", 15, 0},
        {"CQ TEST DE QX1ZNV", 25, 0},
        {"VVV 5NN 73", 40, 0},
        // Too short to tell its speed: the sender heard before stands in.
        {"E", 20, 15},
    };
    for (const Case& c : cases) {
        const StretchReading reading = reader.Read(KeyedText(c.text, c.wpm), c.knownUnit);
        EXPECT_EQ(Text(reading.chars), c.text) << c.wpm;
        // A clean signal is read alike over a range of units around its own.
        EXPECT_NEAR(reading.unit, 1.2 / c.wpm * kFrameRate, 0.2 * 1.2 / c.wpm * kFrameRate)
            << c.text << " at " << c.wpm;
        EXPECT_TRUE(reading.freeReading.empty()) << c.text;
        EXPECT_EQ(reading.ownUnit, c.knownUnit == 0) << c.text;
    }
}

TEST(WordSpaces, GapsOfSevenUnitsAreWordSpacesAndOfThreeAreNot) {
    std::vector<HeardChar> heard(4);
    const std::vector<int> starts = {0, 40, 120, 160};  // gaps of 3, 7 and 3 units of 10
    for (std::size_t i = 0; i < heard.size(); ++i) {
        heard[i].character = "ABCD"[i];
        heard[i].firstFrame = starts[i];
        heard[i].endFrame = starts[i] + 10;
    }
    // A space heard inside a word is dropped.
    HeardChar space;
    space.character = ' ';
    heard.insert(heard.begin() + 1, space);
    EXPECT_EQ(Text(WordSpaces(heard, 10)), "AB CD");
}

// Parts keyed at 25 times the noise, with 1.5 s of silence between them.
std::vector<float> KeyedParts(const std::vector<std::string>& parts) {
    std::vector<float> y;
    for (const std::string& part : parts) {
        if (!y.empty()) {
            y.resize(y.size() + static_cast<std::size_t>(1.5 * kFrameRate), 1.0f);
        }
        const std::vector<float> keyed = KeyedText(part, 25);
        y.insert(y.end(), keyed.begin(), keyed.end());
    }
    return y;
}

TEST(LineAssembler, LinesEndAtAPauseAtAHeaderAndAfterABeaconsLastDigit) {
    // At 8 kHz, 32-sample frames every 4 ms.
    const LineAssembler assembler(kFrameRate, KeyingEvidence(kFrameRate, kLooks), 8000, 32);
    struct Case {
        std::vector<std::string> parts;  // with 1.5 s of silence between them
        std::vector<std::string_view> lines;
    };
    const std::vector<Case> cases = {
        {{"CQ CQ", "DE QX1ZNV"}, {"CQ CQ", "DE QX1ZNV"}},
        {{"CQ DE QX1ZNV"}, {"CQ DE QX1ZNV"}},
        {{"CQ " + std::string(kBeacon) + " TU"}, {"CQ", kBeacon, "TU"}},
    };
    for (const Case& c : cases) {
        const std::vector<float> y = KeyedParts(c.parts);
        const LinesRead read = assembler.Read(y, 0);
        ASSERT_EQ(read.lines.size(), c.lines.size()) << c.parts.front();
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            const AssembledLine& line = read.lines[i];
            std::string text = line.out.text;
            std::erase(text, '*');
            EXPECT_EQ(text, c.lines[i]);
            EXPECT_EQ(line.complete, c.lines[i] == kBeacon);
            EXPECT_EQ(line.out.beacon, c.lines[i] == kBeacon);
            // At 30 times the noise in 32 ms, about 4 dB in 2500 Hz.
            EXPECT_NEAR(line.out.snrDb, 10 * std::log10(30 * 3 * 8000 / (5000.0 * 32)), 0.01);
            EXPECT_LT(line.firstFrame, line.endFrame);
            if (i > 0) {
                EXPECT_LT(read.lines[i - 1].endFrame, line.firstFrame);
            }
        }
        EXPECT_NEAR(read.unitFrames, 12, 0.2 * 12);
    }
}

// Regression: a correction step during a beacon's last digit lost the rest
// of it, and its first dot was sent out surely as the digit 'E', the rest
// heard as a line of its own. A beacon ends in silence or a word space.
TEST(LineAssembler, ACharacterRightAfterABeaconsLastDigitLeavesThatDigitInDoubt) {
    const LineAssembler assembler(kFrameRate, KeyingEvidence(kFrameRate, kLooks), 8000, 32);
    struct Case {
        std::string after;
        bool lastMarked;
    };
    const std::vector<Case> cases = {{"K", true}, {" K", false}};
    for (const Case& c : cases) {
        const LinesRead read = assembler.Read(KeyedParts({std::string(kBeacon) + c.after}), 0);
        ASSERT_EQ(read.lines.size(), 2u) << c.after;
        const std::string& text = read.lines[0].out.text;
        EXPECT_TRUE(read.lines[0].out.beacon) << text;
        const std::vector<bool> marked = Marked(text);
        ASSERT_EQ(marked.size(), kBeaconChars) << text;
        EXPECT_EQ(marked.back(), c.lastMarked) << text;
        EXPECT_EQ(read.lines[1].out.text, "K");
    }
}

// Where a fade takes a beacon's middle away, the line stays open for the
// digits it lacks: they are placed in the silence, each marked with the
// digits heard right beside it, and what was heard further off keeps its
// readings. It does not stay open across a
// silence longer than the digits left could fill, or past a new header.
TEST(LineAssembler, ABeaconStaysOpenAcrossADropoutItsLostDigitsCouldFill) {
    const LineAssembler assembler(kFrameRate, KeyingEvidence(kFrameRate, kLooks), 8000, 32);
    const std::string beacon(kBeacon);
    std::string sent = beacon;
    std::erase(sent, ' ');
    // The frame where character `at` of the beacon (spaces counted) begins.
    const auto start = [&](std::size_t at) {
        return KeyedText(beacon.substr(0, at), 25).size() -
               static_cast<std::size_t>(0.3 * kFrameRate);
    };
    const std::size_t from = beacon.find("96BE");
    const std::size_t to = beacon.find("4D2A");
    std::vector<float> y = KeyedText(beacon, 25);
    std::fill(y.begin() + static_cast<std::ptrdiff_t>(start(from)),
              y.begin() + static_cast<std::ptrdiff_t>(start(to)), 1.0f);
    const LinesRead read = assembler.Read(y, 0);
    ASSERT_EQ(read.lines.size(), 1u);
    const std::string& text = read.lines[0].out.text;
    EXPECT_TRUE(read.lines[0].out.beacon) << text;
    EXPECT_TRUE(read.lines[0].complete) << text;
    const std::vector<bool> marked = Marked(text);
    std::string heard = text;
    std::erase(heard, '*');
    std::erase(heard, ' ');
    ASSERT_EQ(heard.size(), sent.size()) << text;
    const std::size_t lostFrom = sent.find("96BE");
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const bool lost = i >= lostFrom && i < lostFrom + 4;
        // The digits heard beside the silence may have lost part of it there.
        const bool beside = i + 1 == lostFrom || i == lostFrom + 4;
        EXPECT_EQ(marked[i], lost || beside) << i << " in " << text;
        EXPECT_TRUE(lost || heard[i] == sent[i]) << i << " in " << text;
    }

    // Cut off by a silence too long for the six digits left, or by a header.
    const std::string head(beacon.substr(0, beacon.find("B9 49")));
    std::vector<float> late = KeyedText(head, 25);
    late.resize(late.size() + static_cast<std::size_t>(30 * kFrameRate), 1.0f);
    const std::vector<float> tail = KeyedText("B9 49", 25);
    late.insert(late.end(), tail.begin(), tail.end());
    const std::vector<float> again = KeyedParts({head, beacon});
    for (const std::vector<float>* parts : {&std::as_const(late), &again}) {
        const LinesRead apart = assembler.Read(*parts, 0);
        ASSERT_EQ(apart.lines.size(), 2u);
        EXPECT_FALSE(apart.lines[0].out.beacon) << apart.lines[0].out.text;
        EXPECT_NE(apart.lines[0].out.text.find("E595"), std::string::npos);
    }
}

// A transmission may be read again at another unit (a pause after a try to
// hand a beacon over reads the same frames): the reading is the same unless
// the first stretch is too short to tell its own speed.
TEST(LineAssembler, TheUnitGivenMattersOnlyWhenTheFirstStretchCannotTellItsOwn) {
    const LineAssembler assembler(kFrameRate, KeyingEvidence(kFrameRate, kLooks), 8000, 32);
    struct Case {
        std::vector<std::string> parts;  // with 1.5 s of silence between them
        bool used;
    };
    const std::vector<Case> cases = {
        {{"CQ CQ DE QX1ZNV"}, false},
        {{"CQ CQ", "E"}, false},
        {{"E"}, true},
        {{"E", "CQ CQ"}, true},
    };
    for (const Case& c : cases) {
        const std::vector<float> y = KeyedParts(c.parts);
        const LinesRead a = assembler.Read(y, 12);
        const LinesRead b = assembler.Read(y, 20);
        EXPECT_EQ(a.givenUnitUsed, c.used) << c.parts.front();
        if (c.used) {
            continue;
        }
        EXPECT_EQ(a.unitFrames, b.unitFrames) << c.parts.front();
        ASSERT_EQ(a.lines.size(), b.lines.size()) << c.parts.front();
        for (std::size_t i = 0; i < a.lines.size(); ++i) {
            EXPECT_EQ(a.lines[i].out.text, b.lines[i].out.text);
            EXPECT_EQ(a.lines[i].out.confidence, b.lines[i].out.confidence);
        }
    }
}

// The detector's outputs over x, tuned to freq, with the noise power given.
std::vector<float> Detected(ToneDetector& detector, const std::vector<float>& x, double freq,
                            double noise) {
    std::vector<float> y;
    const auto hop = static_cast<std::size_t>(detector.hop());
    for (std::size_t at = 0; at + hop <= x.size(); at += hop) {
        if (const std::optional<float> out = detector.Push(x.data() + at, freq, noise)) {
            y.push_back(*out);
        }
    }
    return y;
}

TEST(ToneDetector, ToneGivesItsPowerOverTheNoiseOnFrequencyAndNoneOff) {
    constexpr double rate = 8000;
    ToneDetector detector(rate);
    ASSERT_EQ(detector.hop(), 32);
    ASSERT_EQ(detector.frameSize(), 256);
    EXPECT_EQ(detector.frameRate(), 250);
    // A 0.5 amplitude tone: 1/16 a sample mixed down, summed over a Hann
    // window of eight hops normalised to unit noise gain: 32 * 16 / 3 times.
    const std::vector<float> tone = KeyedTone(rate, 1, 0);
    const double expected = 0.25 / 4 * 32 * 16 / 3 / 1e-3;
    struct Case {
        double offsetHz;
        double low;
        double high;
    };
    for (const Case& c : {Case{0, 0.99, 1.01}, Case{3, 0.98, 1.01}, Case{120, 0, 1e-3}}) {
        const std::vector<float> y = Detected(detector, tone, 800 + c.offsetHz, 1e-3);
        ASSERT_EQ(y.size(), 250u - 7);
        for (const float v : y) {
            ASSERT_GE(v, c.low * expected) << c.offsetHz;
            ASSERT_LE(v, c.high * expected) << c.offsetHz;
        }
        detector.Reset();
    }
}

TEST(ToneDetector, WhiteNoiseAveragesOneAndAFrameWaitsForItsEightHops) {
    constexpr double rate = 8000;
    ToneDetector detector(rate);
    std::mt19937 random(5);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    std::vector<float> x(static_cast<std::size_t>(rate * 20));
    for (float& v : x) {
        v = normal(random);
    }
    // The noise power in one bin of a unit-energy window is the variance.
    const std::vector<float> y = Detected(detector, x, 1000, 0.01);
    double mean = 0;
    for (const float v : y) {
        mean += v;
    }
    EXPECT_NEAR(mean / static_cast<double>(y.size()), 1, 0.05);
    // After a reset, the first frame needs all eight hops again.
    detector.Reset();
    for (int i = 0; i < 7; ++i) {
        EXPECT_FALSE(detector.Push(x.data() + 32 * i, 1000, 0.01).has_value());
    }
    EXPECT_EQ(detector.pending(), 7u);
    EXPECT_TRUE(detector.Push(x.data() + 32 * 7, 1000, 0.01).has_value());
}

TEST(ToneLock, LocksOnAKeyedToneAndFollowsItsFrequencyAndNotOnNoise) {
    constexpr double rate = 8000;
    struct Case {
        double keyedSeconds;  // 0: noise alone
        bool locks;
    };
    for (const Case& c : {Case{0.06, true}, Case{0.15, true}, Case{0, false}}) {
        std::vector<float> x = KeyedTone(rate, 6, c.keyedSeconds);
        std::mt19937 random(7);
        std::normal_distribution<float> normal(0.0f, 0.05f);
        for (float& v : x) {
            // About 20 dB over the noise in a spectrum's bin.
            v = (c.keyedSeconds > 0 ? 0.1f * v : 0.0f) + normal(random);
        }
        ToneLock lock(rate);
        double freq = 0;
        double noise = 0;
        std::optional<LockEvent> event;
        double lockedAt = 0;
        while (lock.NextStart() + lock.size() <= static_cast<std::int64_t>(x.size())) {
            const std::int64_t start = lock.NextStart();
            if (!event) {
                // Nothing is tracked before the lock.
                EXPECT_FALSE(lock.ToneAt(static_cast<double>(start) / 2, true, freq, noise));
            }
            if (const std::optional<LockEvent> now = lock.Analyse(x.data() + start)) {
                ASSERT_FALSE(event.has_value());  // once only
                event = now;
                lockedAt = static_cast<double>(start) / rate;
            }
        }
        ASSERT_EQ(event.has_value(), c.locks) << c.keyedSeconds;
        EXPECT_EQ(lock.locked(), c.locks);
        if (c.locks) {
            // Within two seconds of keying, tracked back to the start.
            EXPECT_LT(lockedAt, 2.5);
            EXPECT_LE(event->trackStart, lock.size());
            ASSERT_TRUE(lock.ToneAt(rate * 3, false, freq, noise));
            EXPECT_NEAR(freq, 800, 3);
            lock.Release();
            EXPECT_FALSE(lock.locked());
        }
    }
}

// Pushes y into a transmission begun at frame 0: the lines handed over on
// the way, each with the frame it came at, and the frame and kind of its end.
struct Heard {
    std::vector<std::pair<std::size_t, DecodedLine>> lines;
    std::size_t endAt = 0;
    TransmissionEnd end = TransmissionEnd::None;
};

Heard Hear(Transmission& transmission, const std::vector<float>& y) {
    Heard heard;
    transmission.Start(0);
    for (std::size_t i = 0; i < y.size() && heard.end == TransmissionEnd::None; ++i) {
        HeardFrame frame = transmission.Push(y[i]);
        for (DecodedLine& line : frame.lines) {
            heard.lines.emplace_back(i, std::move(line));
        }
        heard.end = frame.end;
        heard.endAt = i;
    }
    for (DecodedLine& line : transmission.End(heard.end == TransmissionEnd::Paused)) {
        heard.lines.emplace_back(heard.endAt, std::move(line));
    }
    return heard;
}

TEST(Transmission, LinesGoOutAtAPauseAndABeaconAsSoonAsAWordGapFollowsIt) {
    // 8 kHz, no decimation: frame f is centred on (32 f + 128) / 8000 s.
    const FrameClock clock{32, 256, 1, 0, 8000};
    Transmission transmission(kFrameRate, KeyingEvidence(kFrameRate, kLooks), 8000, 32, clock);
    // Text, then a second and a half of silence: all of it at the pause.
    std::vector<float> y = KeyedText("CQ TEST", 25);
    const std::size_t keyed = y.size();
    y.resize(y.size() + 400, 1.0f);
    Heard heard = Hear(transmission, y);
    EXPECT_EQ(heard.end, TransmissionEnd::Paused);
    EXPECT_GT(heard.endAt, keyed);
    ASSERT_EQ(heard.lines.size(), 1u);
    EXPECT_EQ(heard.lines[0].second.text, "CQ TEST");
    // Its first mark begins after 0.3 s of silence.
    EXPECT_NEAR(heard.lines[0].second.startSeconds, 0.3, 0.02);

    // A beacon, half a second of silence, and a sign-off: the beacon goes
    // out in that silence, the sign-off at the pause.
    y = KeyedText("QX1ZNVVANTREL 0 B 1B CD24 C7 CA A678 96BE 4D2A 38 10 91 E595 7ADE 57 E1 B9 49",
                  25);
    const std::size_t beaconEnd = y.size();
    const std::vector<float> signOff = KeyedText("TU 73 SK", 25);
    y.resize(y.size() + 50, 1.0f);
    y.insert(y.end(), signOff.begin(), signOff.end());
    y.resize(y.size() + 400, 1.0f);
    heard = Hear(transmission, y);
    ASSERT_EQ(heard.lines.size(), 2u);
    EXPECT_TRUE(heard.lines[0].second.beacon);
    EXPECT_LT(heard.lines[0].first, beaconEnd + 50);
    std::string signOffText = heard.lines[1].second.text;
    std::erase(signOffText, '*');
    EXPECT_EQ(signOffText, "TU 73 SK");
    EXPECT_EQ(heard.lines[1].first, heard.endAt);
}

TEST(Transmission, ToneThatNeverKeyedIsLetGoWithNothingRead) {
    const FrameClock clock{32, 256, 1, 0, 8000};
    Transmission transmission(kFrameRate, KeyingEvidence(kFrameRate, kLooks), 8000, 32, clock);
    const Heard heard = Hear(transmission, std::vector<float>(5000, 1.0f));
    EXPECT_EQ(heard.end, TransmissionEnd::NeverKeyed);
    // The spectra kept before the lock and three seconds more.
    EXPECT_NEAR(static_cast<double>(heard.endAt) / kFrameRate, kRetroSeconds + 3, 0.01);
    EXPECT_TRUE(heard.lines.empty());
}

}  // namespace
}  // namespace vantrel::cw
