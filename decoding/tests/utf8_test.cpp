/*
 * Checks ValidUtf8Length on a valid case and an invalid case at each boundary of the lead-byte and
 * second-byte ranges. Each case expects the length of the leading sequence, or 0.
 */
#include "utf8.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantrel {
namespace {

using namespace std::string_view_literals;

// The sv literals keep their length, so an embedded NUL stays one byte and a cut-short sequence
// ends where its literal does. Only the first sequence is measured, so bytes after it do not
// change the result.
TEST(ValidUtf8Length, MeasuresValidSequencesAndRejectsEveryMalformedOne) {
    const struct {
        const char* why;
        std::string_view bytes;
        std::size_t length;
    } cases[] = {
        {"ASCII", "A\xC3\xA9"sv, 1},
        {"NUL is ASCII", "\0"sv, 1},
        {"two bytes, lowest", "\xC2\x80"sv, 2},
        {"two bytes, followed by more", "\xC3\xA9X"sv, 2},
        {"two bytes, overlong", "\xC1\xBF"sv, 0},
        {"two bytes, cut short", "\xC3"sv, 0},
        {"two bytes, bad continuation", "\xC3\x41"sv, 0},
        {"three bytes", "\xE2\x82\xAC"sv, 3},
        {"three bytes, lowest after E0", "\xE0\xA0\x80"sv, 3},
        {"three bytes, overlong", "\xE0\x9F\xBF"sv, 0},
        {"three bytes, last before the surrogates", "\xED\x9F\xBF"sv, 3},
        {"three bytes, surrogate", "\xED\xA0\x80"sv, 0},
        {"three bytes, cut short", "\xE2\x82"sv, 0},
        {"three bytes, bad last continuation", "\xE2\x82\x41"sv, 0},
        {"four bytes", "\xF0\x9F\x93\xA1"sv, 4},
        {"four bytes, overlong", "\xF0\x8F\xBF\xBF"sv, 0},
        {"four bytes, U+10FFFF", "\xF4\x8F\xBF\xBF"sv, 4},
        {"four bytes, beyond U+10FFFF", "\xF4\x90\x80\x80"sv, 0},
        {"lead byte beyond F4", "\xF5\x80\x80\x80"sv, 0},
        {"stray continuation byte", "\x80"sv, 0},
        {"FF", "\xFF"sv, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidUtf8Length(c.bytes), c.length) << c.why;
    }
}

}  // namespace
}  // namespace vantrel
