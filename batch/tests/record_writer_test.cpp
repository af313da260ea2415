#include "record_writer.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel {
namespace {

std::string ShortestText(double value) {
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(AppendNumberTest, WritesTheShortestTextThatReadsBackExactly) {
    std::vector<double> values = {
        0.0,
        -0.0,
        1.0,
        -1.0,
        25.015479,
        8.20512,
        238 * 0.01386,
        848 * 0.005865,
        -100 * 0.005237 * 1000,
        -32768 * 0.009971,
        1e-7,
        123456.789,
        99999.0,
        100000.0,
        -100000.0,
        1e21,
        -32768 * 0.005237 * 1000,
    };
    // Whole numbers take a quicker road; around the point where the shortest
    // form turns to an exponent they must still agree with it.
    for (double whole = -100'010; whole <= 100'010; whole += 1)
        values.push_back(whole);
    for (const double value : values) {
        char buffer[kMaxNumberChars];
        const std::string text(buffer, WriteNumber(buffer, value));
        EXPECT_EQ(text, ShortestText(value)) << value;
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), value) << text;
    }
}

}  // namespace
}  // namespace vantrel
