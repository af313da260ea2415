// A seeded generator of a whole receiver band for tests and benchmarks of the
// skimmer: beacons on a tone that swings or steps as Doppler moves it,
// steady carriers and CW conversations beside them, white noise over it all.
// It keys Morse on its own, independent of the decoder's assumptions.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cw_synth.h"

namespace vantrel::cw::synth {

// The tone in Hz at a moment, in seconds from the first sample.
using TonePath = std::function<double(double seconds)>;

TonePath SteadyPath(double hz);
// centre ± span, a sine whose steepest slope is maxRate Hz per second.
TonePath SwingPath(double centre, double span, double maxRate);
// Steps of stepHz every `every` seconds, turning back after `turnAfter` steps.
TonePath StepPath(double startHz, double stepHz, double every, int turnAfter);

// Adds text keyed on a tone that follows path, with raised-cosine edges.
Transmission AddKeyedOnPath(std::vector<float>& audio, double sampleRate, std::string_view text,
                            double startSeconds, const Keying& keying, const TonePath& path,
                            double amplitude, std::uint64_t seed);

// A steady unkeyed carrier from `from` to `to` seconds.
void AddCarrier(std::vector<float>& audio, double sampleRate, double hz, double amplitude,
                double from, double to);

// A few words of an amateur conversation, drawn from the seed.
std::string RandomQsoText(std::uint64_t seed);

enum class Neighbour { None, Carrier, Qso, CarrierAndQso };
enum class Motion { Steady, Swing, Steps };

struct SceneSetup {
    double sampleRate = 8000;
    double snrDb = 0;  // the beacon's, in 2500 Hz
    int beacons = 12;
    double wpm = 20;
    Neighbour neighbour = Neighbour::None;
    Motion motion = Motion::Steady;
    double beaconHz = 1200;
    double carrierOffsetHz = 500;  // and as strong as the beacon
    double qsoOffsetHz = -300;
    double qsoGainDb = 6;  // over the beacon
    double amplitude = 0.05;
    // Motion::Swing: how far the tone goes either side, and its steepest
    // slope in Hz per second.
    double swingSpan = 800;
    double swingRate = 100;
    // The beacon's fading (Tone's fadeDb, fadeHz and spin; no fading at 0 dB).
    Tone fading;
    // Clicks 40 dB over the noise in 2500 Hz, every other one clipped.
    double clicksPerSecond = 0;
    std::uint64_t seed = 1;
};

struct Scene {
    std::vector<float> audio;
    std::vector<std::string> beacons;  // as sent, in order
    std::vector<double> beaconStarts;  // seconds
};

Scene MakeScene(const SceneSetup& setup);

}  // namespace vantrel::cw::synth
