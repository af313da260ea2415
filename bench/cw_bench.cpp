// How well and how fast the CW decoder hears the beacon, as the text rule of
// vantrel-decode sees its lines. Not a timed test; run it on a quiet machine.
//
//   cw_bench [--beacons N] [--seeds S] [--noise-hours H] [--wpm W] [--snr S]
//            [--only steady|conditions|calibrate|noise|speed]
//
// A beacon is delivered when the text rule (JudgeBeaconLine) takes a heard
// line as a beacon and that line is the beacon sent there, header and all.
// Of the 17 channels of each delivered beacon, a channel is doubtful when its
// field holds a character marked '*', and wrong unmarked when its field
// differs from the one sent without a mark: the fault that must never occur.
// A false beacon is a line the rule takes as a beacon where none was sent.
#include <sndfile.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "audio_input.h"
#include "beacon_decoder.h"
#include "channel_table.h"
#include "cw_decoder.h"
#include "cw_synth.h"

namespace {

using namespace vantrel::cw;

// Sample rate of every synthesized pass and noise run; Speed uses its own 48 kHz.
constexpr double kRate = 8000;
// In a compacted line this is also the index of the first character after the header.
constexpr std::size_t kHeaderChars = vantrel::BeaconHeader.size();

// Heard and sent texts compare only after this: spaces and '*' marks go and letters become upper
// case, so "ab 1*2" gives "AB12".
std::string Compact(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '*') {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

// Calibration and Conditions fill these fields by position, so their order is part of those lists.
struct Condition {
    double wpm = 20;
    double snrDb = 0;
    double drift = 0;
    double fadeDb = 0;
    double fadeHz = 0.2;
    bool spin = false;
    double clicksPerSecond = 0;
};

// One digit of a heard beacon line, against the one sent there.
struct Digit {
    float confidence = 0;
    bool right = false;
};

// Counts for one pass; Add sums passes so a cell reports totals over its seeds, digits included.
struct Outcome {
    int sent = 0;
    int delivered = 0;
    int channels = 0;  // of the delivered beacons
    int doubtful = 0;
    int wrongUnmarked = 0;
    int falseBeacons = 0;
    int verdictMismatch = 0;  // DecodedLine.beacon disagrees with the text rule
    double audioSeconds = 0;
    std::vector<Digit> digits;

    void Add(const Outcome& o) {
        sent += o.sent;
        delivered += o.delivered;
        channels += o.channels;
        doubtful += o.doubtful;
        wrongUnmarked += o.wrongUnmarked;
        falseBeacons += o.falseBeacons;
        verdictMismatch += o.verdictMismatch;
        audioSeconds += o.audioSeconds;
        digits.insert(digits.end(), o.digits.begin(), o.digits.end());
    }
};

// sent[b] and starts[b] describe the same beacon b; audio holds the whole pass.
struct Pass {
    std::vector<float> audio;
    std::vector<std::string> sent;
    std::vector<double> starts;
};

Pass Synthesize(const Condition& condition, int beacons, std::uint64_t seed) {
    Pass pass;
    synth::Keying keying;
    keying.wpm = condition.wpm;
    keying.jitter = 0.1;
    synth::Tone tone;
    std::mt19937_64 random(seed);
    // Carrier from 500 to 1999 Hz, fixed by the seed.
    tone.hz = 500 + static_cast<double>(random() % 1500);
    tone.driftRate = condition.drift;
    tone.driftSpan = 400;
    tone.fadeDb = condition.fadeDb;
    tone.fadeHz = condition.fadeHz;
    tone.spin = condition.spin;
    double power = 0;
    // The first beacon starts 2 to 3 s in, and each later one 3 to 4 s after the previous one
    // ends.
    double t = 2 + static_cast<double>(random() % 1000) / 1000;
    for (int b = 0; b < beacons; ++b) {
        pass.sent.push_back(synth::RandomBeacon(seed * 1000 + static_cast<std::uint64_t>(b)));
        const auto tx =
            synth::AddCw(pass.audio, kRate, pass.sent.back(), t, keying, tone, random());
        power += tx.keyDownPower;
        pass.starts.push_back(tx.startSeconds);
        t = tx.endSeconds + 3 + static_cast<double>(random() % 1000) / 1000;
        // With drift, every beacon gets a fresh carrier.
        if (condition.drift > 0) {
            tone.hz = 500 + static_cast<double>(random() % 1500);
        }
    }
    // Leaves one second after the final gap.
    pass.audio.resize(static_cast<std::size_t>((t + 1) * kRate), 0.0f);
    // Mean key-down power per beacon; the noise level follows from it and snrDb. --beacons keeps
    // beacons at 1 or more.
    power /= beacons;
    synth::AddNoise(pass.audio, kRate, power, condition.snrDb, random());
    if (condition.clicksPerSecond > 0) {
        // Clicks 40 dB over the noise in 2500 Hz, every other pass clipped.
        synth::Clicks clicks;
        clicks.perSecond = condition.clicksPerSecond;
        // Scales the noise power from the 4 kHz band of 8 kHz audio to 2500 Hz: power 1 at 0 dB
        // gives 1.6, so peak is about 126. A factor of 100 in amplitude is the 40 dB.
        const double noise = power / std::pow(10.0, condition.snrDb / 10) * (kRate / 2) / 2500;
        clicks.peak = 100 * std::sqrt(noise);
        // Even seeds clip at 30% of the peak.
        clicks.clipAt = seed % 2 == 0 ? 0.3 * clicks.peak : 0;
        synth::AddClicks(pass.audio, kRate, clicks, random());
    }
    return pass;
}

// The beacon sent nearest in time to a heard line, or -1.
int Nearest(const Pass& pass, double seconds) {
    // Only beacons that start within 5 s count; on a tie the earlier beacon stays.
    int nearest = -1;
    for (std::size_t b = 0; b < pass.starts.size(); ++b) {
        const double d = std::abs(pass.starts[b] - seconds);
        if (d < 5 && (nearest < 0 || d < std::abs(pass.starts[nearest] - seconds))) {
            nearest = static_cast<int>(b);
        }
    }
    return nearest;
}

// Heard and truth are compacted texts, so channel.start-1 indexes them with the header included.
// Bit c of doubtful is the mark for channel c.
void ScoreChannels(const std::string& heard, const std::string& truth, std::uint32_t doubtful,
                   Outcome& out) {
    for (int c = 0; c < vantrel::kChannelCount; ++c) {
        const auto& channel = vantrel::ChannelTable[static_cast<std::size_t>(c)];
        const auto from = static_cast<std::size_t>(channel.start - 1);
        const auto width = static_cast<std::size_t>(channel.width);
        const bool marked = (doubtful >> c & 1u) != 0;
        ++out.channels;
        out.doubtful += marked ? 1 : 0;
        const bool wrong = heard.substr(from, width) != truth.substr(from, width);
        out.wrongUnmarked += !marked && wrong;
        // Set CW_BENCH_WRONG to print every unmarked wrong channel with both lines.
        if (!marked && wrong && std::getenv("CW_BENCH_WRONG") != nullptr) {
            std::printf("unmarked channel %d: %s for %s\n  heard %s\n  sent  %s\n", c,
                        heard.substr(from, width).c_str(), truth.substr(from, width).c_str(),
                        heard.c_str(), truth.c_str());
        }
    }
}

// Aligns the heard characters of a beacon-long line with the beacon sent by
// edit distance and records every digit position: a heard digit is wrong
// when it stands for another character or for none.
void CollectDigits(const DecodedLine& line, const std::string& truth, Outcome& out) {
    std::string letters;
    std::vector<float> sure;
    for (std::size_t i = 0; i < line.text.size(); ++i) {
        if (line.text[i] != ' ' && line.text[i] != '*') {
            letters += line.text[i];
            sure.push_back(line.confidence[i]);
        }
    }
    // Only lines of 40 to 80 letters are aligned; others add no digits.
    if (letters.size() < 40 || letters.size() > 80) {
        return;
    }
    const std::size_t n = letters.size();
    const std::size_t m = truth.size();
    // Levenshtein table of (n+1) by (m+1) cells, row-major through at; row and column zero hold
    // the cost of deleting every character.
    std::vector<std::size_t> cost((n + 1) * (m + 1));
    auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
    for (std::size_t i = 0; i <= n; ++i) {
        cost[at(i, 0)] = i;
    }
    for (std::size_t j = 0; j <= m; ++j) {
        cost[at(0, j)] = j;
    }
    auto diagonal = [&](std::size_t i, std::size_t j) {
        return cost[at(i - 1, j - 1)] + (letters[i - 1] == truth[j - 1] ? 0 : 1);
    };
    for (std::size_t i = 1; i <= n; ++i) {
        for (std::size_t j = 1; j <= m; ++j) {
            cost[at(i, j)] =
                std::min({cost[at(i - 1, j)] + 1, cost[at(i, j - 1)] + 1, diagonal(i, j)});
        }
    }
    // Walks back from (n,m). A diagonal step pairs a heard letter with a sent one; a step up is a
    // heard letter with no sent match and counts as wrong; a step left is a sent character nobody
    // heard, which records nothing. Only positions past the header are recorded, and sent
    // characters left when i reaches 0 are never visited.
    std::size_t i = n;
    std::size_t j = m;
    while (i > 0) {
        if (j > 0 && cost[at(i, j)] == diagonal(i, j)) {
            if (j - 1 >= kHeaderChars) {
                out.digits.push_back({sure[i - 1], letters[i - 1] == truth[j - 1]});
                if (letters[i - 1] != truth[j - 1] && sure[i - 1] >= kBeaconConfidence &&
                    std::getenv("CW_BENCH_WRONG") != nullptr) {
                    std::printf("wrong %c for %c at %zu, confidence %.1f: %s\n", letters[i - 1],
                                truth[j - 1], j - 1, sure[i - 1], line.text.c_str());
                }
            }
            --i;
            --j;
        } else if (cost[at(i, j)] == cost[at(i - 1, j)] + 1) {
            if (j >= kHeaderChars) {
                out.digits.push_back({sure[i - 1], false});
            }
            --i;
        } else {
            --j;
        }
    }
}

// First beacon line near a sent beacon claims it. Others count false when no beacon started within
// 5 s, the beacon was already delivered or the header differs. Digits are collected before that
// test, so false lines add digits too.
Outcome Score(const Pass& pass, const std::vector<DecodedLine>& lines) {
    Outcome out;
    out.sent = static_cast<int>(pass.sent.size());
    out.audioSeconds = static_cast<double>(pass.audio.size()) / kRate;
    std::vector<bool> taken(pass.sent.size(), false);
    const bool verbose = std::getenv("CW_BENCH_VERBOSE") != nullptr;
    for (const DecodedLine& line : lines) {
        const vantrel::JudgedLine judged = vantrel::JudgeBeaconLine(line.text);
        const bool beacon = judged.verdict == vantrel::LineVerdict::Beacon;
        // Counted for every heard line, before non-beacons are skipped.
        out.verdictMismatch += beacon != line.beacon ? 1 : 0;
        const int b = Nearest(pass, line.startSeconds);
        if (verbose) {
            std::printf("heard %7.2f %5.1f dB %d %s\n", line.startSeconds, line.snrDb, beacon,
                        line.text.c_str());
        }
        if (!beacon) {
            // Not delivered: its digits reach no record, whatever they say.
            continue;
        }
        if (b >= 0) {
            CollectDigits(line, Compact(pass.sent[static_cast<std::size_t>(b)]), out);
        }
        const std::string heard = Compact(line.text);
        if (b < 0 || taken[static_cast<std::size_t>(b)] ||
            heard.substr(0, kHeaderChars) != vantrel::BeaconHeader) {
            ++out.falseBeacons;
            continue;
        }
        taken[static_cast<std::size_t>(b)] = true;
        ++out.delivered;
        ScoreChannels(heard, Compact(pass.sent[static_cast<std::size_t>(b)]),
                      judged.beacon.doubtful, out);
    }
    return out;
}

std::vector<DecodedLine> Decode(const std::vector<float>& audio, double rate) {
    std::vector<DecodedLine> lines;
    // The callback gathers lines over both Feed and Finish, so Finish must run before lines is
    // returned.
    Decoder decoder(rate, [&](const DecodedLine& line) { lines.push_back(line); });
    decoder.Feed(audio);
    decoder.Finish();
    return lines;
}

Outcome Run(const Condition& condition, int beacons, std::uint64_t seed) {
    const Pass pass = Synthesize(condition, beacons, seed);
    return Score(pass, Decode(pass.audio, kRate));
}

// Runs jobs on every core, each job writing only its own result.
void Parallel(std::size_t count, const std::function<void(std::size_t)>& job) {
    // Workers share the atomic counter, and each takes the next index until count.
    // hardware_concurrency may report 0, hence at least one worker.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < count;) {
                job(i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

struct Options {
    int beacons = 12;
    int seeds = 2;
    double noiseHours = 1;
    std::string only;
    double wpm = 0;
    double snr = 1000;
};

// One outcome per cell, each the sum over the seeds.
std::vector<Outcome> RunCells(const std::vector<Condition>& cells, const Options& options) {
    // Runs are cell-major: i = cell * seeds + k. With 2 seeds, run 3 is cell 1 with seed 3*7919+17
    // = 23774, so every run has its own repeatable seed.
    std::vector<Outcome> runs(cells.size() * static_cast<std::size_t>(options.seeds));
    Parallel(runs.size(), [&](std::size_t i) {
        const std::size_t cell = i / static_cast<std::size_t>(options.seeds);
        runs[i] = Run(cells[cell], options.beacons, static_cast<std::uint64_t>(i * 7919 + 17));
    });
    std::vector<Outcome> outcomes(cells.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        outcomes[i / static_cast<std::size_t>(options.seeds)].Add(runs[i]);
    }
    return outcomes;
}

std::vector<double> Snrs(double high, double low, const Options& options) {
    // 1000 is the default that means no --snr; any smaller value gives a single row.
    if (options.snr < 1000) {
        return {options.snr};
    }
    std::vector<double> snrs;
    // Steps down by 2 dB; the tolerance keeps the low end despite rounding, so 6 to -14 gives 11
    // rows.
    for (double s = high; s >= low - 1e-9; s -= 2) {
        snrs.push_back(s);
    }
    return snrs;
}

// Prints a table of SNR rows by one column per variant; returns false beacons.
int Table(const char* title, const std::vector<double>& snrs,
          const std::vector<std::pair<std::string, Condition>>& columns, const Options& options) {
    // Cells go SNR-major, which is what outcomes[r * columns.size() + c] below expects.
    std::vector<Condition> cells;
    for (const double s : snrs) {
        for (const auto& [name, condition] : columns) {
            cells.push_back(condition);
            cells.back().snrDb = s;
        }
    }
    const std::vector<Outcome> outcomes = RunCells(cells, options);
    std::printf(
        "\n%s: %d beacons x %d seeds per cell; delivered / sent, doubtful channels %%, "
        "wrong unmarked channels\n%6s",
        title, options.beacons, options.seeds, "SNR dB");
    for (const auto& column : columns) {
        std::printf(" | %-22s", column.first.c_str());
    }
    std::printf("\n");
    Outcome all;
    for (std::size_t r = 0; r < snrs.size(); ++r) {
        std::printf("%6.0f", snrs[r]);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Outcome& o = outcomes[r * columns.size() + c];
            // max keeps the percentage at 0 when nothing was delivered.
            std::printf(" | %3d/%-3d %6.1f%% %5d", o.delivered, o.sent,
                        100.0 * o.doubtful / std::max(1, o.channels), o.wrongUnmarked);
            all.Add(o);
        }
        std::printf("\n");
    }
    std::printf("false beacons: %d; lines whose beacon flag disagrees with the text rule: %d\n",
                all.falseBeacons, all.verdictMismatch);
    return all.falseBeacons;
}

// How often a digit left unmarked is wrong, for each level a mark could be
// set at, over beacons from +6 to -12 dB in every condition.
void Calibration(const Options& options) {
    std::vector<Condition> cells;
    for (double s = 6; s >= -12; s -= 2) {
        for (const double w : {15.0, 20.0, 25.0, 30.0}) {
            // Positional: wpm, SNR, drift, fadeDb; a steady tone, 20 Hz/s drift and 10 dB fading.
            cells.push_back({w, s, 0, 0});
            cells.push_back({w, s, 20, 0});
            cells.push_back({w, s, 0, 10});
        }
        // The real-pass fadings, at the beacon's speed.
        cells.push_back({20, s, 0, 15});
        cells.push_back({20, s, 0, 20, 0.3, true});
    }
    // One seed per cell: 10 SNR steps times 14 conditions gives 140 cells.
    Options one = options;
    one.seeds = 1;
    Outcome all;
    for (const Outcome& o : RunCells(cells, one)) {
        all.Add(o);
    }
    std::printf(
        "\nCalibration: %zu digits of beacon lines (lines the text rule takes as beacons), +6 "
        "to -12 dB, steady, drifting "
        "20 Hz/s and fading 10 dB, 15 to 30 WPM; fading 15 dB and spin fading 20 dB at 20 WPM "
        "(%d beacons per cell)\n",
        all.digits.size(), options.beacons);
    std::printf("%10s | %28s | %12s\n", "confidence", "unmarked wrong per 10,000 digits",
                "share marked");
    // At each level a digit counts unmarked when its confidence reaches it. The wrong rate is per
    // 10,000 of all digits, not of unmarked ones, and the share marked is those below the level.
    for (float level = 0; level <= 14.01f; level += 1) {
        std::size_t unmarked = 0;
        std::size_t wrong = 0;
        for (const Digit& d : all.digits) {
            if (d.confidence >= level) {
                ++unmarked;
                wrong += d.right ? 0 : 1;
            }
        }
        const double marked = 1.0 - static_cast<double>(unmarked) / all.digits.size();
        std::printf("%10.1f | %28.2f | %11.1f%%%s\n", level,
                    1e4 * static_cast<double>(wrong) / std::max<std::size_t>(1, all.digits.size()),
                    100 * marked,
                    std::abs(level - kBeaconConfidence) < 0.01f ? "  <- sure level" : "");
    }
}

int NoiseOnly(double hours, bool band) {
    // In pieces of ten minutes, each with its own noise.
    const int pieces = std::max(1, static_cast<int>(std::ceil(hours * 6)));
    std::vector<int> lines(static_cast<std::size_t>(pieces));
    std::vector<int> beacons(static_cast<std::size_t>(pieces));
    Parallel(lines.size(), [&](std::size_t p) {
        std::vector<float> audio(static_cast<std::size_t>(600 * kRate), 0.0f);
        if (band) {
            // Seed p + 99 gives every piece its own noise.
            synth::AddBandNoise(audio, kRate, 0.5, 0, 300, 2700, p + 99);
        } else {
            synth::AddNoise(audio, kRate, 0.5, 0, p + 99);
        }
        for (const DecodedLine& line : Decode(audio, kRate)) {
            ++lines[p];
            // No beacon was sent, so every line the rule takes as a beacon is false.
            beacons[p] +=
                vantrel::JudgeBeaconLine(line.text).verdict == vantrel::LineVerdict::Beacon ? 1 : 0;
        }
    });
    int heard = 0;
    int falseBeacons = 0;
    for (std::size_t p = 0; p < lines.size(); ++p) {
        heard += lines[p];
        falseBeacons += beacons[p];
    }
    std::printf("\n%s noise, %.1f hours at 8 kHz: %d lines of text heard, %d beacons\n",
                band ? "Band-limited (300-2700 Hz)" : "White", pieces / 6.0, heard, falseBeacons);
    return falseBeacons;
}

template <typename F>
double Fastest(F&& f) {
    // Keeps the best of three timings, so a stray slow run does not count.
    double fastest = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        f();
        fastest = std::min(
            fastest,
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return fastest;
}

void Speed() {
    // Ten minutes at 48 kHz, 16-bit WAV, one signal with beacons at -8 dB.
    constexpr double rate = 48000;
    std::vector<float> audio;
    synth::Keying keying;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.amplitude = 0.05;  // wideband noise at 48 kHz must not clip
    double t = 2;
    double power = 0;
    int count = 0;
    // Beacons 5 s apart until 540 s; the audio is then padded to 600 s.
    while (t < 540) {
        const auto tx =
            synth::AddCw(audio, rate, synth::RandomBeacon(static_cast<std::uint64_t>(count)), t,
                         keying, tone, static_cast<std::uint64_t>(count) + 5);
        power += tx.keyDownPower;
        ++count;
        t = tx.endSeconds + 5;
    }
    audio.resize(static_cast<std::size_t>(600 * rate), 0.0f);
    // Noise at -8 dB from the mean key-down power of all beacons, seed 3.
    synth::AddNoise(audio, rate, power / count, -8, 3);
    char path[] = "/tmp/cw_bench_XXXXXX.wav";
    // Suffix length 4 keeps ".wav". The file only reserves the name; libsndfile opens it again. If
    // it cannot be made, Speed prints nothing.
    const int fd = mkstemps(path, 4);
    if (fd < 0) {
        return;
    }
    close(fd);
    SF_INFO info{};
    info.samplerate = static_cast<int>(rate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    sf_write_float(file, audio.data(), static_cast<sf_count_t>(audio.size()));
    sf_close(file);
    const double seconds = static_cast<double>(audio.size()) / rate;
    // Frees the samples before timing.
    audio = {};
    // The plain read is the baseline, since the decode timing includes reading the file too.
    const double read = Fastest([&] {
        SF_INFO in{};
        SNDFILE* f = sf_open(path, SFM_READ, &in);
        std::vector<float> block(8192);
        while (sf_readf_float(f, block.data(), 8192) > 0) {
        }
        sf_close(f);
    });
    int heard = 0;
    const double decode = Fastest([&] {
        heard = 0;
        DecodeAudioFile(path, [&](const DecodedLine& line) {
            heard += vantrel::JudgeBeaconLine(line.text).verdict == vantrel::LineVerdict::Beacon;
        });
    });
    std::remove(path);
    std::printf("\nSpeed, one core, a 10-minute 48 kHz 16-bit WAV with %d beacons at -8 dB\n",
                count);
    std::printf("  plain read (libsndfile to float): %7.3f s  %8.0fx real time\n", read,
                seconds / read);
    std::printf(
        "  decoding, reading included:       %7.3f s  %8.0fx real time  (%d beacons delivered)\n",
        decode, seconds / decode, heard);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        // --benchmark options are skipped without using a value. Every other option takes one; a
        // missing value or an unknown option fails, so main prints the usage and returns 2.
        if (arg.rfind("--benchmark", 0) == 0) {
            // Google Benchmark's options, given to every benchmark by scripts/dev.sh.
            continue;
        }
        if (i + 1 >= argc) {
            return false;
        }
        ++i;
        if (arg == "--beacons") {
            // atoi gives 0 for text that is not a number, and that is raised to 1.
            options.beacons = std::max(1, std::atoi(value));
        } else if (arg == "--seeds") {
            options.seeds = std::max(1, std::atoi(value));
        } else if (arg == "--noise-hours") {
            options.noiseHours = std::atof(value);
        } else if (arg == "--only") {
            options.only = value;
        } else if (arg == "--wpm") {
            options.wpm = std::atof(value);
        } else if (arg == "--snr") {
            options.snr = std::atof(value);
        } else {
            return false;
        }
    }
    return true;
}

int Conditions(const Options& options) {
    // Without --wpm the columns run at 20 WPM.
    const double wpm = options.wpm > 0 ? options.wpm : 20;
    // Positional: spin fading 20 dB at 0.3 Hz; 15 dB fading at 0.2 Hz; one click per second on a
    // steady tone.
    Condition spin{wpm, 0, 0, 20, 0.3, true, 0};
    Condition fading{wpm, 0, 0, 15, 0.2, false, 0};
    Condition clicks{wpm, 0, 0, 0, 0.2, false, 1};
    return Table(
        "Real-pass conditions at 20 WPM", Snrs(10, -10, options),
        {{"spin fade 20 dB 0.3 Hz", spin}, {"fading 15 dB 0.2 Hz", fading}, {"clicks 1/s", clicks}},
        options);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: cw_bench [--beacons N] [--seeds S] [--noise-hours H] [--wpm W] "
                     "[--snr S] [--only steady|conditions|calibrate|noise|speed]\n");
        return 2;
    }
    // With no --only every part runs; a name matching none runs nothing but the final total.
    auto wanted = [&](const char* name) { return options.only.empty() || options.only == name; };
    int falseTotal = 0;
    if (wanted("steady")) {
        std::vector<std::pair<std::string, Condition>> columns;
        for (const double w : options.wpm > 0 ? std::vector<double>{options.wpm}
                                              : std::vector<double>{15, 20, 25, 30}) {
            // A steady tone at speed w; Table sets the SNR for each row.
            columns.push_back({std::to_string(static_cast<int>(w)) + " WPM", {w, 0}});
        }
        falseTotal += Table("Steady tone", Snrs(6, -14, options), columns, options);
    }
    if (wanted("conditions")) {
        falseTotal += Conditions(options);
    }
    if (wanted("calibrate")) {
        Calibration(options);
    }
    if (wanted("noise")) {
        falseTotal += NoiseOnly(options.noiseHours, false);
        falseTotal += NoiseOnly(options.noiseHours, true);
    }
    if (wanted("speed")) {
        Speed();
    }
    std::printf("\nFalse beacons in all: %d\n", falseTotal);
    // Returns 0 whatever the false-beacon count; it is only printed.
    return 0;
}
