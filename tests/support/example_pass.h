// examples/pass.ogg before it was encoded: the audio, and where each of its
// beacons begins and ends. make_example_recording writes the file from it;
// tests that play the file take the beacons' times from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cw_synth.h"

namespace vantrel::testing {

struct ExamplePass {
    static constexpr int kRate = 8000;
    // Three beacons a minute apart in the real pass, closer here to keep the
    // file small: the battery warms, the counters of the last command move on.
    static constexpr std::array<const char*, 3> kBeacons = {
        "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01",
        "QX1ZNVVANTREL 5 0 00 00F0 1B 2C 024F 0350 033F 03 3C 00 FF92 00F3 3B 40 7E 02",
        "QX1ZNVVANTREL 5 0 00 00F3 1B 2C 024E 034F 033F 03 3D 00 FF88 00F3 3C 41 7E 03",
    };

    std::vector<float> audio;
    std::array<cw::synth::Transmission, kBeacons.size()> sent{};
};

// Seeded: the same samples every time.
inline ExamplePass MakeExamplePass() {
    namespace synth = vantrel::cw::synth;
    synth::Keying keying;
    keying.wpm = 22;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.hz = 640;
    tone.driftRate = 2;  // Doppler over a pass
    tone.driftSpan = 60;
    tone.fadeDb = 4;
    tone.amplitude = 0.3;

    ExamplePass pass;
    double at = 1.5;
    double power = 0;
    std::uint64_t seed = 2026;
    for (std::size_t i = 0; i < ExamplePass::kBeacons.size(); ++i) {
        pass.sent[i] = synth::AddCw(pass.audio, ExamplePass::kRate, ExamplePass::kBeacons[i], at,
                                    keying, tone, seed++);
        power += pass.sent[i].keyDownPower / double(ExamplePass::kBeacons.size());
        at = pass.sent[i].endSeconds + 3;
    }
    pass.audio.resize(std::size_t((at - 1) * ExamplePass::kRate), 0.0f);
    synth::AddNoise(pass.audio, ExamplePass::kRate, power, 12, seed);
    return pass;
}

}  // namespace vantrel::testing
