// The CW decoder on arbitrary audio: raw samples at any of the common rates
// in blocks of any size, or arbitrary keying rendered as a clean tone, so
// that the sequence search sees every pattern of marks and gaps.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "beacon_decoder.h"
#include "cw_decoder.h"
#include "fuzz_check.h"

namespace {

using vantrel::fuzz::Require;

constexpr double kRates[] = {8000, 11025, 16000, 22050, 44100, 48000, 6000, 96000};

void Check(const vantrel::cw::DecodedLine& line) {
    Require(!line.text.empty(), "a line has text");
    Require(line.confidence.size() == line.text.size(), "one confidence per character");
    Require(std::isfinite(line.startSeconds) && line.startSeconds >= -0.1,
            "a line starts at a time within the recording");
    Require(std::isfinite(line.snrDb), "the SNR is a number");
    for (const char c : line.text) {
        Require(c >= ' ' && c <= 'Z', "the text is upper-case ASCII");
    }
    Require(line.text.front() != ' ' && line.text.back() != ' ', "no space at either end");
    Require(line.text.front() != '*', "a mark follows a character");
    for (std::size_t i = 1; i < line.text.size(); ++i) {
        Require(line.text[i] != '*' || (line.text[i - 1] != ' ' && line.text[i - 1] != '*'),
                "a mark follows a character");
    }
    // Both ways: what the text rule takes as a beacon was reported as one,
    // and nothing else was.
    const bool beacon = vantrel::JudgeBeaconLine(line.text).verdict == vantrel::LineVerdict::Beacon;
    Require(line.beacon == beacon, "a line is a beacon exactly when the text rule takes it");
}

// Inputs are kept short, so that each runs in milliseconds: a few seconds of
// keying (enough for the decoder to lock and read back to the start), and a
// block of raw samples.
constexpr std::size_t kMaxKeyedBytes = 10;
constexpr std::size_t kKeyingMargin = 4;  // units of silence either side
constexpr std::size_t kMaxRawSamples = 4096;

}  // namespace

// Input: one control byte (bits 0-2 the rate, bit 3 keying mode, bits 4-7
// the block size), then samples as 16-bit little-endian, or, in keying mode,
// one bit per 30 ms unit of key down.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const unsigned control = data[0];
    const bool keyed = (control & 8u) != 0;
    // Keying is rendered at the lowest rate the decoder takes, so that each
    // input runs fast.
    const double rate = keyed ? 6000 : kRates[control & 7u];
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<float> samples;
    if (keyed) {
        const std::size_t unit = static_cast<std::size_t>(0.03 * rate);
        const std::size_t bits = std::min(rest.size(), kMaxKeyedBytes) * 8;
        samples.resize((bits + 2 * kKeyingMargin) * unit, 0.0f);
        double phase = 0;
        for (std::size_t b = 0; b < bits; ++b) {
            const bool down = (rest[b / 8] >> (b % 8) & 1u) != 0;
            for (std::size_t n = 0; n < unit; ++n) {
                phase += 2 * 3.14159265358979 * 750 / rate;
                if (down) {
                    samples[(b + kKeyingMargin) * unit + n] =
                        static_cast<float>(0.5 * std::sin(phase));
                }
            }
        }
        // A little noise from the input itself, so that the floor is not zero.
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] +=
                1e-3f * static_cast<float>(rest.empty() ? 0 : rest[i % rest.size()] - 128) / 128;
        }
    } else {
        for (std::size_t i = 0; i + 1 < std::min(rest.size(), 2 * kMaxRawSamples); i += 2) {
            samples.push_back(
                static_cast<float>(static_cast<std::int16_t>(rest[i] | rest[i + 1] << 8)) /
                32768.0f);
        }
    }
    vantrel::cw::Decoder decoder(rate, Check);
    const std::size_t block = 1 + (std::size_t{1} << (control >> 4)) % 40000;
    for (std::size_t at = 0; at < samples.size(); at += block) {
        decoder.Feed(
            std::span<const float>(samples).subspan(at, std::min(block, samples.size() - at)));
    }
    decoder.Finish();
    return 0;
}
