// Makes examples/pass.ogg, the example recording for vantrel-decode: a few
// beacons of one pass as a receiver hears them, with noise, a drifting and
// fading tone and uneven keying. Seeded, so the file can be made again:
//   make_example_recording examples/pass.ogg
#include <sndfile.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "cw_synth.h"

namespace {

namespace synth = vantrel::cw::synth;

constexpr int kRate = 8000;

// Three beacons a minute apart in the real pass, closer here to keep the file
// small: the battery warms, the counters of the last command move on.
constexpr std::array<const char*, 3> kBeacons = {
    "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01",
    "QX1ZNVVANTREL 5 0 00 00F0 1B 2C 024F 0350 033F 03 3C 00 FF92 00F3 3B 40 7E 02",
    "QX1ZNVVANTREL 5 0 00 00F3 1B 2C 024E 034F 033F 03 3D 00 FF88 00F3 3C 41 7E 03",
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ogg\n", argv[0]);
        return 2;
    }
    synth::Keying keying;
    keying.wpm = 22;
    keying.jitter = 0.1;
    synth::Tone tone;
    tone.hz = 640;
    tone.driftRate = 2;  // Doppler over a pass
    tone.driftSpan = 60;
    tone.fadeDb = 4;
    tone.amplitude = 0.3;

    std::vector<float> audio;
    double at = 1.5;
    double power = 0;
    std::uint64_t seed = 2026;
    for (const char* beacon : kBeacons) {
        const synth::Transmission sent =
            synth::AddCw(audio, kRate, beacon, at, keying, tone, seed++);
        std::printf("%.3f s to %.3f s: %s\n", sent.startSeconds, sent.endSeconds, beacon);
        power += sent.keyDownPower / double(kBeacons.size());
        at = sent.endSeconds + 3;
    }
    audio.resize(std::size_t((at - 1) * kRate), 0.0f);
    synth::AddNoise(audio, kRate, power, 12, seed);

    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    SNDFILE* file = sf_open(argv[1], SFM_WRITE, &info);
    if (file == nullptr) {
        std::fprintf(stderr, "%s: %s\n", argv[1], sf_strerror(nullptr));
        return 1;
    }
    // Low quality is plenty for one tone in noise, and keeps the file small.
    double quality = 0.0;
    sf_command(file, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof quality);
    const auto frames = sf_count_t(audio.size());
    const bool written = sf_writef_float(file, audio.data(), frames) == frames;
    if (sf_close(file) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write the recording\n", argv[1]);
        return 1;
    }
    return 0;
}
