// How fast the Morse sequence search reads one beacon's worth of detector
// output: the whole search with every character rescored, in free text and in
// the beacon's shape, and the score alone that the unit search calls often.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cw_synth.h"
#include "morse.h"
#include "sequence_decoder.h"

namespace {

using vantrel::cw::AnyText;
using vantrel::cw::BeaconGrammar;
using vantrel::cw::DecodeSequence;
using vantrel::cw::HeardChar;
using vantrel::cw::SequenceScore;

// 20 WPM in the decoder's 4 ms frames.
constexpr double kUnitFrames = 15;
// Key down +1, key up -1, with noise twice as strong: a beacon near the
// lowest SNR it is still read at.
constexpr float kMarkLlr = 1.0f;
constexpr float kNoiseLlr = 2.0f;

std::vector<float> NoisyEvidence(std::string_view text, std::uint64_t seed) {
    std::vector<float> llr;
    auto add = [&](double dots, float value) {
        llr.insert(llr.end(), static_cast<std::size_t>(dots * kUnitFrames), value);
    };
    add(5, -kMarkLlr);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') {
            continue;
        }
        if (i > 0) {
            add(text[i - 1] == ' ' ? 7 : 3, -kMarkLlr);
        }
        const std::string_view pattern = vantrel::cw::MorsePattern(text[i]);
        for (std::size_t k = 0; k < pattern.size(); ++k) {
            if (k > 0) {
                add(1, -kMarkLlr);
            }
            add(pattern[k] == '-' ? 3 : 1, kMarkLlr);
        }
    }
    add(10, -kMarkLlr);
    std::mt19937_64 random(seed);
    std::normal_distribution<float> noise(0.0f, kNoiseLlr);
    for (float& value : llr) {
        value += noise(random);
    }
    return llr;
}

const vantrel::cw::Grammar& Beacon() {
    static const vantrel::cw::Grammar grammar =
        BeaconGrammar("QX1ZNVVANTREL", "0123456789ABCDEF", 46, 6.0f, 3.0f);
    return grammar;
}

void BM_DecodeSequence_FreeText(benchmark::State& state) {
    const std::vector<float> llr = NoisyEvidence(vantrel::cw::synth::RandomBeacon(1), 2);
    for (auto _ : state) {
        std::vector<HeardChar> chars = DecodeSequence(llr, kUnitFrames, AnyText());
        benchmark::DoNotOptimize(chars.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(llr.size()));
}
BENCHMARK(BM_DecodeSequence_FreeText)->Unit(benchmark::kMillisecond);

void BM_DecodeSequence_BeaconGrammar(benchmark::State& state) {
    const std::vector<float> llr = NoisyEvidence(vantrel::cw::synth::RandomBeacon(1), 2);
    for (auto _ : state) {
        std::vector<HeardChar> chars = DecodeSequence(llr, kUnitFrames, Beacon());
        benchmark::DoNotOptimize(chars.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(llr.size()));
}
BENCHMARK(BM_DecodeSequence_BeaconGrammar)->Unit(benchmark::kMillisecond);

void BM_SequenceScore(benchmark::State& state) {
    const std::vector<float> llr = NoisyEvidence(vantrel::cw::synth::RandomBeacon(1), 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SequenceScore(llr, kUnitFrames));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(llr.size()));
}
BENCHMARK(BM_SequenceScore)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
