#include "number_text_cache.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {
namespace {

std::string ShortestText(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::vector<double> Samples() {
    std::vector<double> values = {
        0.0,
        -0.0,
        25.015479,
        8.20512,
        238 * 0.01386,
        848 * 0.005865,
        -100 * 0.005237 * 1000,
        -32768 * 0.009971,
        1e-7,
        123456.789,
        1e21,
        -32768 * 0.005237 * 1000,
        -2.2250738585072014e-308,
    };
    // Whole numbers take a quicker road; around the point where the shortest
    // form turns to an exponent they must still agree with it.
    for (double whole = -100'010; whole <= 100'010; whole += 1) {
        values.push_back(whole);
    }
    for (int raw = -32768; raw < 32768; raw += 7) {
        values.push_back(raw * 0.003988);
    }
    return values;
}

TEST(NumberTextTest, WritesTheShortestTextThatReadsBackExactly) {
    NumberTextCache cache;
    // Twice over: once worked out, once remembered, and many values share a
    // place in the cache.
    for (int pass = 0; pass < 2; ++pass) {
        for (const double value : Samples()) {
            char direct[kMaxNumberChars];
            char cached[kMaxNumberChars];
            const std::string text(direct, WriteNumber(direct, value));
            EXPECT_EQ(text, ShortestText(value)) << value;
            EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
            EXPECT_EQ(std::string(cached, cache.Write(cached, value)), text);
        }
    }
}

}  // namespace
}  // namespace vantrel
