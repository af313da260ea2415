/*
 * Tests BeaconLineScanner by feeding it text in pieces of many sizes and collecting what reaches
 * its sink. JudgeBeaconLine serves as the reference verdict for each line, so a beacon must be
 * found, counted as damaged or ignored whatever the split points. Other tests check line numbering
 * at LF, CR LF and a lone CR, and check that a line of tens of megabytes holds little memory. The
 * last tests run DecodeStream over a file, a memory stream and a directory.
 */
#include "beacon_line_scanner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "worked_example.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

const std::string kSpaced(testing::kWorkedExampleSpaced);
// The same beacon without spaces: position 15 is index 14.
const std::string kDense(testing::kWorkedExample);

// One sink call, copied by value so it can be checked after scanning ends; a null timing pointer
// becomes nullopt.
struct Found {
    std::uint64_t line;
    DecodedBeacon beacon;
    std::optional<LineTiming> timing;
};

class CollectingSink : public BeaconSink {
public:
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                     const LineTiming* timing) override {
        found.push_back({line, beacon, timing ? std::optional(*timing) : std::nullopt});
    }
    std::vector<Found> found;
};

// Feeds the text in pieces of pieceBytes, the last one shorter, and then calls Finish so that a
// last line without a line feed is judged too. pieceBytes must be at least 1, because 0 would
// never advance. The counts are written only where a pointer is given.
std::vector<Found> ScanInPieces(std::string_view text, std::size_t pieceBytes,
                                std::uint64_t* lineCount = nullptr,
                                std::uint64_t* damagedCount = nullptr) {
    CollectingSink sink;
    BeaconLineScanner scanner(sink);
    for (std::size_t at = 0; at < text.size(); at += pieceBytes) {
        scanner.Feed(text.substr(at, pieceBytes));
    }
    scanner.Finish();
    if (lineCount != nullptr) {
        *lineCount = scanner.LineCount();
    }
    if (damagedCount != nullptr) {
        *damagedCount = scanner.DamagedLineCount();
    }
    return sink.found;
}

// The worked example with a doubt mark behind its k-th character (0-based,
// spaces not counted).
std::string MarkedAt(std::size_t k) {
    // kDense has no spaces, so k counts characters directly: k = 20 keeps characters 0 to 20, puts
    // the mark after them, then appends the rest.
    return kDense.substr(0, k + 1) + "*" + kDense.substr(k + 1);
}

// Keeps indexes 0 to 13 and 15 onward, so the replacement stands in for the 15th character. It may
// be several bytes, or none that are valid UTF-8.
std::string WithPosition15(std::string_view replacement) {
    return kDense.substr(0, 14) + std::string(replacement) + kDense.substr(15);
}

// One line with the verdict JudgeBeaconLine must give it; the scanner is held to the same verdict.
struct LineCase {
    const char* name;
    std::string line;
    LineVerdict verdict;
};

constexpr auto kBeacon = LineVerdict::Beacon;
constexpr auto kOther = LineVerdict::Other;
constexpr auto kDamaged = LineVerdict::DamagedBeacon;

// The 300,000 spaces and 1.5 million characters make lines longer than every piece size used. One
// character fewer than kDense, or one more, counts as damaged. A line that does not start with the
// exact header is Other, not damaged.
std::vector<LineCase> LineCases() {
    const std::string wideSpaces(300'000, ' ');
    return {
        {"worked example", kSpaced, kBeacon},
        {"lower case, other spacing",
         "qx1znv vantrel5 0 0000ee 1a2b 0250 0350 0340 033c 00ff9c 00f3 3b40 7e01", kBeacon},
        {"failing channels", testing::WithFields({{2, "0000"}, {11, "FF9G"}}), kBeacon},
        {"58 characters", kDense.substr(0, 58), kDamaged},
        {"60 characters", kDense + "0", kDamaged},
        {"header and a few groups", "QX1ZNVVANTREL 6 0 02", kDamaged},
        {"header alone", "QX1ZNVVANTREL", kDamaged},
        {"tab between fields",
         "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C\t00F3 3B40 7E01", kDamaged},
        {"lone CR inside", kDense.substr(0, 30) + "\r" + kDense.substr(30), kDamaged},
        {"NUL inside", kDense.substr(0, 30) + "\0"s + kDense.substr(30), kDamaged},
        {"NUL at the unread position", WithPosition15("\0"s), kBeacon},
        {"e acute at the unread position", WithPosition15("\xC3\xA9"), kBeacon},
        {"invalid byte at the unread position", WithPosition15("\xFF"), kBeacon},
        // Two stray bytes stay two characters even with many spaces between
        // them, so this line is one character too long.
        {"stray bytes apart", WithPosition15("\xC3" + wideSpaces + "\xA9"), kDamaged},
        {"beacon among many spaces", "QX1ZNVVANTREL" + wideSpaces + kDense.substr(13) + wideSpaces,
         kBeacon},
        {"many letters", std::string(1'500'000, 'Q'), kOther},
        {"header and many digits", "QX1ZNVVANTREL" + std::string(1'500'000, '7'), kDamaged},
        {"damaged header", "QX1ZNVVANTREI" + kDense.substr(13), kOther},
        {"text before the header", "DE " + kDense.substr(0, 57), kOther},
        {"two beacons on one line", kDense + " " + kDense, kDamaged},
        {"marked digits", MarkedAt(20) + " ", kBeacon},
        {"every character marked",
         [] {
             // Every character is followed by a mark, which doubles the length, yet the line is
             // still a beacon, so marks do not count toward its length.
             std::string line;
             for (const char c : kDense) {
                 line += c;
                 line += '*';
             }
             return line;
         }(),
         kBeacon},
        {"timed", "00:01:07.3\t-7.5\t712\t" + kSpaced, kBeacon},
        {"timed at a UTC time, marked", "2026-12-13T08:42:14.3Z\t-7.5\t" + MarkedAt(40), kBeacon},
        {"timed, too short", "00:01:07.3\t-7.5\t" + kDense.substr(0, 40), kDamaged},
        {"another log's time stamp", "[12:00:01] " + kDense, kOther},
        {"tab before the beacon", "\t" + kDense, kOther},
    };
}

TEST(BeaconLineScannerTest, JudgesLinesAsTheTextRuleDoesWhereverPiecesEnd) {
    for (const auto& [name, line, verdict] : LineCases()) {
        SCOPED_TRACE(name);
        const JudgedLine expected = JudgeBeaconLine(line);
        ASSERT_EQ(expected.verdict, verdict) << "the case itself is wrong";
        const bool beacon = verdict == kBeacon;
        const std::string text = "CQ CQ DE QZ9XR\r\n" + line + "\r\nnoise";
        // The whole text, single bytes, and sizes that split the line at scattered places.
        std::vector<std::size_t> pieceSizes = {text.size(), 1, 7, 4096, 65536};
        // For short texts, every piece size from 2 up is added as well, so every split position
        // inside the line is tried.
        if (text.size() < 200) {
            for (std::size_t size = 2; size < text.size(); ++size) {
                pieceSizes.push_back(size);
            }
        }
        for (const std::size_t pieceBytes : pieceSizes) {
            SCOPED_TRACE(pieceBytes);
            std::uint64_t damaged = 0;
            const auto found = ScanInPieces(text, pieceBytes, nullptr, &damaged);
            ASSERT_EQ(found.size(), beacon ? 1u : 0u);
            // A damaged line is counted but never reaches the sink.
            EXPECT_EQ(damaged, verdict == kDamaged ? 1u : 0u);
            if (beacon) {
                EXPECT_EQ(found[0].line, 2u);
                EXPECT_EQ(found[0].beacon.frame.values, expected.beacon.frame.values);
                EXPECT_EQ(found[0].beacon.failed, expected.beacon.failed);
                EXPECT_EQ(found[0].beacon.doubtful, expected.beacon.doubtful);
                ASSERT_EQ(found[0].timing.has_value(), expected.timing.has_value());
                if (expected.timing) {
                    EXPECT_EQ(found[0].timing->seconds, expected.timing->seconds);
                    EXPECT_EQ(found[0].timing->utcMilliseconds, expected.timing->utcMilliseconds);
                    EXPECT_EQ(found[0].timing->snrDb, expected.timing->snrDb);
                }
            }
        }
    }
}

TEST(BeaconLineScannerTest, CountsLinesAtLineFeedsAndDropsOnlyTheCrBeforeOne) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::uint64_t> beaconLines;
        std::uint64_t lineCount;
    };
    // A CR is dropped only right before an LF. At the very end, or before other text, it stays a
    // character, and the line is then too long to be a beacon. Empty input has zero lines.
    const Case cases[] = {
        {"CR LF", "x\r\n\r\n" + kDense + "\r\n" + kDense + "\r\n", {3, 4}, 4},
        {"LF", "x\n\n" + kDense + "\n" + kDense + "\n", {3, 4}, 4},
        {"last line without line end", "x\n" + kDense, {2}, 2},
        {"CR at the very end is a character", "x\n" + kDense + "\r", {}, 2},
        {"lone CR does not end a line", kDense + "\r" + kDense + "\n", {}, 1},
        {"empty input", "", {}, 0},
    };
    for (const auto& [name, text, beaconLines, lineCount] : cases) {
        SCOPED_TRACE(name);
        for (const std::size_t pieceBytes : {std::size_t(1), std::size_t(3), text.size() + 1}) {
            std::uint64_t counted = 0;
            const auto found = ScanInPieces(text, pieceBytes, &counted);
            std::vector<std::uint64_t> lines;
            for (const auto& f : found) {
                lines.push_back(f.line);
            }
            EXPECT_EQ(lines, beaconLines);
            EXPECT_EQ(counted, lineCount);
        }
    }
}

TEST(BeaconLineScannerTest, HoldsLittleMemoryForLinesOfManyMegabytes) {
    for (const char filler : {'x', ' '}) {
        CollectingSink sink;
        BeaconLineScanner scanner(sink);
        const std::string piece(64 * 1024, filler);
        scanner.Feed("start");
        for (int i = 0; i < 512; ++i) {  // 32 MiB
            scanner.Feed(piece);
            ASSERT_LE(scanner.HeldBytes(), 1024u);
        }
        scanner.Feed("\r\n" + kDense + "\r\n");
        scanner.Finish();
        ASSERT_EQ(sink.found.size(), 1u);
        EXPECT_EQ(sink.found[0].line, 2u);
    }
}

std::string Log() {
    return "CQ\r\n" + kSpaced + "\r\n\xFF\xFE garbage\r\n" + kDense;
}

TEST(DecodeStreamTest, ReadsStreamsWithAndWithoutDescriptor) {
    const std::string log = Log();

    // A tmpfile has a file descriptor; the fmemopen stream below has none, so DecodeStream has to
    // read it through stdio.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(log.data(), 1, log.size(), file);
    std::rewind(file);
    CollectingSink fromFile;
    const StreamResult fileResult = DecodeStream(file, fromFile);
    std::fclose(file);

    // fmemopen takes a non-const buffer, so it is given a copy of the log.
    std::string copy = log;
    std::FILE* memory = fmemopen(copy.data(), copy.size(), "rb");
    ASSERT_NE(memory, nullptr);
    CollectingSink fromMemory;
    const StreamResult memoryResult = DecodeStream(memory, fromMemory);
    std::fclose(memory);

    for (const auto& [result, sink] :
         {std::pair{fileResult, &fromFile}, {memoryResult, &fromMemory}}) {
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.lines, 4u);
        ASSERT_EQ(sink->found.size(), 2u);
        EXPECT_EQ(sink->found[0].line, 2u);
        EXPECT_EQ(sink->found[1].line, 4u);
    }
}

TEST(DecodeStreamTest, ReportsAReadError) {
    // fopen of a directory for reading succeeds, and the first read fails with EISDIR, which
    // DecodeStream must pass on.
    std::FILE* directory = std::fopen(VANTREL_SOURCE_DIR, "rb");
    ASSERT_NE(directory, nullptr);
    CollectingSink sink;
    const StreamResult result = DecodeStream(directory, sink);
    std::fclose(directory);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, EISDIR);
}

}  // namespace
}  // namespace vantrel
