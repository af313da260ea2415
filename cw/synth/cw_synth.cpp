/*
 * Builds CW audio sample by sample into a caller's vector. Text becomes Morse elements counted in
 * dot lengths, then jittered key-down intervals in seconds, and each sample's tone is shaped by
 * the raised-cosine envelope of the current interval and by the fading gain. Every generator seeds
 * its own mt19937_64 from its argument, so equal seeds give equal audio. AddCw returns the mean
 * key-down power, which can be passed as signalPower to AddNoise or AddBandNoise; these scale the
 * noise by an SNR in 2500 Hz, and AddClicks adds decaying bursts and can clip the whole buffer.
 */
#include "cw_synth.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>

namespace vantrel::cw::synth {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The International Morse Code, kept apart from the decoder's own table on
// purpose: the generator is the tests' reference, so a slip in the decoder's
// table must not be copied into the signals it is tested on.
struct Letter {
    char character;
    std::string_view code;
};
constexpr Letter kCode[] = {
    {'A', ".-"},     {'B', "-..."},  {'C', "-.-."},   {'D', "-.."},   {'E', "."},
    {'F', "..-."},   {'G', "--."},   {'H', "...."},   {'I', ".."},    {'J', ".---"},
    {'K', "-.-"},    {'L', ".-.."},  {'M', "--"},     {'N', "-."},    {'O', "---"},
    {'P', ".--."},   {'Q', "--.-"},  {'R', ".-."},    {'S', "..."},   {'T', "-"},
    {'U', "..-"},    {'V', "...-"},  {'W', ".--"},    {'X', "-..-"},  {'Y', "-.--"},
    {'Z', "--.."},   {'0', "-----"}, {'1', ".----"},  {'2', "..---"}, {'3', "...--"},
    {'4', "....-"},  {'5', "....."}, {'6', "-...."},  {'7', "--..."}, {'8', "---.."},
    {'9', "----."},  {'/', "-..-."}, {'?', "..--.."}, {'=', "-...-"}, {'.', ".-.-.-"},
    {',', "--..--"},
};

// Linear search of the table. A character that is not listed gets an empty code, which Elements
// skips.
std::string_view Code(char c) {
    for (const Letter& letter : kCode) {
        if (letter.character == c) {
            return letter.code;
        }
    }
    return "";
}

// Key-down intervals in dot lengths (before jitter), element by element.
struct Element {
    double on;   // dot lengths key down
    double gap;  // dot lengths key up after it
};

// A dot is 1 unit and a dash 3. The gap after an element is 1 inside a character and 3 + extraChar
// after its last element. A space widens the previous gap to 7 + extraWord. For example, "E T"
// gives {1, 7}, {3, 0}, which is 11 units.
std::vector<Element> Elements(std::string_view text, double extraChar, double extraWord) {
    std::vector<Element> elements;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast to unsigned char keeps toupper defined for negative char values; the table
        // holds only upper case.
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        const std::string_view code = Code(c);
        if (code.empty()) {
            // The test on gap < 7 keeps repeated spaces from stacking, and a leading space is
            // dropped because no element exists yet.
            if (c == ' ' && !elements.empty() && elements.back().gap < 7) {
                elements.back().gap = 7 + extraWord;
            }
            continue;
        }
        for (std::size_t e = 0; e < code.size(); ++e) {
            elements.push_back(
                {code[e] == '-' ? 3.0 : 1.0, e + 1 < code.size() ? 1.0 : 3 + extraChar});
        }
    }
    if (!elements.empty()) {
        // The final gap is zeroed so durations end at the last key-up.
        elements.back().gap = 0;
    }
    return elements;
}

// A windowed-sinc band-pass of unit gain in its passband.
std::vector<double> BandPass(double sampleRate, double lowHz, double highHz) {
    constexpr int kTaps = 401;
    constexpr int kHalf = kTaps / 2;
    std::vector<double> taps(kTaps);
    const double lo = lowHz / sampleRate;
    const double hi = highHz / sampleRate;
    for (int i = 0; i < kTaps; ++i) {
        const int k = i - kHalf;
        const double ideal =
            k == 0 ? 2 * (hi - lo)
                   : (std::sin(2 * kPi * hi * k) - std::sin(2 * kPi * lo * k)) / (kPi * k);
        const double window = 0.42 - 0.5 * std::cos(2 * kPi * i / (kTaps - 1)) +
                              0.08 * std::cos(4 * kPi * i / (kTaps - 1));
        taps[static_cast<std::size_t>(i)] = ideal * window;
    }
    return taps;
}

}  // namespace

// In spin mode the gain is |cos| floored at -fadeDb; with fadeDb 20 the floor is 0.1. Otherwise
// the level swings smoothly from 0 dB down to -fadeDb and back, once every 1 / fadeHz seconds.
double FadeGain(const Tone& tone, double since, double phase) {
    if (tone.spin) {
        const double floor = std::pow(10.0, -tone.fadeDb / 20);
        return std::max(floor, std::abs(std::cos(kPi * tone.fadeHz * since + phase)));
    }
    const double db = -tone.fadeDb * 0.5 * (1 - std::cos(2 * kPi * tone.fadeHz * since + phase));
    return std::pow(10.0, db / 20);
}

// One unit lasts 1.2 / wpm seconds. For example, "E" at 20 wpm is 1 unit, or 0.06 s.
double CwSeconds(std::string_view text, double wpm) {
    double units = 0;
    for (const Element& e : Elements(text, 0, 0)) {
        units += e.on + e.gap;
    }
    return units * 1.2 / wpm;
}

namespace {

// Where the key goes down and up, in seconds at half amplitude, with the
// sender's unevenness.
std::vector<std::pair<double, double>> KeyedIntervals(std::string_view text, double startSeconds,
                                                      const Keying& keying,
                                                      std::mt19937_64& random) {
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const double unit = 1.2 / keying.wpm;
    std::vector<std::pair<double, double>> keyed;
    // Each element starts at the previous key-up plus its jittered gap, so timing errors
    // accumulate along the text.
    double t = startSeconds;
    for (const Element& e : Elements(text, keying.extraCharSpace, keying.extraWordSpace)) {
        const double on = e.on * unit * (1 + keying.jitter * uniform(random));
        keyed.emplace_back(t, t + on);
        t += on + e.gap * unit * (1 + keying.jitter * uniform(random));
    }
    return keyed;
}

// The raised-cosine envelope of one element at a time.
double KeyingEnvelope(double time, std::pair<double, double> element, double edge) {
    const auto [on, off] = element;
    if (time < on - edge || time > off + edge) {
        return 0;
    }
    const double rise = std::clamp((time - (on - edge / 2)) / edge, 0.0, 1.0);
    const double fall = std::clamp(((off + edge / 2) - time) / edge, 0.0, 1.0);
    return (0.5 - 0.5 * std::cos(kPi * rise)) * (0.5 - 0.5 * std::cos(kPi * fall));
}

}  // namespace

Transmission AddCw(std::vector<float>& audio, double sampleRate, std::string_view text,
                   double startSeconds, const Keying& keying, const Tone& tone,
                   std::uint64_t seed) {
    // One generator serves the keying first and then the fade and carrier phases; changing the
    // order of draws changes every output for a seed.
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> uniform(-1.0, 1.0);
    const auto keyed = KeyedIntervals(text, startSeconds, keying, random);
    Transmission sent;
    sent.startSeconds = startSeconds;
    sent.endSeconds = keyed.empty() ? startSeconds : keyed.back().second;
    if (keyed.empty()) {
        return sent;
    }

    const double edge = keying.edgeSeconds;
    // Rendering starts one edge before the start so the rise is included, clamped at sample 0.
    const auto first = static_cast<std::size_t>(std::max(0.0, (startSeconds - edge) * sampleRate));
    const auto last =
        static_cast<std::size_t>(std::ceil((sent.endSeconds + edge) * sampleRate)) + 1;
    // The buffer only ever grows, so audio already there is kept and mixed with.
    if (audio.size() < last) {
        audio.resize(last, 0.0f);
    }
    const double fadePhase = kPi * (uniform(random) + 1);
    // With no drift the period is only a placeholder, because driftRate 0 leaves freq fixed.
    // Otherwise the sweep lasts 2 * driftSpan / driftRate seconds.
    const double sweepPeriod = tone.driftRate > 0 ? 2 * tone.driftSpan / tone.driftRate : 1;
    double freq = tone.hz;
    double phase = kPi * uniform(random);
    double power = 0;
    std::size_t down = 0;
    std::size_t interval = 0;
    for (std::size_t n = first; n < last; ++n) {
        const double time = n / sampleRate;
        const double since = time - startSeconds;
        // Smooth sweep: the rate holds near its peak and turns round gently.
        freq +=
            tone.driftRate * std::tanh(4 * std::sin(2 * kPi * since / sweepPeriod)) / sampleRate;
        // The phase is accumulated from the instantaneous frequency, so the sweep has no phase
        // jumps, and it is wrapped to stay within ±π.
        phase += 2 * kPi * freq / sampleRate;
        if (phase > kPi) {
            phase -= 2 * kPi;
        }
        // Intervals are visited in time order; an element is dropped once its fall has ended, so
        // only one element shapes each sample.
        while (interval < keyed.size() && keyed[interval].second + edge <= time) {
            ++interval;
        }
        const double envelope =
            interval < keyed.size() ? KeyingEnvelope(time, keyed[interval], edge) : 0.0;
        if (envelope <= 0) {
            continue;
        }
        const double sample =
            tone.amplitude * envelope * FadeGain(tone, since, fadePhase) * std::sin(phase);
        audio[n] += static_cast<float>(sample);
        // Only samples at or above half envelope count, so keyDownPower is the mean power while
        // the key is down, without the edges.
        if (envelope >= 0.5) {
            power += sample * sample;
            ++down;
        }
    }
    sent.keyDownPower = down > 0 ? power / static_cast<double>(down) : 0;
    return sent;
}

void AddNoise(std::vector<float>& audio, double sampleRate, double signalPower, double snrDb,
              std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // Noise power in 2500 Hz is a 2500 / (rate / 2) part of the whole.
    const double noisePower = signalPower / std::pow(10.0, snrDb / 10) * (sampleRate / 2) / 2500;
    std::normal_distribution<float> normal(0.0f, static_cast<float>(std::sqrt(noisePower)));
    for (float& x : audio) {
        x += normal(random);
    }
}

std::string RandomBeacon(std::uint64_t seed) {
    // The field widths of VantrelSat-1's beacon (see examples/beacons.txt).
    static constexpr int kGroups[] = {1, 1, 2, 4, 2, 2, 4, 4, 4, 2, 2, 2, 4, 4, 2, 2, 2, 2};
    std::mt19937_64 random(seed);
    std::string line = "QX1ZNVVANTREL";
    for (const int width : kGroups) {
        line += ' ';
        for (int i = 0; i < width; ++i) {
            line += "0123456789ABCDEF"[random() % 16];
        }
    }
    return line;
}

void AddBandNoise(std::vector<float>& audio, double sampleRate, double signalPower, double snrDb,
                  double lowHz, double highHz, std::uint64_t seed) {
    // The 400 extra samples give every output sample a full 401-tap window. The filter's
    // 200-sample delay does not matter for noise.
    std::vector<float> white(audio.size() + 400, 0.0f);
    AddNoise(white, sampleRate, signalPower, snrDb, seed);
    const std::vector<double> taps = BandPass(sampleRate, lowHz, highHz);
    for (std::size_t n = 0; n < audio.size(); ++n) {
        double sum = 0;
        for (std::size_t k = 0; k < taps.size(); ++k) {
            sum += taps[k] * white[n + k];
        }
        audio[n] += static_cast<float>(sum);
    }
}

void AddClicks(std::vector<float>& audio, double sampleRate, const Clicks& clicks,
               std::uint64_t seed) {
    std::mt19937_64 random(seed);
    // Exponential waits make the click times a Poisson process; the 1e-9 floor keeps the rate
    // positive when perSecond is 0.
    std::exponential_distribution<double> wait(std::max(1e-9, clicks.perSecond));
    std::normal_distribution<double> normal(0.0, 1.0);
    // Each click is at least one sample long.
    const auto length = static_cast<std::size_t>(std::max(1.0, clicks.seconds * sampleRate));
    const double duration = static_cast<double>(audio.size()) / sampleRate;
    for (double t = wait(random); t < duration; t += wait(random)) {
        const auto first = static_cast<std::size_t>(t * sampleRate);
        const double sign = random() % 2 == 0 ? 1.0 : -1.0;
        for (std::size_t i = 0; i < length && first + i < audio.size(); ++i) {
            // A sharp edge, then ringing broadband noise that dies away.
            const double decay = std::exp(-4.0 * static_cast<double>(i) / length);
            const double burst = i == 0 ? sign : 0.5 * normal(random);
            audio[first + i] += static_cast<float>(clicks.peak * decay * burst);
        }
    }
    // The clipping acts on everything already in the buffer, signal and noise included, not only
    // on the clicks.
    if (clicks.clipAt > 0) {
        const auto limit = static_cast<float>(clicks.clipAt);
        for (float& x : audio) {
            x = std::clamp(x, -limit, limit);
        }
    }
}

}  // namespace vantrel::cw::synth
