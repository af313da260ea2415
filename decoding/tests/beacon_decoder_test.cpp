/*
 * Tests DecodeBeaconLine and DecodeBeaconText on the worked example and on copies with one field
 * replaced through WithField. They cover normalisation (case, spaces, UTF-8 code points), the
 * 59-character rule, conversion edges and failure bits, CR LF splitting, and how FrameStore
 * follows repeated passes and its capacity.
 */
#include "beacon_decoder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <string_view>

#include "worked_example.h"

namespace vantrel {
namespace {

using testing::kWorkedExample;
using testing::kWorkedExampleSpaced;
using testing::WithField;

// The tolerance is relative, so an expected 0 must match exactly; mode and 5 V bus are passed in
// because the bus factor follows the mode.
void ExpectExampleValues(const DecodedBeacon& beacon, double mode, double bus5v) {
    auto expected = testing::kWorkedExampleValues;
    expected[kModeChannel] = mode;
    expected[kBus5VoltChannel] = bus5v;
    for (std::size_t c = 0; c < expected.size(); ++c) {
        EXPECT_NEAR(beacon.frame.values[c], expected[c], std::abs(expected[c]) * 5e-6)
            << "channel " << c;
    }
    EXPECT_EQ(beacon.failed, 0u);
}

// The last line has spaces at both ends and inside the header; dropping spaces and upper-casing
// bring all four lines to the same 59 characters.
TEST(DecodeBeaconLine, DecodesTheExampleWhateverItsCaseAndSpacing) {
    const std::string lower = [] {
        std::string s(kWorkedExampleSpaced);
        for (char& c : s) {
            c = char(std::tolower(static_cast<unsigned char>(c)));
        }
        return s;
    }();
    for (const std::string& line :
         {std::string(kWorkedExampleSpaced), std::string(kWorkedExample), lower,
          std::string("  QX1Z NVV ANTREL500000EE1A2B0250 0350034003"
                      "3C00FF9C00F33B407E01   ")}) {
        const auto beacon = DecodeBeaconLine(line);
        ASSERT_TRUE(beacon.has_value()) << line;
        ExpectExampleValues(*beacon, 5, testing::kWorkedExampleValues[kBus5VoltChannel]);
    }
}

// The worked example is in mode 5; a 6 in the mode field switches channel 6 to its other factor,
// and every other channel must stay as it was.
TEST(DecodeBeaconLine, ModeSixReadsTheFiveVoltBusWithTheOtherFactor) {
    const auto beacon = DecodeBeaconLine(WithField(kModeChannel, "6"));
    ASSERT_TRUE(beacon.has_value());
    ExpectExampleValues(*beacon, 6, testing::kBus5VoltOutOfNormalMode);
}

// Tabs, CR and LF count as characters because only spaces are dropped, so each line here has the
// wrong length or does not begin with the header.
TEST(DecodeBeaconLine, AcceptsOnlyFiftyNineCharactersBehindTheHeader) {
    const std::string compact(kWorkedExample);
    const struct {
        const char* why;
        std::string line;
    } rejected[] = {
        {"58 characters", compact.substr(0, 58)},
        {"60 characters", compact + "0"},
        {"tab inside", compact.substr(0, 30) + "\t" + compact.substr(30)},
        {"tab added", compact + "\t"},
        {"damaged header", "QX1ZNVVANTREM" + compact.substr(13)},
        {"text before the header", "DE " + compact.substr(0, 56)},
        {"two beacons on one line", compact + compact},
        {"joined by a lone LF", compact + "\n" + compact},
        {"joined by a lone CR", compact + "\r" + compact},
        {"empty", ""},
    };
    for (const auto& r : rejected) {
        EXPECT_FALSE(DecodeBeaconLine(r.line).has_value()) << r.why;
    }
}

// Index 14 is 1-based position 15; each replacement, whether of two, three or four bytes or a lone
// invalid byte, counts as one character and keeps the line at 59.
TEST(DecodeBeaconLine, CountsCharactersNotBytes) {
    // Position 15 is never read, so any character is fine there.
    for (const char* middle : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xA1", "\xFF", "G", "-"}) {
        std::string line(kWorkedExample);
        line.replace(14, 1, middle);
        const auto beacon = DecodeBeaconLine(line);
        ASSERT_TRUE(beacon.has_value()) << middle;
        ExpectExampleValues(*beacon, 5, testing::kWorkedExampleValues[kBus5VoltChannel]);
    }
    // ß stays one character when upper-cased, so the line keeps its length.
    std::string sharpS(kWorkedExample);
    sharpS.replace(14, 1, "\xC3\x9F");
    EXPECT_TRUE(DecodeBeaconLine(sharpS).has_value());
    // A broken two-byte sequence is two characters: 60 in all.
    std::string broken(kWorkedExample);
    // 0xC3 opens a two-byte sequence, but 'A' is no continuation byte, so each counts alone.
    broken.replace(14, 1, "\xC3\x41");
    EXPECT_FALSE(DecodeBeaconLine(broken).has_value());
}

// Readings 0, 1024 and −32768 fall outside 1..1023, and 0 and 255 fall outside 1..254. A G breaks
// a strict four-digit field. The line is still a beacon.
TEST(DecodeBeaconLine, AFailedConversionLeavesZeroAndIsRecorded) {
    const struct {
        int channel;
        const char* field;
    } cases[] = {
        {2, "0000"}, {2, "0400"}, {2, "8000"},  {13, "00"},
        {13, "FF"},  {14, "00"},  {11, "12G4"}, {12, "00G3"},
    };
    for (const auto& c : cases) {
        const auto beacon = DecodeBeaconLine(WithField(c.channel, c.field));
        ASSERT_TRUE(beacon.has_value()) << c.field;
        EXPECT_EQ(beacon->frame.values[std::size_t(c.channel)], 0.0) << c.field;
        EXPECT_EQ(beacon->failed, 1u << c.channel) << c.field;
    }
}

// Lines are read several characters at a time where they allow it: an edit
// at any place, inside such a block or across its edge, reads as it would
// one character at a time.
TEST(DecodeBeaconLine, ReadsAnEditAtAnyPlaceAlike) {
    const std::string example(kWorkedExample);
    for (std::size_t at = 0; at <= example.size(); ++at) {
        const auto with = [&](std::string_view text, std::size_t replaced = 0) {
            return std::string(example).replace(at, replaced, text);
        };
        // U+00A0 is two bytes but one character that is not an ASCII space, so it stays and the
        // line counts 60.
        for (const std::string_view gap : {" ", "  ", "\xC2\xA0"}) {
            const std::string line = with(gap);
            EXPECT_EQ(DecodeBeaconLine(line).has_value(), gap.front() == ' ') << line;
        }
        EXPECT_FALSE(DecodeBeaconLine(with("0")).has_value()) << at;
        if (at == example.size()) {
            continue;
        }
        EXPECT_FALSE(DecodeBeaconLine(with("", 1)).has_value()) << at;
        std::string lower(example);
        lower[at] = char(std::tolower(static_cast<unsigned char>(lower[at])));
        const auto beacon = DecodeBeaconLine(lower);
        ASSERT_TRUE(beacon.has_value()) << lower;
        ExpectExampleValues(*beacon, 5, testing::kWorkedExampleValues[kBus5VoltChannel]);
        // A changed header character, or one that stands for any other
        // character, leaves no beacon there; past the header the line stays one.
        EXPECT_EQ(DecodeBeaconLine(with("\xE2\x82\xAC", 1)).has_value(), at >= BeaconHeader.size())
            << at;
        // Past the header, a replaced character can only change or fail a channel, and the line is
        // still returned.
        EXPECT_EQ(DecodeBeaconLine(with("#", 1)).has_value(), at >= BeaconHeader.size()) << at;
    }
}

// Expected values are reading × factor: "FF9C" gives −100 × 0.005237 × 1000 = −523.7; "80" and
// "3G" give −32768 and 3 × 0.009971. "G1" reads 0 without failing because HexValue stops at G.
TEST(DecodeBeaconLine, FieldEdgeValues) {
    const struct {
        int channel;
        const char* field;
        double value;
    } cases[] = {
        {2, "03FF", -81.0153}, {11, "FF9C", -523.7},           {12, "8000", -32768},
        {12, "00F3", 243},     {8, "80", -326.729728},         {8, "3G", 0.029913},
        {5, "FFFF", -0.01386}, {6, "8000", -32768 * 0.005865}, {1, "G1", 0},
        {0, "F", 15},
    };
    for (const auto& c : cases) {
        const auto beacon = DecodeBeaconLine(WithField(c.channel, c.field));
        ASSERT_TRUE(beacon.has_value()) << c.field;
        EXPECT_NEAR(beacon->frame.values[std::size_t(c.channel)], c.value, std::abs(c.value) * 1e-6)
            << c.field;
    }
}

// With "\r\r\n" or "\n\r\n", the first line keeps a stray CR or LF, counts 60 and is dropped; a
// lone CR or LF joins two beacons into one rejected line.
TEST(DecodeBeaconText, SplitsAtCrLfOnly) {
    const std::string b(kWorkedExample);
    const struct {
        std::string text;
        int beacons;
    } cases[] = {
        {"", 0},
        {b, 1},
        {b + "\r\n", 1},
        {"noise\r\n" + b + "\r\n\r\n" + b + "\r\nQX1Z", 2},
        {b + "\n" + b, 0},
        {b + "\r" + b, 0},
        {b + "\r\r\n" + b, 1},
        {b + "\n\r\n" + b, 1},
    };
    FrameStore store;
    for (const auto& c : cases) {
        DecodeBeaconText(c.text, store);
        EXPECT_EQ(store.FrameCount(), c.beacons) << c.text;
    }
}

TEST(DecodeBeaconText, FramesMirrorTheTextOfTheLastPass) {
    const std::string first(kWorkedExample);
    const std::string second = WithField(kModeChannel, "6");
    const std::string three = first + "\r\n" + second + "\r\n" + first;
    FrameStore store;

    DecodeBeaconText(three, store);
    DecodeBeaconText(three + "\r\nx", store);  // one more keystroke below the beacons
    ASSERT_EQ(store.FrameCount(), 3);
    EXPECT_EQ(store.Value(1, 0), 5.0);
    EXPECT_EQ(store.Value(2, 0), 6.0);
    EXPECT_EQ(store.Value(3, 0), 5.0);

    // Until EndPass runs, slots 2 and 3 still hold the earlier frames.
    DecodeBeaconText(second, store);
    ASSERT_EQ(store.FrameCount(), 1);
    EXPECT_EQ(store.Value(1, 0), 6.0);
    // Slots the shorter text no longer reaches read as never filled.
    EXPECT_EQ(store.Value(2, 0), 0.0);
    EXPECT_EQ(store.Value(3, 5), 0.0);

    DecodeBeaconText("", store);
    EXPECT_EQ(store.FrameCount(), 0);
    EXPECT_EQ(store.Value(1, 0), 0.0);
}

// The 5 beacons beyond capacity carry mode 6, so a 5 in the last slot shows that the first
// kSlotCount beacons were kept.
TEST(DecodeBeaconText, KeepsTheFirstBeaconsWhenTheStoreIsFull) {
    std::string text;
    const int beacons = FrameStore::kSlotCount + 5;
    for (int i = 0; i < beacons; ++i) {
        text += WithField(kModeChannel, i < FrameStore::kSlotCount ? "5" : "6");
        text += "\r\n";
    }
    FrameStore store;
    DecodeBeaconText(text, store);
    EXPECT_EQ(store.FrameCount(), FrameStore::kSlotCount);
    EXPECT_EQ(store.Value(FrameStore::kSlotCount, 0), 5.0);
}

// 70000 noise lines exceed 32767, the largest int16; the beacon after them must still be found.
TEST(DecodeBeaconText, ReadsPastAnySixteenBitLineCount) {
    std::string text;
    for (int i = 0; i < 70000; ++i) {
        text += "noise\r\n";
    }
    text += kWorkedExample;
    FrameStore store;
    DecodeBeaconText(text, store);
    EXPECT_EQ(store.FrameCount(), 1);
}

}  // namespace
}  // namespace vantrel
