// Makes examples/pass.ogg, the example recording for vantrel-decode: a few
// beacons of one pass as a receiver hears them, with noise, a drifting and
// fading tone and uneven keying. Seeded, so the file can be made again:
//   make_example_recording examples/pass.ogg
#include <sndfile.h>

#include <cstdio>

#include "example_pass.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.ogg\n", argv[0]);
        return 2;
    }
    const vantrel::testing::ExamplePass pass = vantrel::testing::MakeExamplePass();
    for (std::size_t i = 0; i < pass.sent.size(); ++i) {
        std::printf("%.3f s to %.3f s: %s\n", pass.sent[i].startSeconds, pass.sent[i].endSeconds,
                    vantrel::testing::ExamplePass::kBeacons[i]);
    }
    const std::vector<float>& audio = pass.audio;
    constexpr int kRate = vantrel::testing::ExamplePass::kRate;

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
