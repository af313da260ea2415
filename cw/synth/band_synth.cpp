/*
 * Builds synthetic band audio: text becomes Morse key-down intervals with random timing jitter,
 * and each interval is added onto an audio buffer as a tone with raised-cosine edges whose
 * frequency follows a TonePath. MakeScene lays beacons one after another, fades them, and may add
 * a steady carrier and two stations taking turns near the beacon's tone. It then adds noise scaled
 * to the beacons' mean key-down power, and clicks if asked. One random generator per scene feeds
 * every draw in a fixed order, so a seed always gives the same audio.
 */
#include "band_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>

namespace vantrel::cw::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Morse by position: A..Z, then 0..9.
constexpr std::array<std::string_view, 36> kCodes = {
    ".-",    "-...",  "-.-.",  "-..",   ".",     "..-.",  "--.",   "....",  "..",
    ".---",  "-.-",   ".-..",  "--",    "-.",    "---",   ".--.",  "--.-",  ".-.",
    "...",   "-",     "..-",   "...-",  ".--",   "-..-",  "-.--",  "--..",  "-----",
    ".----", "..---", "...--", "....-", ".....", "-....", "--...", "---..", "----."};

// Letters of either case and digits index kCodes. Anything else gives an empty view, which KeyDown
// skips without keying anything.
std::string_view CodeOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return kCodes[static_cast<std::size_t>(c - 'A')];
    }
    if (c >= 'a' && c <= 'z') {
        return kCodes[static_cast<std::size_t>(c - 'a')];
    }
    if (c >= '0' && c <= '9') {
        return kCodes[static_cast<std::size_t>(26 + c - '0')];
    }
    return {};
}

// Key-down intervals in seconds, at half amplitude.
std::vector<std::pair<double, double>> KeyDown(std::string_view text, double start,
                                               const Keying& keying, std::mt19937_64& random) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    // A dot lasts 1.2 / wpm seconds, e.g. 0.06 s at 20 WPM. jittered scales each length by a
    // uniform factor in [1 - jitter, 1 + jitter], so ±10% for a jitter of 0.1.
    const double unit = 1.2 / keying.wpm;
    auto jittered = [&](double units) {
        return units * unit * (1 + keying.jitter * uniform(random));
    };
    std::vector<std::pair<double, double>> keyed;
    double t = start;
    // A space sets a 7-unit word gap for the next character, and 0 before anything is keyed, so
    // leading spaces add nothing. Repeated spaces still give one gap, and a skipped unknown
    // character leaves it pending.
    double pendingGap = 0;
    for (const char c : text) {
        if (c == ' ') {
            pendingGap = keyed.empty() ? 0 : 7;
            continue;
        }
        const std::string_view code = CodeOf(c);
        if (code.empty()) {
            continue;
        }
        if (!keyed.empty()) {
            // Characters are at least 3 units apart, and a pending word gap stretches that to 7.
            t += jittered(std::max(3.0, pendingGap));
        }
        pendingGap = 0;
        for (std::size_t e = 0; e < code.size(); ++e) {
            if (e > 0) {
                t += jittered(1);
            }
            const double on = jittered(code[e] == '-' ? 3 : 1);
            keyed.emplace_back(t, t + on);
            t += on;
        }
    }
    return keyed;
}

// The raised-cosine rise and fall each span `edge` seconds centred on the interval's ends, so the
// product is 0.5 exactly at each end. For example, at time = interval.first, rise is 0.5 and fall
// is 1, giving 0.5. An interval shorter than `edge` never reaches 1.
double Envelope(double time, std::pair<double, double> interval, double edge) {
    const double rise = std::clamp((time - (interval.first - edge / 2)) / edge, 0.0, 1.0);
    const double fall = std::clamp(((interval.second + edge / 2) - time) / edge, 0.0, 1.0);
    return (0.5 - 0.5 * std::cos(kPi * rise)) * (0.5 - 0.5 * std::cos(kPi * fall));
}

}  // namespace

TonePath SteadyPath(double hz) {
    return [hz](double) { return hz; };
}

TonePath SwingPath(double centre, double span, double maxRate) {
    const double omega = maxRate / span;  // the slope of span * sin(omega t) peaks at span*omega
    return [=](double t) { return centre + span * std::sin(omega * t); };
}

TonePath StepPath(double startHz, double stepHz, double every, int turnAfter) {
    return [=](double t) {
        // A triangle of steps: the height climbs one step every `every` seconds up to turnAfter,
        // then climbs down. With turnAfter 10 the period is 20, and step 15 gives height 5. The
        // double modulo keeps the phase in range for negative t.
        const auto step = static_cast<int>(std::floor(t / every));
        const int period = 2 * turnAfter;
        const int phase = ((step % period) + period) % period;
        const int height = phase <= turnAfter ? phase : period - phase;
        return startHz + stepHz * height;
    };
}

Transmission AddKeyedOnPath(std::vector<float>& audio, double sampleRate, std::string_view text,
                            double startSeconds, const Keying& keying, const TonePath& path,
                            double amplitude, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto keyed = KeyDown(text, startSeconds, keying, random);
    Transmission sent;
    sent.startSeconds = startSeconds;
    sent.endSeconds = keyed.empty() ? startSeconds : keyed.back().second;
    if (keyed.empty()) {
        return sent;
    }
    const double edge = keying.edgeSeconds;
    // The span starts one edge before the start and ends one edge past the last key-up, covering
    // every rise and fall. The buffer only ever grows to hold it.
    const auto first = static_cast<std::size_t>(std::max(0.0, (startSeconds - edge) * sampleRate));
    const auto last =
        static_cast<std::size_t>(std::ceil((sent.endSeconds + edge) * sampleRate)) + 1;
    audio.resize(std::max(audio.size(), last), 0.0f);
    // The starting phase is drawn after KeyDown's draws, so the order of the draws fixes the
    // outcome for a seed.
    double phase = kPi * std::uniform_real_distribution<double>(-1, 1)(random);
    std::size_t interval = 0;
    double power = 0;
    std::size_t down = 0;
    for (std::size_t n = first; n < last; ++n) {
        const double time = static_cast<double>(n) / sampleRate;
        // The phase advances by the path's frequency at each sample, so frequency changes stay
        // continuous. fmod keeps the phase bounded over long audio.
        phase = std::fmod(phase + 2 * kPi * path(time) / sampleRate, 2 * kPi);
        // Intervals are in time order. Once a sample passes an interval's fall it moves to the
        // next one, and after the last it stops.
        while (interval < keyed.size() && keyed[interval].second + edge <= time) {
            ++interval;
        }
        if (interval >= keyed.size()) {
            break;
        }
        const double envelope = Envelope(time, keyed[interval], edge);
        if (envelope <= 0) {
            continue;
        }
        const double sample = amplitude * envelope * std::sin(phase);
        audio[n] += static_cast<float>(sample);
        // Only samples at or above half amplitude count, i.e. within the key-down intervals. A
        // steady tone of amplitude A then gives about A²/2.
        if (envelope >= 0.5) {
            power += sample * sample;
            ++down;
        }
    }
    sent.keyDownPower = down > 0 ? power / static_cast<double>(down) : 0;
    return sent;
}

void AddCarrier(std::vector<float>& audio, double sampleRate, double hz, double amplitude,
                double from, double to) {
    const auto first = static_cast<std::size_t>(std::max(0.0, from * sampleRate));
    // The carrier never grows the buffer: it is clipped to the audio already there. Its phase
    // comes from the absolute sample index.
    const auto last = std::min(audio.size(), static_cast<std::size_t>(to * sampleRate));
    for (std::size_t n = first; n < last; ++n) {
        audio[n] += static_cast<float>(amplitude * std::sin(2 * kPi * hz * n / sampleRate));
    }
}

std::string RandomQsoText(std::uint64_t seed) {
    static constexpr std::array<std::string_view, 16> kWords = {
        "CQ", "DE", "TU", "5NN", "RST", "599", "NAME", "QTH",
        "OP", "UR", "FB", "HR",  "WX",  "ES",  "73",   "GE"};
    std::mt19937_64 random(seed);
    std::string text;
    // Between 8 and 17 words.
    const int words = 8 + static_cast<int>(random() % 10);
    for (int w = 0; w < words; ++w) {
        if (w > 0) {
            text += ' ';
        }
        text += kWords[random() % kWords.size()];
    }
    return text;
}

namespace {

TonePath BeaconPath(const SceneSetup& setup) {
    switch (setup.motion) {
        case Motion::Swing:
            // An uncorrected pass near its closest point.
            return SwingPath(setup.beaconHz, setup.swingSpan, setup.swingRate);
        case Motion::Steps:
            // A computer's Doppler correction, a step every second.
            return StepPath(setup.beaconHz, 50, 1.0, 10);
        case Motion::Steady:
            break;
    }
    return SteadyPath(setup.beaconHz);
}

// The mean of the squared fading gain over a transmission: its power as
// faded, relative to its power unfaded.
double MeanSquareGain(const Tone& fading, const Transmission& sent, double phase) {
    // Without fading the power is unchanged. Otherwise the gain is sampled every 10 ms over the
    // transmission, both ends included.
    if (fading.fadeDb <= 0) {
        return 1;
    }
    constexpr double kStep = 0.01;
    double sum = 0;
    int count = 0;
    for (double time = sent.startSeconds; time <= sent.endSeconds; time += kStep) {
        const double gain = FadeGain(fading, time, phase);
        sum += gain * gain;
        ++count;
    }
    return count > 0 ? sum / count : 1;
}

// Two stations taking turns near one tone, from the start to `end`.
void AddQso(std::vector<float>& audio, const SceneSetup& setup, double amplitude, double end,
            std::mt19937_64& random) {
    double t = 0.5;
    for (int over = 0; t < end; ++over) {
        Keying keying;
        // Each over is keyed at 18 to 24 WPM. Odd overs sit 15 Hz higher, and the next over starts
        // 1.5 to 2.5 s after the last ends. The last over may run past `end`.
        keying.wpm = 18 + static_cast<double>(random() % 7);
        keying.jitter = 0.1;
        const double hz = setup.beaconHz + setup.qsoOffsetHz + (over % 2 == 0 ? 0 : 15);
        const auto sent = AddKeyedOnPath(audio, setup.sampleRate, RandomQsoText(random()), t,
                                         keying, SteadyPath(hz), amplitude, random());
        t = sent.endSeconds + 1.5 + static_cast<double>(random() % 1000) / 1000;
    }
}

}  // namespace

Scene MakeScene(const SceneSetup& setup) {
    Scene scene;
    std::mt19937_64 random(setup.seed);
    Keying keying;
    keying.wpm = setup.wpm;
    keying.jitter = 0.1;
    const TonePath path = BeaconPath(setup);
    // Drawn apart from the scene's random numbers, which stay as they were.
    const double fadePhase = kPi * static_cast<double>(setup.seed * 7919 % 1000) / 1000;
    // The first beacon starts 6 to 7 s in, and each later one 3 to 4 s after the previous one
    // ends.
    double t = 6 + static_cast<double>(random() % 1000) / 1000;
    double power = 0;
    for (int b = 0; b < setup.beacons; ++b) {
        scene.beacons.push_back(RandomBeacon(setup.seed * 1000 + static_cast<std::uint64_t>(b)));
        const auto sent = AddKeyedOnPath(scene.audio, setup.sampleRate, scene.beacons.back(), t,
                                         keying, path, setup.amplitude, random());
        // The beacon's power is taken as faded, so snrDb refers to the beacons as they are heard.
        power += sent.keyDownPower * MeanSquareGain(setup.fading, sent, fadePhase);
        scene.beaconStarts.push_back(sent.startSeconds);
        t = sent.endSeconds + 3 + static_cast<double>(random() % 1000) / 1000;
    }
    const double end = t;
    // Pads with silence through the final gap after the last beacon.
    scene.audio.resize(static_cast<std::size_t>(end * setup.sampleRate), 0.0f);
    if (setup.fading.fadeDb > 0) {
        // Only the beacons are in the scene yet: the fading is theirs alone.
        for (std::size_t n = 0; n < scene.audio.size(); ++n) {
            scene.audio[n] *= static_cast<float>(
                FadeGain(setup.fading, static_cast<double>(n) / setup.sampleRate, fadePhase));
        }
    }
    const bool carrier =
        setup.neighbour == Neighbour::Carrier || setup.neighbour == Neighbour::CarrierAndQso;
    const bool qso =
        setup.neighbour == Neighbour::Qso || setup.neighbour == Neighbour::CarrierAndQso;
    if (carrier) {
        AddCarrier(scene.audio, setup.sampleRate, setup.beaconHz + setup.carrierOffsetHz,
                   setup.amplitude, 0, end);
    }
    if (qso) {
        AddQso(scene.audio, setup, setup.amplitude * std::pow(10.0, setup.qsoGainDb / 20), end,
               random);
        // Cuts off whatever the last over keyed past `end`.
        scene.audio.resize(static_cast<std::size_t>(end * setup.sampleRate));
    }
    // Mean per beacon. max(1, …) keeps zero beacons from dividing by zero, and power is then 0.
    const double signalPower = power / std::max(1, setup.beacons);
    AddNoise(scene.audio, setup.sampleRate, signalPower, setup.snrDb, random());
    if (setup.clicksPerSecond > 0) {
        Clicks clicks;
        clicks.perSecond = setup.clicksPerSecond;
        // Noise power over the whole band when the SNR is taken in 2500 Hz. For example, at 8000
        // Hz, 0 dB and signal power 1, this gives 1 × 4000 / 2500 = 1.6, so the click peak is 100
        // × √1.6 ≈ 126.
        const double noise =
            signalPower / std::pow(10.0, setup.snrDb / 10) * (setup.sampleRate / 2) / 2500;
        clicks.peak = 100 * std::sqrt(noise);
        // Even seeds clip clicks at 30% of their peak; odd seeds pass 0.
        clicks.clipAt = setup.seed % 2 == 0 ? 0.3 * clicks.peak : 0;
        AddClicks(scene.audio, setup.sampleRate, clicks, random());
    }
    return scene;
}

}  // namespace vantrel::cw::synth
