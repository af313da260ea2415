// How well and how fast the CW decoder hears the beacon: prints the tables
// of the closing note of issue 9. Not a timed test; run it on a quiet machine.
//
//   cw_bench [--beacons N] [--noise-hours H] [--only steady|fading|noise|speed] [--wpm W]
//            [--snr S]
//
// Character error rate (CER) is the edit distance between the text sent and
// the text heard (upper case, whitespace collapsed) over the length sent. A
// beacon counts as complete only when a heard line is that beacon, all 59
// characters right. A false beacon is a heard line that the beacon rule
// accepts but that was never sent.
#include <sndfile.h>

#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "audio_input.h"
#include "beacon_decoder.h"
#include "cw_decoder.h"
#include "cw_synth.h"

namespace {

using namespace vantrel::cw;

constexpr double kRate = 8000;

std::string Normalised(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!out.empty() && out.back() != ' ') {
                out += ' ';
            }
        } else {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t next =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

std::string Compact(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ') {
            out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return out;
}

struct Condition {
    double wpm = 20;
    double snrDb = 0;
    double drift = 0;
    double fadeDb = 0;
};

struct Outcome {
    std::size_t sentChars = 0;
    std::size_t errors = 0;
    int beacons = 0;
    int complete = 0;
    int falseBeacons = 0;
    double audioSeconds = 0;
    double decodeSeconds = 0;
    std::vector<float> correctConfidence;
    std::vector<float> wrongConfidence;
};

Outcome Run(const Condition& condition, int beacons, std::uint64_t seed) {
    std::vector<float> audio;
    std::vector<std::string> sent;
    std::vector<double> starts;
    synth::Keying keying;
    keying.wpm = condition.wpm;
    keying.jitter = 0.1;
    synth::Tone tone;
    std::mt19937_64 random(seed);
    tone.hz = 500 + static_cast<double>(random() % 1500);
    tone.driftRate = std::getenv("CW_BENCH_NODRIFT") ? 0 : condition.drift;
    tone.driftSpan = 400;
    tone.fadeDb = std::getenv("CW_BENCH_NOFADE") ? 0 : condition.fadeDb;
    double power = 0;
    double t = 2 + static_cast<double>(random() % 1000) / 1000;
    for (int b = 0; b < beacons; ++b) {
        sent.push_back(synth::RandomBeacon(seed * 1000 + static_cast<std::uint64_t>(b)));
        synth::Tone piece = tone;
        // The sweep goes on across beacons: start each where the last ended.
        const auto tx = synth::AddCw(audio, kRate, sent.back(), t, keying, piece, random());
        power += tx.keyDownPower;
        starts.push_back(tx.startSeconds);
        t = tx.endSeconds + 3 + static_cast<double>(random() % 1000) / 1000;
        if (condition.drift > 0) {
            tone.hz = 500 + static_cast<double>(random() % 1500);
        }
    }
    audio.resize(static_cast<std::size_t>((t + 1) * kRate), 0.0f);
    synth::AddNoise(audio, kRate, power / beacons, condition.snrDb, random());

    std::vector<DecodedLine> lines;
    const auto start = std::chrono::steady_clock::now();
    Decoder decoder(kRate, [&](const DecodedLine& line) { lines.push_back(line); });
    decoder.Feed(audio);
    decoder.Finish();
    Outcome out;
    out.decodeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    out.audioSeconds = static_cast<double>(audio.size()) / kRate;
    std::string sentText;
    std::string heardText;
    std::set<std::string> sentBeacons;
    for (const std::string& s : sent) {
        sentText += s + " ";
        sentBeacons.insert(Compact(s));
    }
    for (const DecodedLine& line : lines) {
        // The doubt marker is no character heard: CER counts characters.
        std::string text = line.text;
        std::erase(text, '*');
        heardText += text + " ";
        if (vantrel::DecodeBeaconLine(line.text)) {
            if (sentBeacons.count(Compact(line.text)) != 0) {
                ++out.complete;
                sentBeacons.erase(Compact(line.text));
            } else {
                ++out.falseBeacons;
            }
        }
    }
    if (std::getenv("CW_BENCH_VERBOSE") != nullptr) {
        for (const std::string& s : sent) {
            std::printf("sent  %s\n", s.c_str());
        }
        for (const DecodedLine& line : lines) {
            float weakest = 1e9f;
            for (const float c : line.confidence) {
                weakest = std::min(weakest, c);
            }
            std::printf("heard %7.2f %5.1f dB %6.1f %s\n", line.startSeconds, line.snrDb, weakest,
                        line.text.c_str());
        }
    }
    // Calibration of the confidence: characters of heard lines as long as a
    // beacon, compared with the beacon sent nearest in time.
    for (const DecodedLine& line : lines) {
        std::string letters;
        std::vector<float> sure;
        for (std::size_t i = 0; i < line.text.size(); ++i) {
            if (line.text[i] != ' ' && line.text[i] != '*') {
                letters += line.text[i];
                sure.push_back(line.confidence[i]);
            }
        }
        if (letters.size() < 40 || letters.size() > 80) {
            continue;
        }
        std::size_t nearest = 0;
        for (std::size_t b = 0; b < starts.size(); ++b) {
            if (std::abs(starts[b] - line.startSeconds) <
                std::abs(starts[nearest] - line.startSeconds)) {
                nearest = b;
            }
        }
        const std::string truth = Compact(sent[nearest]);
        // Aligned by edit distance: a heard character is wrong when it
        // stands for another one or for none.
        const std::size_t n = letters.size();
        const std::size_t m = truth.size();
        std::vector<std::size_t> cost((n + 1) * (m + 1));
        auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
        for (std::size_t i = 0; i <= n; ++i) {
            cost[at(i, 0)] = i;
        }
        for (std::size_t j = 0; j <= m; ++j) {
            cost[at(0, j)] = j;
        }
        for (std::size_t i = 1; i <= n; ++i) {
            for (std::size_t j = 1; j <= m; ++j) {
                cost[at(i, j)] =
                    std::min({cost[at(i - 1, j)] + 1, cost[at(i, j - 1)] + 1,
                              cost[at(i - 1, j - 1)] + (letters[i - 1] == truth[j - 1] ? 0 : 1)});
            }
        }
        std::size_t i = n;
        std::size_t j = m;
        while (i > 0) {
            if (j > 0 && cost[at(i, j)] ==
                             cost[at(i - 1, j - 1)] + (letters[i - 1] == truth[j - 1] ? 0 : 1)) {
                const bool right = letters[i - 1] == truth[j - 1];
                (right ? out.correctConfidence : out.wrongConfidence).push_back(sure[i - 1]);
                if (!right && sure[i - 1] > 3 && std::getenv("CW_BENCH_WRONG") != nullptr) {
                    std::printf("wrong %c for %c conf %.1f in %s\n", letters[i - 1], truth[j - 1],
                                sure[i - 1], line.text.c_str());
                }
                --i;
                --j;
            } else if (cost[at(i, j)] == cost[at(i - 1, j)] + 1) {
                out.wrongConfidence.push_back(sure[i - 1]);
                if (sure[i - 1] > 3 && std::getenv("CW_BENCH_WRONG") != nullptr) {
                    std::printf("inserted %c conf %.1f in %s\n", letters[i - 1], sure[i - 1],
                                line.text.c_str());
                }
                --i;
            } else {
                --j;
            }
        }
    }
    sentText = Normalised(sentText);
    heardText = Normalised(heardText);
    out.sentChars = sentText.size();
    out.errors = EditDistance(sentText, heardText);
    out.beacons = beacons;
    return out;
}

struct Options {
    int beacons = 10;
    double noiseHours = 1;
    std::string only;
    double wpm = 0;
    double snr = 1000;
    bool calibrate = false;
};

void Table(const char* title, const std::vector<double>& speeds, double drift, double fadeDb,
           const Options& options, int& falseTotal) {
    std::vector<double> snrs;
    for (double s = 6; s >= -16; s -= 2) {
        snrs.push_back(s);
    }
    if (options.snr < 1000) {
        snrs = {options.snr};
    }
    std::printf("\n%s (%d beacons per cell, tone jitter 10%%)\n", title, options.beacons);
    std::printf("%8s", "SNR dB");
    for (const double w : speeds) {
        std::printf(" | %2.0f WPM: CER    complete", w);
    }
    std::printf("\n");
    struct Cell {
        Condition condition;
        Outcome outcome;
    };
    std::vector<Cell> cells;
    for (const double s : snrs) {
        for (const double w : speeds) {
            cells.push_back({{w, s, drift, fadeDb}, {}});
        }
    }
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < cells.size();) {
            cells[i].outcome = Run(cells[i].condition, options.beacons,
                                   static_cast<std::uint64_t>(i * 7919 + cells[i].condition.wpm));
        }
    };
    std::vector<std::thread> threads;
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < workers; ++i) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int falseHere = 0;
    std::size_t i = 0;
    for (const double s : snrs) {
        std::printf("%8.0f", s);
        for (std::size_t w = 0; w < speeds.size(); ++w, ++i) {
            const Outcome& o = cells[i].outcome;
            std::printf(" | %11.2f%% %5d/%-5d",
                        100.0 * o.errors / std::max<std::size_t>(1, o.sentChars), o.complete,
                        o.beacons);
            falseHere += o.falseBeacons;
        }
        std::printf("\n");
    }
    std::printf("false beacons in this table: %d\n", falseHere);
    std::vector<float> wrong;
    std::vector<float> correct;
    for (const Cell& cell : cells) {
        wrong.insert(wrong.end(), cell.outcome.wrongConfidence.begin(),
                     cell.outcome.wrongConfidence.end());
        correct.insert(correct.end(), cell.outcome.correctConfidence.begin(),
                       cell.outcome.correctConfidence.end());
    }
    std::sort(wrong.rbegin(), wrong.rend());
    std::sort(correct.begin(), correct.end());
    if (std::getenv("CW_BENCH_VERBOSE") != nullptr || options.calibrate) {
        std::printf("calibration: %zu wrong characters in beacon-long lines, most confident:",
                    wrong.size());
        for (std::size_t k = 0; k < std::min<std::size_t>(8, wrong.size()); ++k) {
            std::printf(" %.1f", wrong[k]);
        }
        std::size_t below = 0;
        for (const float c : correct) {
            below += c < vantrel::cw::kBeaconConfidence ? 1 : 0;
        }
        std::printf("; %zu of %zu right ones below the threshold\n", below, correct.size());
    }
    falseTotal += falseHere;
}

int NoiseOnly(double hours) {
    // In pieces of ten minutes, each with its own noise.
    const int pieces = std::max(1, static_cast<int>(std::ceil(hours * 6)));
    std::atomic<int> falseBeacons{0};
    std::atomic<int> lines{0};
    std::atomic<int> next{0};
    auto work = [&] {
        for (int p; (p = next++) < pieces;) {
            std::vector<float> audio(static_cast<std::size_t>(600 * kRate), 0.0f);
            synth::AddNoise(audio, kRate, 0.5, 0, static_cast<std::uint64_t>(p) + 99);
            Decoder decoder(kRate, [&](const DecodedLine& line) {
                ++lines;
                if (vantrel::DecodeBeaconLine(line.text)) {
                    ++falseBeacons;
                }
            });
            decoder.Feed(audio);
            decoder.Finish();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf("\nPure noise, %.1f hours at 8 kHz: %d lines of text heard, %d false beacons\n",
                pieces / 6.0, lines.load(), falseBeacons.load());
    return falseBeacons.load();
}

void Speed() {
    // Ten minutes at 48 kHz, 16-bit WAV, with beacons at 0 dB in it.
    constexpr double rate = 48000;
    std::vector<float> audio;
    synth::Keying keying;
    synth::Tone tone;
    tone.amplitude = 0.05;  // wideband noise at 48 kHz must not clip
    double t = 2;
    double power = 0;
    int count = 0;
    while (t < 540) {
        const auto tx =
            synth::AddCw(audio, rate, synth::RandomBeacon(static_cast<std::uint64_t>(count)), t,
                         keying, tone, static_cast<std::uint64_t>(count) + 5);
        power += tx.keyDownPower;
        ++count;
        t = tx.endSeconds + 5;
    }
    audio.resize(static_cast<std::size_t>(600 * rate), 0.0f);
    synth::AddNoise(audio, rate, power / count, 0, 3);
    char path[] = "/tmp/cw_bench_XXXXXX.wav";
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
    audio = {};

    auto best = [](auto&& f) {
        double fastest = 1e9;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            f();
            fastest = std::min(
                fastest,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        return fastest;
    };
    const double read = best([&] {
        SF_INFO in{};
        SNDFILE* f = sf_open(path, SFM_READ, &in);
        std::vector<float> block(8192);
        double sink = 0;
        while (sf_readf_float(f, block.data(), 8192) > 0) {
            sink += block[0];
        }
        sf_close(f);
        if (sink == 12345.678) {
            std::puts("");
        }
    });
    int heard = 0;
    const double decode = best([&] {
        heard = 0;
        DecodeAudioFile(path, [&](const DecodedLine& line) {
            heard += line.beacon ? 1 : 0;
            if (std::getenv("CW_BENCH_VERBOSE") != nullptr) {
                std::printf("heard %7.2f %s\n", line.startSeconds, line.text.c_str());
            }
        });
    });
    std::remove(path);
    std::printf("\nSpeed, one core, a 10-minute 48 kHz 16-bit WAV with %d beacons at 0 dB\n",
                count);
    std::printf("  plain read (libsndfile to float): %7.3f s  %8.0fx real time\n", read,
                seconds / read);
    std::printf(
        "  decoding, reading included:       %7.3f s  %8.0fx real time  (%d beacons heard)\n",
        decode, seconds / decode, heard);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--beacons") {
            options.beacons = std::max(1, std::atoi(value));
            ++i;
        } else if (arg == "--noise-hours") {
            options.noiseHours = std::atof(value);
            ++i;
        } else if (arg == "--only") {
            options.only = value;
            ++i;
        } else if (arg == "--wpm") {
            options.wpm = std::atof(value);
            ++i;
        } else if (arg == "--calibrate") {
            options.calibrate = true;
        } else if (arg == "--snr") {
            options.snr = std::atof(value);
            ++i;
        } else if (arg.rfind("--benchmark", 0) == 0) {
            // Google Benchmark's options, given to every benchmark by scripts/dev.sh.
        } else {
            std::fprintf(stderr,
                         "usage: cw_bench [--beacons N] [--noise-hours H] "
                         "[--only steady|fading|noise|speed] [--wpm W] [--snr S]\n");
            return 2;
        }
    }
    int falseTotal = 0;
    const std::vector<double> speeds =
        options.wpm > 0 ? std::vector<double>{options.wpm} : std::vector<double>{15, 20, 25, 30};
    if (options.only.empty() || options.only == "steady") {
        Table("Steady tone", speeds, 0, 0, options, falseTotal);
    }
    if (options.only.empty() || options.only == "fading") {
        Table("20 WPM, drift 20 Hz/s, fading 10 dB at 0.2 Hz", {options.wpm > 0 ? options.wpm : 20},
              20, 10, options, falseTotal);
    }
    if (options.only.empty() || options.only == "noise") {
        falseTotal += NoiseOnly(options.noiseHours);
    }
    if (options.only.empty() || options.only == "speed") {
        Speed();
    }
    std::printf("\nFalse beacons in all: %d\n", falseTotal);
    return 0;
}
