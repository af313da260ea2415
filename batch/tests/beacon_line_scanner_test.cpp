#include "beacon_line_scanner.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "worked_example.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

const std::string kSpaced(testing::kWorkedExampleSpaced);
// The same beacon without spaces: position 15 is index 14.
const std::string kDense(testing::kWorkedExample);

struct Found {
    std::uint64_t line;
    DecodedBeacon beacon;
};

class CollectingSink : public BeaconSink {
public:
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon) override {
        found.push_back({line, beacon});
    }
    std::vector<Found> found;
};

std::vector<Found> ScanInPieces(std::string_view text, std::size_t pieceBytes,
                                std::uint64_t* lineCount = nullptr) {
    CollectingSink sink;
    BeaconLineScanner scanner(sink);
    for (std::size_t at = 0; at < text.size(); at += pieceBytes) {
        scanner.Feed(text.substr(at, pieceBytes));
    }
    scanner.Finish();
    if (lineCount != nullptr) {
        *lineCount = scanner.LineCount();
    }
    return sink.found;
}

std::string WithPosition15(std::string_view replacement) {
    return kDense.substr(0, 14) + std::string(replacement) + kDense.substr(15);
}

struct LineCase {
    const char* name;
    std::string line;
    bool beacon;
};

std::vector<LineCase> LineCases() {
    const std::string wideSpaces(300'000, ' ');
    return {
        {"worked example", kSpaced, true},
        {"lower case, other spacing",
         "qx1znv vantrel5 0 0000ee 1a2b 0250 0350 0340 033c 00ff9c 00f3 3b40 7e01", true},
        {"failing channels", testing::WithFields({{2, "0000"}, {11, "FF9G"}}), true},
        {"58 characters", kDense.substr(0, 58), false},
        {"60 characters", kDense + "0", false},
        {"tab between fields",
         "QX1ZNVVANTREL 5 0 00 00EE 1A 2B 0250 0350 0340 03 3C 00 FF9C\t00F3 3B40 7E01", false},
        {"lone CR inside", kDense.substr(0, 30) + "\r" + kDense.substr(30), false},
        {"NUL inside", kDense.substr(0, 30) + "\0"s + kDense.substr(30), false},
        {"NUL at the unread position", WithPosition15("\0"s), true},
        {"e acute at the unread position", WithPosition15("\xC3\xA9"), true},
        {"invalid byte at the unread position", WithPosition15("\xFF"), true},
        // Two stray bytes stay two characters even with many spaces between
        // them, so this line is one character too long.
        {"stray bytes apart", WithPosition15("\xC3" + wideSpaces + "\xA9"), false},
        {"beacon among many spaces", "QX1ZNVVANTREL" + wideSpaces + kDense.substr(13) + wideSpaces,
         true},
        {"many letters", std::string(1'500'000, 'Q'), false},
        {"damaged header", "QX1ZNVVANTREI" + kDense.substr(13), false},
        {"text before the header", "DE " + kDense.substr(0, 57), false},
        {"two beacons on one line", kDense + " " + kDense, false},
    };
}

TEST(BeaconLineScannerTest, JudgesLinesAsTheDecoderDoesWhereverPiecesEnd) {
    for (const auto& [name, line, beacon] : LineCases()) {
        SCOPED_TRACE(name);
        const auto expected = DecodeBeaconLine(line);
        ASSERT_EQ(expected.has_value(), beacon) << "the case itself is wrong";
        const std::string text = "CQ CQ DE QZ9XR\r\n" + line + "\r\nnoise";
        std::vector<std::size_t> pieceSizes = {text.size(), 1, 7, 4096, 65536};
        if (text.size() < 200) {
            for (std::size_t size = 2; size < text.size(); ++size) {
                pieceSizes.push_back(size);
            }
        }
        for (const std::size_t pieceBytes : pieceSizes) {
            SCOPED_TRACE(pieceBytes);
            const auto found = ScanInPieces(text, pieceBytes);
            ASSERT_EQ(found.size(), beacon ? 1u : 0u);
            if (beacon) {
                EXPECT_EQ(found[0].line, 2u);
                EXPECT_EQ(found[0].beacon.frame.values, expected->frame.values);
                EXPECT_EQ(found[0].beacon.failed, expected->failed);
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

    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(log.data(), 1, log.size(), file);
    std::rewind(file);
    CollectingSink fromFile;
    const StreamResult fileResult = DecodeStream(file, fromFile);
    std::fclose(file);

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
