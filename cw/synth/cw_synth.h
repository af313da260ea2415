// A seeded generator of CW audio for tests and benchmarks. It knows Morse
// code on its own (no part of the decoder) and makes the signal the way a
// transmitter and a radio channel would: raised-cosine keying edges, uneven
// keying, a drifting and fading tone, white or band-limited Gaussian noise,
// and the clicks of impulse noise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cw::synth {

struct Keying {
    double wpm = 20;             // a dot lasts 1.2 / wpm seconds
    double jitter = 0;           // every element and gap off by up to this fraction
    double extraCharSpace = 0;   // dot lengths added to every gap between characters
    double extraWordSpace = 0;   // dot lengths added to every gap between words
    double edgeSeconds = 0.005;  // raised-cosine rise and fall
};

struct Tone {
    double hz = 700;         // at the start
    double driftRate = 0;    // Hz per second, at most; the sweep turns smoothly
    double driftSpan = 400;  // Hz the sweep goes up before it turns back
    double fadeDb = 0;       // depth of a slow multiplicative fading
    double fadeHz = 0.2;
    // A tumbling antenna's fading: the amplitude follows |cos| of the spin,
    // full most of the time with a null of fadeDb twice per turn of 1 / fadeHz
    // seconds, in place of the smooth sinusoidal fading.
    bool spin = false;
    double amplitude = 1;
};

// The fading's amplitude factor at a time (seconds from the start of the
// fading), its cycle begun at phase.
double FadeGain(const Tone& tone, double since, double phase);

struct Transmission {
    double startSeconds = 0;  // where the first element reaches half amplitude
    double endSeconds = 0;    // where the last one falls to half amplitude
    double keyDownPower = 0;  // mean signal power while the key is down
};

// Adds text (letters, digits, / ? = . , and spaces between words) as CW,
// beginning at startSeconds, growing audio as needed.
Transmission AddCw(std::vector<float>& audio, double sampleRate, std::string_view text,
                   double startSeconds, const Keying& keying, const Tone& tone, std::uint64_t seed);

// Adds white Gaussian noise such that signalPower over the noise power in
// 2500 Hz is snrDb.
void AddNoise(std::vector<float>& audio, double sampleRate, double signalPower, double snrDb,
              std::uint64_t seed);

// Adds Gaussian noise as AddNoise does, but only between lowHz and highHz:
// the same noise density in that band, none outside it.
void AddBandNoise(std::vector<float>& audio, double sampleRate, double signalPower, double snrDb,
                  double lowHz, double highHz, std::uint64_t seed);

struct Clicks {
    double perSecond = 1;    // on average, at random times
    double seconds = 0.005;  // each a burst of broadband noise this long
    double peak = 1;         // peak amplitude of a click
    // Clip the whole recording to +/- this (0: no clipping), as an
    // overdriven receiver or sound card does.
    double clipAt = 0;
};

// Adds impulse noise: short broadband bursts far above the noise.
void AddClicks(std::vector<float>& audio, double sampleRate, const Clicks& clicks,
               std::uint64_t seed);

// The seconds text takes at a speed, without jitter or extra spacing.
double CwSeconds(std::string_view text, double wpm);

// A beacon line as VantrelSat-1 sends it: the header, then 46 hex digits in
// groups, drawn from the seed.
std::string RandomBeacon(std::uint64_t seed);

}  // namespace vantrel::cw::synth
