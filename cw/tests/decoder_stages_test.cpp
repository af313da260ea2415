// Each stage of the decoder alone, on ideal input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "impulse_blanker.h"

namespace vantrel::cw {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A tone keyed on and off in equal runs of keyedSeconds (0: always on).
std::vector<float> KeyedTone(double rate, double seconds, double keyedSeconds) {
    std::vector<float> x(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < x.size(); ++n) {
        const bool on =
            keyedSeconds <= 0 ||
            static_cast<std::int64_t>(static_cast<double>(n) / rate / keyedSeconds) % 2 == 0;
        x[n] = on ? static_cast<float>(0.5 * std::sin(2 * kPi * 800 * n / rate)) : 0.0f;
    }
    return x;
}

// Runs the blanker over x fed in pieces, as the decoder feeds it.
std::vector<float> Blanked(double rate, std::vector<float> x, std::size_t piece) {
    ImpulseBlanker blanker(rate);
    std::vector<float> buffer;
    std::int64_t ready = 0;
    for (std::size_t at = 0; at < x.size(); at += piece) {
        const auto end = x.begin() + static_cast<std::ptrdiff_t>(std::min(x.size(), at + piece));
        buffer.insert(buffer.end(), x.begin() + static_cast<std::ptrdiff_t>(at), end);
        const std::int64_t now = blanker.Run(buffer, 0, false);
        EXPECT_GE(now, ready);  // what was final stays final
        ready = now;
    }
    EXPECT_EQ(blanker.Run(buffer, 0, true), static_cast<std::int64_t>(x.size()));
    return buffer;
}

TEST(ImpulseBlanker, ClickOnAToneIsSilencedAndTheToneKept) {
    constexpr double rate = 8000;
    const std::vector<float> tone = KeyedTone(rate, 1, 0);
    std::vector<float> x = tone;
    const std::size_t click = 4001;
    x[click] = 8.0f;
    x[click + 1] = -6.0f;
    for (const std::size_t piece : {std::size_t{1}, std::size_t{37}, x.size()}) {
        const std::vector<float> y = Blanked(rate, x, piece);
        std::size_t blanked = 0;
        for (std::size_t n = 0; n < y.size(); ++n) {
            if (y[n] == 0.0f && tone[n] != 0.0f) {
                ++blanked;
                // Only the click's block and one either side: 6 ms.
                EXPECT_LT(n > click ? n - click : click - n, 48u) << n;
            } else {
                EXPECT_EQ(y[n], n == click || n == click + 1 ? x[n] : tone[n]) << n;
            }
        }
        EXPECT_GE(blanked, 32u);
        EXPECT_EQ(y[click], 0.0f);
        EXPECT_EQ(y[click + 1], 0.0f);
    }
}

TEST(ImpulseBlanker, KeyedToneIsNeverTakenForAClick) {
    constexpr double rate = 8000;
    // Marks of 30 ms, a dot at 40 WPM, rising out of silence.
    const std::vector<float> x = KeyedTone(rate, 1, 0.03);
    EXPECT_EQ(Blanked(rate, x, 100), x);
}

}  // namespace
}  // namespace vantrel::cw
