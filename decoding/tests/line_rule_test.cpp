/*
 * Tests JudgeBeaconLine, which sorts a line into beacon, damaged beacon or other. It reads a '*'
 * right after a character as doubt on the channel whose field holds that character, and reads an
 * optional tab-separated timing prefix. Values always match what DecodeBeaconLine gives for the
 * same beacon without marks. DecodeBeaconText carries each slot's doubt and timing into the
 * FrameStore.
 */
#include <gtest/gtest.h>

#include <string>

#include "beacon_decoder.h"
#include "worked_example.h"

namespace vantrel {
namespace {

using testing::kWorkedExample;
using testing::kWorkedExampleSpaced;

// A mask with only this channel's bit set, as the doubtful and failed masks use.
constexpr std::uint32_t Bit(int channel) {
    return 1u << channel;
}

struct MarkCase {
    const char* name;
    std::string line;
    std::uint32_t doubtful;
};

// Marks as vantrel-cw writes them: right behind the character heard weakly.
TEST(JudgeBeaconLine, AMarkedBeaconIsABeaconWithItsMarkedChannelsDoubtful) {
    const std::string spaced(kWorkedExampleSpaced);
    // The marks after the header and after the 0 field set no bit. Two marks in one field set its
    // bit once. A mark on the first or last character of a field counts for that field.
    const MarkCase cases[] = {
        {"mode digit",
         "QX1ZNVVANTREL 5* 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01", Bit(0)},
        {"blank field and header",
         "QX1ZN*VVANTREL 5 0* 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01", 0},
        {"two in one field and the last digit",
         "QX1ZNVVANTREL 5 0 00 0*0E*E 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01*",
         Bit(2) | Bit(16)},
        {"field edges",
         "QX1ZNVVANTREL 5 0 00 00EE 1A 2B* 0*250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01",
         Bit(4) | Bit(5)},
    };
    for (const MarkCase& c : cases) {
        const JudgedLine judged = JudgeBeaconLine(c.line);
        ASSERT_EQ(judged.verdict, LineVerdict::Beacon) << c.name;
        EXPECT_EQ(judged.beacon.doubtful, c.doubtful) << c.name;
        EXPECT_FALSE(judged.timing) << c.name;
        // The unmarked spaced form is the reference for the values.
        const auto plain = DecodeBeaconLine(spaced);
        EXPECT_EQ(judged.beacon.frame.values, plain->frame.values) << c.name;
    }
}

TEST(JudgeBeaconLine, ALineTheOldRuleTakesIsReadAsBeforeMarkOrNot) {
    // 59 characters with a '*' standing in a field: the field reads as it
    // always did, and nothing is doubtful.
    std::string line(kWorkedExample);
    // Index 20 lies inside a field. Since the old rule accepts the line, the judge does not read
    // the '*' as a mark.
    line[20] = '*';
    const auto old = DecodeBeaconLine(line);
    ASSERT_TRUE(old);
    const JudgedLine judged = JudgeBeaconLine(line);
    ASSERT_EQ(judged.verdict, LineVerdict::Beacon);
    EXPECT_EQ(judged.beacon.frame.values, old->frame.values);
    EXPECT_EQ(judged.beacon.failed, old->failed);
    EXPECT_EQ(judged.beacon.doubtful, 0u);
}

// Seconds come from hours, minutes and tenths: 00:01:07.3 is 60 + 7.3 = 67.3. A third field holds
// the tone. A UTC stamp fills utcMilliseconds instead of seconds.
TEST(JudgeBeaconLine, ReadsTheTimingPrefixOfTimedLines) {
    const std::string beacon(kWorkedExampleSpaced);
    {
        const JudgedLine judged = JudgeBeaconLine("00:01:07.3\t-7.5\t" + beacon);
        ASSERT_EQ(judged.verdict, LineVerdict::Beacon);
        ASSERT_TRUE(judged.timing);
        EXPECT_DOUBLE_EQ(*judged.timing->seconds, 67.3);
        EXPECT_DOUBLE_EQ(judged.timing->snrDb, -7.5);
        EXPECT_FALSE(judged.timing->toneHz);
        EXPECT_FALSE(judged.timing->utcMilliseconds);
    }
    {
        const JudgedLine judged = JudgeBeaconLine("2026-12-13T08:42:14.3Z\t12.0\t712\t" + beacon);
        ASSERT_EQ(judged.verdict, LineVerdict::Beacon);
        ASSERT_TRUE(judged.timing);
        EXPECT_EQ(*judged.timing->utcMilliseconds, 1797151334300);
        EXPECT_FALSE(judged.timing->seconds);
        EXPECT_DOUBLE_EQ(*judged.timing->toneHz, 712);
    }
    {
        std::string marked = beacon;
        // This position is the last field's first character, so only Bit(16) becomes doubtful.
        marked.insert(marked.size() - 1, "*");  // behind the 0 of "01"
        // Hours are not capped at 23: 100 hours is 360000 seconds.
        const JudgedLine judged = JudgeBeaconLine("100:00:00.0\t3\t" + marked);
        ASSERT_EQ(judged.verdict, LineVerdict::Beacon);
        EXPECT_EQ(judged.beacon.doubtful, Bit(16));
        EXPECT_DOUBLE_EQ(*judged.timing->seconds, 360000);
    }
}

// A prefix must match the timing form exactly, with tabs, tenths, valid ranges and a real calendar
// day, and at most three fields. A doubled mark, or a mark with no character before it, also
// rejects the line.
TEST(JudgeBeaconLine, OtherPrefixesAndDamagedBeaconsAreNotBeacons) {
    const std::string beacon(kWorkedExampleSpaced);
    const std::string rejected[] = {
        "\t" + beacon,
        "[12:00:01] " + beacon,
        "12:00:01\t-7.5\t" + beacon,     // no tenths
        "00:01:07.3 -7.5 " + beacon,     // spaces, not tabs
        "00:61:07.3\t-7.5\t" + beacon,   // no such minute
        "00:01:07.3\t-7.5x\t" + beacon,  // SNR not a number
        "2026-02-30T08:42:14.3Z\t1.0\t" + beacon,
        "00:01:07.3\t-7.5\t712\textra\t" + beacon,
        "QX1ZNVVANTREL 5** 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01",
        "*QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C 00F3 3B 40 7E 01",
    };
    for (const std::string& line : rejected) {
        EXPECT_NE(JudgeBeaconLine(line).verdict, LineVerdict::Beacon) << line;
    }
    // A recognisable beacon with trailing text, or one cut short, is damaged rather than other.
    const std::string damaged[] = {
        beacon + " K",
        beacon.substr(0, beacon.size() - 1),
        "00:01:07.3\t-7.5\t712\tQX1ZNVVANTREL 5 0 0*0",
    };
    for (const std::string& line : damaged) {
        EXPECT_EQ(JudgeBeaconLine(line).verdict, LineVerdict::DamagedBeacon) << line;
    }
    // Text without the beacon header, empty text, and a header cut short are other.
    for (const std::string& line :
         {std::string("CQ CQ DE QZ9XR"), std::string(""), std::string("QX1ZNVVANTRE")}) {
        EXPECT_EQ(JudgeBeaconLine(line).verdict, LineVerdict::Other) << line;
    }
}

TEST(DecodeBeaconText, FramesKeepTheirDoubtAndTiming) {
    FrameStore store;
    // Inserting at 15 puts a mark right behind the mode digit, which gives Bit(0) on slot 2.
    const std::string text = std::string(kWorkedExample) + "\r\n00:00:05.0\t-3.0\t640\t" +
                             std::string(kWorkedExampleSpaced).insert(15, "*");
    // Lines split at CR LF. The first line has no prefix, so its slot gets a null Timing.
    DecodeBeaconText(text, store);
    ASSERT_EQ(store.FrameCount(), 2);
    EXPECT_EQ(store.DoubtfulChannels(1), 0u);
    EXPECT_EQ(store.Timing(1), nullptr);
    EXPECT_EQ(store.DoubtfulChannels(2), Bit(0));
    ASSERT_NE(store.Timing(2), nullptr);
    EXPECT_DOUBLE_EQ(*store.Timing(2)->seconds, 5.0);
    EXPECT_DOUBLE_EQ(*store.Timing(2)->toneHz, 640);
}

}  // namespace
}  // namespace vantrel
