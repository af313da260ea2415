// Arbitrary bytes read as an audio file through libsndfile, then decoded:
// an unreadable file is reported, never a crash or a hang.
#include <cmath>
#include <cstdint>
#include <span>

#include "audio_input.h"
#include "fuzz_check.h"

using vantrel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vantrel::cw::InputResult result = vantrel::cw::DecodeAudioBytes(
        std::span<const std::uint8_t>(data, size), [](const vantrel::cw::DecodedLine& line) {
            Require(line.confidence.size() == line.text.size(), "one confidence per character");
        });
    Require(result.ok || !result.error.empty(), "a failure says what went wrong");
    Require(std::isfinite(result.seconds) && result.seconds >= 0, "the audio read is counted");
    return 0;
}
