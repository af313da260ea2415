// How well and how fast the skimmer hears the beacon among other signals:
// prints, for each condition of the band, the beacons delivered, the
// doubtful channels and the wrong channels without a mark from +10 to
// -10 dB; then the speed on a 48 kHz recording (reading included) and the
// peak memory. Not a timed test; run it on a quiet machine.
//
//   skimmer_bench [--beacons N] [--seeds S] [--snr-step D] [--only quality|speed]
//                 [--condition TEXT]  (only the conditions whose name holds TEXT)
//   skimmer_bench --decode FILE   (one decoding run, for the speed table)
#include <sndfile.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "band_synth.h"
#include "beacon_score.h"
#include "cw_decoder.h"
#include "skimmer.h"

namespace {

using namespace vantrel::cw;

// One condition of the band for the quality table; a field left out of an entry in kConditions
// keeps the default given here, so most entries set only what differs from a steady beacon alone.
struct Condition {
    const char* name;
    synth::Neighbour neighbour = synth::Neighbour::None;
    synth::Motion motion = synth::Motion::Steady;
    double fadeDb = 0;
    double fadeHz = 0.2;
    bool spin = false;
    double clicksPerSecond = 0;
    double swingRate = 100;
    double swingSpan = 800;
    double qsoGainDb = 6;
    double qsoOffsetHz = -300;
};

// Order counts here: a condition's index enters its scenes' seeds, and only the first entry also
// gets a single Decoder row, so inserting an entry ahead of others changes their scenes or moves
// the comparison.
constexpr Condition kConditions[] = {
    {.name = "steady tone"},
    {.name = "carrier as strong, 500 Hz off, on before", .neighbour = synth::Neighbour::Carrier},
    {.name = "QSO 6 dB stronger, 300 Hz off, on before", .neighbour = synth::Neighbour::Qso},
    {.name = "swing +-800 Hz at 100 Hz/s", .motion = synth::Motion::Swing},
    {.name = "steps of 50 Hz every second", .motion = synth::Motion::Steps},
    {.name = "beacon + QSO + carrier", .neighbour = synth::Neighbour::CarrierAndQso},
    {.name = "spin fading 20 dB at 0.3 Hz", .fadeDb = 20, .fadeHz = 0.3, .spin = true},
    {.name = "fading 15 dB at 0.2 Hz", .fadeDb = 15},
    {.name = "clicks 1 per second", .clicksPerSecond = 1},
    // The QSO stays 400 Hz from the beacon wherever the swing takes it.
    {.name = "all at once: fading 15 dB, swing +-300 Hz at 50 Hz/s, clicks 0.5/s, QSO as strong "
             "400 Hz off at the nearest",
     .neighbour = synth::Neighbour::Qso,
     .motion = synth::Motion::Swing,
     .fadeDb = 15,
     .clicksPerSecond = 0.5,
     .swingRate = 50,
     .swingSpan = 300,
     .qsoGainDb = 0,
     .qsoOffsetHz = 700},
    // Not yet followed: where the two meet, the QSO's tracker takes the
    // beacon for its own next step, and the beacon comes out in two pieces.
    {.name = "swing +-800 Hz at 50 Hz/s across a QSO as strong 400 Hz off",
     .neighbour = synth::Neighbour::Qso,
     .motion = synth::Motion::Swing,
     .swingRate = 50,
     .qsoGainDb = 0,
     .qsoOffsetHz = 400},
};

// Copies each field of a Condition into the setup and nothing else; rate, SNR, beacon count and
// seed come from the caller, and a field added to Condition needs its own line here.
void Apply(const Condition& condition, synth::SceneSetup& setup) {
    setup.neighbour = condition.neighbour;
    setup.motion = condition.motion;
    setup.fading.fadeDb = condition.fadeDb;
    setup.fading.fadeHz = condition.fadeHz;
    setup.fading.spin = condition.spin;
    setup.clicksPerSecond = condition.clicksPerSecond;
    setup.swingRate = condition.swingRate;
    setup.swingSpan = condition.swingSpan;
    setup.qsoGainDb = condition.qsoGainDb;
    setup.qsoOffsetHz = condition.qsoOffsetHz;
}

// An empty only runs both tables, and an empty condition matches every name.
struct Options {
    int beacons = 12;
    int seeds = 1;
    double snrStep = 2;
    std::string only;
    std::string condition;  // only the conditions whose name holds this
};

// One row of the quality table; each cell is scored by one worker thread alone, so its totals need
// no locking.
struct Cell {
    std::size_t condition = 0;
    double snr = 0;
    bool single = false;  // the single Decoder, for comparison
    synth::BeaconScore score;
    int sent = 0;
};

// Sums scores over seeds 1 to options.seeds, building a fresh scene each time and running it
// through the Skimmer, or the single Decoder when single is set; sent grows by the beacon count
// per seed and is the denominator of delivered.
void Score(Cell& cell, const Options& options) {
    for (int seed = 1; seed <= options.seeds; ++seed) {
        synth::SceneSetup setup;
        Apply(kConditions[cell.condition], setup);
        setup.snrDb = cell.snr;
        setup.beacons = options.beacons;
        // Each condition and seed get their own scene, while the two cells of the first condition
        // at one SNR hear the same one; seed 1 of condition 3 gives 1012.
        setup.seed = static_cast<std::uint64_t>(seed) * 1009 + cell.condition;
        // The beacon moves with the seed within 700 to 1599 Hz: seed 1 gives 1031 Hz, seed 2 1362
        // Hz, seed 3 793 Hz.
        setup.beaconHz = 700 + static_cast<double>((seed * 331) % 900);
        const synth::Scene scene = synth::MakeScene(setup);
        std::vector<DecodedLine> lines;
        const LineHandler keep = [&](const DecodedLine& line) { lines.push_back(line); };
        if (cell.single) {
            Decoder decoder(setup.sampleRate, keep);
            decoder.Feed(scene.audio);
            decoder.Finish();
        } else {
            Skimmer skimmer(setup.sampleRate, keep);
            skimmer.Feed(scene.audio);
            skimmer.Finish();
        }
        // Scoring waits until Finish has returned, then matches the kept lines against the sent
        // beacons and their starts.
        const synth::BeaconScore s = synth::ScoreBeacons(scene.beacons, scene.beaconStarts, lines);
        cell.score.delivered += s.delivered;
        cell.score.doubtfulChannels += s.doubtfulChannels;
        cell.score.wrongUnmarked += s.wrongUnmarked;
        cell.score.falseBeacons += s.falseBeacons;
        cell.sent += options.beacons;
    }
}

void Quality(const Options& options) {
    std::vector<double> snrs;
    // The small tolerance keeps -10 itself in the list despite rounding: a step of 2 gives 11
    // rows, while a step of 3 stops at -8.
    for (double s = 10; s >= -10 - 1e-9; s -= options.snrStep) {
        snrs.push_back(s);
    }
    std::vector<Cell> cells;
    for (std::size_t c = 0; c < std::size(kConditions); ++c) {
        // An empty --condition is found at position 0 of every name, so then all conditions are
        // kept.
        if (std::string_view(kConditions[c].name).find(options.condition) == std::string::npos) {
            continue;
        }
        for (const double snr : snrs) {
            cells.push_back({c, snr, false, {}, 0});
            if (c == 0) {
                cells.push_back({c, snr, true, {}, 0});
            }
        }
    }
    // Workers claim cells by bumping a shared atomic index until it passes the end, so no cell is
    // scored twice; hardware_concurrency may report 0, hence at least one thread.
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
        threads.emplace_back([&] {
            for (std::size_t i; (i = next++) < cells.size();) {
                Score(cells[i], options);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::printf("20 WPM, %d beacons x %d seeds per cell; SNR of the beacon in 2500 Hz\n",
                options.beacons, options.seeds);
    std::printf(
        "delivered = the text rule takes the line as that beacon; doubtful = marked "
        "channels; wrong = wrong channels without a mark; false = beacons never sent\n");
    // Tables follow kConditions order with the single Decoder's after the first; a condition
    // filtered out still prints its heading, with no rows.
    for (std::size_t c = 0; c < std::size(kConditions); ++c) {
        for (const bool single : {false, true}) {
            if (single && c != 0) {
                continue;
            }
            std::printf("\n%s%s\n", kConditions[c].name,
                        single ? " (the single Decoder, for comparison)" : "");
            std::printf("%8s | %9s | %8s | %5s | %5s\n", "SNR dB", "delivered", "doubtful", "wrong",
                        "false");
            for (const Cell& cell : cells) {
                if (cell.condition == c && cell.single == single) {
                    std::printf("%8.0f | %4d/%-4d | %8d | %5d | %5d\n", cell.snr,
                                cell.score.delivered, cell.sent, cell.score.doubtfulChannels,
                                cell.score.wrongUnmarked, cell.score.falseBeacons);
                }
            }
        }
    }
}

// Peak resident memory in kilobytes from the VmHWM line, or -1 when no such line is read; atol
// skips the spaces after the six-character label and stops at the unit.
long PeakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

// One run over a file, as vantrel-cw would: read in blocks, skim, finish.
int DecodeFile(const char* path) {
    // An unopenable file returns 1 with nothing printed, so SpeedRow's fscanf does not count that
    // run.
    SF_INFO info{};
    SNDFILE* file = sf_open(path, SFM_READ, &info);
    if (file == nullptr) {
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    int beacons = 0;
    Skimmer skimmer(info.samplerate, [&](const DecodedLine& line) {
        beacons +=
            vantrel::JudgeBeaconLine(line.text).verdict == vantrel::LineVerdict::Beacon ? 1 : 0;
    });
    std::vector<float> block(8192);
    sf_count_t total = 0;
    for (sf_count_t got; (got = sf_readf_float(file, block.data(), 8192)) > 0;) {
        skimmer.Feed(std::span<const float>(block).first(static_cast<std::size_t>(got)));
        total += got;
    }
    skimmer.Finish();
    sf_close(file);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Wall seconds, peak kilobytes, beacons the text rule accepted and seconds of audio, in the
    // order SpeedRow reads them back.
    std::printf("%.4f %ld %d %.1f\n", seconds, PeakKilobytes(), beacons,
                static_cast<double>(total) / info.samplerate);
    return 0;
}

// Writes the scene as a mono 16-bit WAV under /tmp and returns its path, or an empty string when
// no unique name can be made.
std::string WriteScene(const synth::SceneSetup& setup) {
    const synth::Scene scene = synth::MakeScene(setup);
    char path[] = "/tmp/skimmer_bench_XXXXXX.wav";
    // Suffix length 4 keeps .wav at the end while the X's are replaced; the descriptor is closed
    // because libsndfile reopens the file by path.
    const int fd = mkstemps(path, 4);
    if (fd < 0) {
        return {};
    }
    close(fd);
    SF_INFO info{};
    info.samplerate = static_cast<int>(setup.sampleRate);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path, SFM_WRITE, &info);
    sf_write_float(file, scene.audio.data(), static_cast<sf_count_t>(scene.audio.size()));
    sf_close(file);
    return path;
}

// Seconds to read the file with no decoding, the plain read baseline; the volatile sink keeps the
// reads from being dropped.
double PlainRead(const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> block(8192);
    volatile float sink = 0;
    while (sf_readf_float(file, block.data(), 8192) > 0) {
        sink = sink + block[0];
    }
    sf_close(file);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// readlink adds no terminator, hence the copy by length; on failure the bare name is left to the
// shell's search path.
std::string Self() {
    std::vector<char> path(4096);
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return n > 0 ? std::string(path.data(), static_cast<std::size_t>(n)) : "skimmer_bench";
}

// Each of 3 runs is its own process, so the peak memory is one decode's alone rather than this
// bench's with its scenes; the fastest time and largest peak are kept.
void SpeedRow(const char* name, const synth::SceneSetup& setup) {
    const std::string path = WriteScene(setup);
    double best = 1e9;
    long peak = 0;
    int beacons = 0;
    double audio = 0;
    for (int run = 0; run < 3; ++run) {
        const std::string command = Self() + " --decode " + path;
        FILE* child = popen(command.c_str(), "r");
        double seconds = 0;
        long kilobytes = 0;
        if (child != nullptr &&
            std::fscanf(child, "%lf %ld %d %lf", &seconds, &kilobytes, &beacons, &audio) == 4) {
            best = std::min(best, seconds);
            peak = std::max(peak, kilobytes);
        }
        if (child != nullptr) {
            pclose(child);
        }
    }
    double read = 1e9;
    for (int run = 0; run < 3; ++run) {
        read = std::min(read, PlainRead(path));
    }
    std::remove(path.c_str());
    // Speeds are multiples of real time: 600 s of audio skimmed in 2 s prints 300x.
    std::printf("%-34s | %6.0f s | %8.0fx | %8.0fx | %7.1f MB | %2d/%d\n", name, audio,
                audio / best, audio / read, static_cast<double>(peak) / 1024, beacons,
                setup.beacons);
}

void Speed() {
    std::printf(
        "\nSpeed, one core, 48 kHz 16-bit WAV, reading included (best of 3 runs, each "
        "its own process)\n");
    std::printf("%-34s | %8s | %9s | %9s | %10s | %s\n", "recording", "audio", "skimming",
                "plain read", "peak memory", "beacons");
    synth::SceneSetup setup;
    setup.sampleRate = 48000;
    setup.beacons = 11;  // about ten minutes
    setup.snrDb = -8;
    SpeedRow("single beacon at -8 dB", setup);
    setup.snrDb = 0;
    setup.neighbour = synth::Neighbour::CarrierAndQso;
    SpeedRow("beacon 0 dB + QSO + carrier", setup);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : "";
        // --decode returns at once, whatever follows; SpeedRow's children run this way, and with
        // no file name the open fails with status 1.
        if (arg == "--decode") {
            return DecodeFile(value);
        }
        if (arg == "--beacons") {
            // Values below 1, or text atoi cannot read, become 1; a step under 0.5 becomes 0.5,
            // capping the table at 41 rows per condition.
            options.beacons = std::max(1, std::atoi(value));
            ++i;
        } else if (arg == "--seeds") {
            options.seeds = std::max(1, std::atoi(value));
            ++i;
        } else if (arg == "--snr-step") {
            options.snrStep = std::max(0.5, std::atof(value));
            ++i;
        } else if (arg == "--condition") {
            options.condition = value;
            ++i;
        } else if (arg == "--only") {
            options.only = value;
            ++i;
        } else if (arg.rfind("--benchmark", 0) == 0) {
            // Google Benchmark's options, given to every benchmark by scripts/dev.sh.
        } else {
            std::fprintf(stderr,
                         "usage: skimmer_bench [--beacons N] [--seeds S] [--snr-step D] "
                         "[--only quality|speed] [--condition TEXT]\n");
            return 2;
        }
    }
    // An --only value other than quality or speed runs neither table and still returns 0.
    if (options.only.empty() || options.only == "quality") {
        Quality(options);
    }
    if (options.only.empty() || options.only == "speed") {
        Speed();
    }
    return 0;
}
