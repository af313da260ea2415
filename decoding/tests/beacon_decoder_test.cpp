#include "beacon_decoder.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel {
namespace {

constexpr const char* kExample =
    "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01";
constexpr const char* kExampleCompact =
    "QX1ZNVVANTREL500000EE1A2B025003500340033C00FF9C00F33B407E01";

// The example beacon with the field at 1-based position `start` replaced.
std::string WithField(int start, const std::string& field) {
    std::string line = kExampleCompact;
    line.replace(std::size_t(start - 1), field.size(), field);
    return line;
}

void ExpectExampleValues(const DecodedBeacon& beacon, double mode, double bus5v) {
    const double expected[kChannelCount] = {mode,  0,       25.0155, 26,  43, 8.20512,
                                            bus5v, 3.31802, 7.65773, 60,  0,  -523.7,
                                            243,   25.1348, 22.9781, 126, 1};
    for (int c = 0; c < kChannelCount; ++c) {
        const double v = beacon.frame.values[std::size_t(c)];
        EXPECT_NEAR(v, expected[c], std::abs(expected[c]) * 5e-6) << "channel " << c;
    }
    EXPECT_EQ(beacon.failed, 0u);
}

TEST(DecodeBeaconLine, DecodesTheExampleWhateverItsCaseAndSpacing) {
    const std::string lower = [] {
        std::string s = kExample;
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }();
    for (const std::string& line : {std::string(kExample), std::string(kExampleCompact), lower,
                                    std::string("  QX1Z NVV ANTREL500000EE1A2B0250 0350034003"
                                                "3C00FF9C00F33B407E01   ")}) {
        const auto beacon = DecodeBeaconLine(line);
        ASSERT_TRUE(beacon.has_value()) << line;
        ExpectExampleValues(*beacon, 5, 4.97352);
    }
}

TEST(DecodeBeaconLine, ModeSixReadsTheFiveVoltBusWithTheOtherFactor) {
    const auto beacon = DecodeBeaconLine(WithField(14, "6"));
    ASSERT_TRUE(beacon.has_value());
    ExpectExampleValues(*beacon, 6, 5.4696);
}

TEST(DecodeBeaconLine, AcceptsOnlyFiftyNineCharactersBehindTheHeader) {
    const std::string compact = kExampleCompact;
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
    for (const auto& r : rejected)
        EXPECT_FALSE(DecodeBeaconLine(r.line).has_value()) << r.why;
}

TEST(DecodeBeaconLine, CountsCharactersNotBytes) {
    // Position 15 is never read, so any character is fine there.
    for (const char* middle : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x93\xA1", "\xFF", "G", "-"}) {
        std::string line = kExampleCompact;
        line.replace(14, 1, middle);
        const auto beacon = DecodeBeaconLine(line);
        ASSERT_TRUE(beacon.has_value()) << middle;
        ExpectExampleValues(*beacon, 5, 4.97352);
    }
    // ß stays one character when upper-cased, so the line keeps its length.
    std::string sharpS = kExampleCompact;
    sharpS.replace(14, 1, "\xC3\x9F");
    EXPECT_TRUE(DecodeBeaconLine(sharpS).has_value());
    // A broken two-byte sequence is two characters: 60 in all.
    std::string broken = kExampleCompact;
    broken.replace(14, 1, "\xC3\x41");
    EXPECT_FALSE(DecodeBeaconLine(broken).has_value());
}

TEST(DecodeBeaconLine, AFailedConversionLeavesZeroAndIsRecorded) {
    const struct {
        int start;
        const char* field;
        int channel;
    } cases[] = {
        {18, "0000", 2}, {18, "0400", 2}, {18, "8000", 2},  {52, "00", 13},
        {52, "FF", 13},  {54, "00", 14},  {44, "12G4", 11}, {48, "00G3", 12},
    };
    for (const auto& c : cases) {
        const auto beacon = DecodeBeaconLine(WithField(c.start, c.field));
        ASSERT_TRUE(beacon.has_value()) << c.field;
        EXPECT_EQ(beacon->frame.values[std::size_t(c.channel)], 0.0) << c.field;
        EXPECT_EQ(beacon->failed, 1u << c.channel) << c.field;
    }
}

TEST(DecodeBeaconLine, FieldEdgeValues) {
    const struct {
        int start;
        const char* field;
        int channel;
        double value;
    } cases[] = {
        {18, "03FF", 2, -81.0153}, {44, "FF9C", 11, -523.7},           {48, "8000", 12, -32768},
        {48, "00F3", 12, 243},     {38, "80", 8, -326.729728},         {38, "3G", 8, 0.029913},
        {26, "FFFF", 5, -0.01386}, {30, "8000", 6, -32768 * 0.005865}, {16, "G1", 1, 0},
        {14, "F", 0, 15},
    };
    for (const auto& c : cases) {
        const auto beacon = DecodeBeaconLine(WithField(c.start, c.field));
        ASSERT_TRUE(beacon.has_value()) << c.field;
        EXPECT_NEAR(beacon->frame.values[std::size_t(c.channel)], c.value, std::abs(c.value) * 1e-6)
            << c.field;
    }
}

TEST(DecodeBeaconText, SplitsAtCrLfOnly) {
    const std::string b = kExampleCompact;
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
    const std::string first = kExampleCompact;
    const std::string second = WithField(14, "6");
    const std::string three = first + "\r\n" + second + "\r\n" + first;
    FrameStore store;

    DecodeBeaconText(three, store);
    DecodeBeaconText(three + "\r\nx", store);  // one more keystroke below the beacons
    ASSERT_EQ(store.FrameCount(), 3);
    EXPECT_EQ(store.Value(1, 0), 5.0);
    EXPECT_EQ(store.Value(2, 0), 6.0);
    EXPECT_EQ(store.Value(3, 0), 5.0);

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

TEST(DecodeBeaconText, KeepsTheFirstBeaconsWhenTheStoreIsFull) {
    std::string text;
    const int beacons = FrameStore::kSlotCount + 5;
    for (int i = 0; i < beacons; ++i) {
        text += WithField(14, i < FrameStore::kSlotCount ? "5" : "6");
        text += "\r\n";
    }
    FrameStore store;
    DecodeBeaconText(text, store);
    EXPECT_EQ(store.FrameCount(), FrameStore::kSlotCount);
    EXPECT_EQ(store.Value(FrameStore::kSlotCount, 0), 5.0);
}

TEST(DecodeBeaconText, ReadsPastAnySixteenBitLineCount) {
    std::string text;
    for (int i = 0; i < 70000; ++i)
        text += "noise\r\n";
    text += kExampleCompact;
    FrameStore store;
    DecodeBeaconText(text, store);
    EXPECT_EQ(store.FrameCount(), 1);
}

}  // namespace
}  // namespace vantrel
