/*
 * Table-driven tests of ParseSettings and SettingsReader against the conf.ini line syntax. Each
 * ParseCase pairs a file with the two values expected after it is applied to values that start at
 * kBeforePath and true, so a case that changes nothing expects those starting values. Every case
 * runs twice, once as a whole file and once fed a byte at a time, so lines and CR LF pairs split
 * across chunks must give the same result. A separate test checks that Abandon drops an unfinished
 * line.
 */
#include "settings_parser.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace vantrel {
namespace {

using namespace std::string_literals;

struct ParseCase {
    const char* name;
    // std::string rather than const char*, so a case built with the s suffix can hold NUL bytes.
    std::string file;
    std::string imagePath;
    bool snapshotButtonVisible;
};

// Starting values that every case can visibly change, so "nothing changed" is checked too.
constexpr std::string_view kBeforePath = "/before/";

// Traces worth knowing: in BlankThenHashIsNoComment the first byte is a blank, so the line is a
// setting whose trimmed key "#IMAGE_PATH" matches no row; in TabBeforeEqualsSpoilsKey the key
// stays "IMAGE_PATH\t"; in ByteOrderMarkOnlyAtFileStartIsSkipped the mark after the first line
// becomes part of the key.
const ParseCase kParseCases[] = {
    {"EmptyFileChangesNothing", "", "/before/", true},
    {"OnlyLineEndsChangeNothing", "\r\n\r\n\n\r", "/before/", true},
    {"ImagePathIsTrimmedOfBlanks", "IMAGE_PATH =  /snaps/my beacons/  ", "/snaps/my beacons/",
     true},
    // Regression: upper-casing the value sent snapshots to a folder that does not exist.
    {"ImagePathKeepsItsCase", "IMAGE_PATH=/home/Ham/Snaps/", "/home/Ham/Snaps/", true},
    {"KeyIsMatchedInAnyCase", "image_path=c:\\snap\\", "c:\\snap\\", true},
    {"OnlyFirstEqualsSplits", "IMAGE_PATH=C:\\A=B\\", "C:\\A=B\\", true},
    {"EmptyValueIsAValue", "IMAGE_PATH=", "", true},
    {"LeadingBlanksBeforeKeyAreTrimmed", "   IMAGE_PATH=/x/", "/x/", true},
    {"TabsAreNotTrimmedFromValue", "IMAGE_PATH=\t/x/\t", "\t/x/\t", true},
    {"TabBeforeEqualsSpoilsKey", "IMAGE_PATH\t=/x/", "/before/", true},
    {"LineWithoutEqualsIsSkipped", "IMAGE_PATH", "/before/", true},
    {"HashFirstIsComment", "#IMAGE_PATH=/x/", "/before/", true},
    {"BlankThenHashIsNoComment", " #IMAGE_PATH=/x/\r\nSCREENSHOT=NO", "/before/", false},
    {"HashInsideValueIsText", "IMAGE_PATH=/x/#not a comment", "/x/#not a comment", true},
    {"SectionLineIsSkipped", "[Settings]\r\nIMAGE_PATH=/x/", "/x/", true},
    {"OtherKeyIsIgnored", "IMAGE=/x/\r\nSCREEN=NO", "/before/", true},
    {"EmptyKeyIsIgnored", "=YES\r\n=NO", "/before/", true},
    {"LaterLineWins", "IMAGE_PATH=/a/\r\nIMAGE_PATH=/b/", "/b/", true},
    {"LoneCrEndsLine", "IMAGE_PATH=/a/\rSCREENSHOT=NO", "/a/", false},
    {"LfEndsLine", "IMAGE_PATH=/a/\nSCREENSHOT=NO\n", "/a/", false},
    {"LoneLfAmongCrLfLines", "IMAGE_PATH=/a/\r\nSCREENSHOT=NO\nIMAGE_PATH=/b/\r\n", "/b/", false},
    {"LastLineNeedsNoLineEnd", "#comment\r\nSCREENSHOT=NO", "/before/", false},
    {"ExampleFile",
     "#where the snapshots go\r\nIMAGE_PATH = C:\\Snapshots\\Beacons\\\r\nscreenshot=yes\r\n",
     "C:\\Snapshots\\Beacons\\", true},
    {"ScreenshotLowerCaseYesShows", "SCREENSHOT=NO\r\nscreenshot=yes", "/before/", true},
    {"ScreenshotBlanksAroundYesShow", "SCREENSHOT=NO\r\nSCREENSHOT = YES ", "/before/", true},
    {"ScreenshotMixedCaseYesShows", "SCREENSHOT=NO\r\nScreenshot=Yes", "/before/", true},
    {"ScreenshotNoHides", "SCREENSHOT=NO", "/before/", false},
    {"ScreenshotOneHides", "SCREENSHOT=1", "/before/", false},
    {"ScreenshotEmptyHides", "SCREENSHOT=", "/before/", false},
    {"ScreenshotYesWithTabHides", "SCREENSHOT=YES\t", "/before/", false},
    {"ScreenshotYesThenNoHides", "SCREENSHOT=YES\r\nSCREENSHOT=NO", "/before/", false},
    {"InvalidBytesDoNotStopReading", "\xff\xfe\x80=\x81\r\nIMAGE_PATH=/\xe9t\xe9/\r\nSCREENSHOT=NO",
     "/\xe9t\xe9/", false},
    // Regression: the byte order mark of a UTF-8 file spoiled the first key.
    {"ByteOrderMarkBeforeFirstKeyIsSkipped", "\xEF\xBB\xBFIMAGE_PATH=/x/\r\nSCREENSHOT=NO", "/x/",
     false},
    {"ByteOrderMarkBeforeCommentIsSkipped", "\xEF\xBB\xBF#IMAGE_PATH=/x/", "/before/", true},
    {"ByteOrderMarkOnlyAtFileStartIsSkipped", "\r\n\xEF\xBB\xBFIMAGE_PATH=/x/", "/before/", true},
    {"NulBytesAreOrdinaryText", "IMAGE_PATH=/a\0b/\0\r\nSCREENSHOT=NO"s, "/a\0b/\0"s, false},
};

// Keeps the CTest names readable.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseSettingsTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsTest, WholeFile) {
    const ParseCase& c = GetParam();
    // Initialised in member order: imagePath, then snapshotButtonVisible.
    SettingsValues values{std::string(kBeforePath), true};
    ParseSettings(c.file, values);
    EXPECT_EQ(values.imagePath, c.imagePath);
    EXPECT_EQ(values.snapshotButtonVisible, c.snapshotButtonVisible);
}

// A file read in chunks splits lines, and CR LF pairs, at arbitrary places.
TEST_P(ParseSettingsTest, OneByteAtATime) {
    const ParseCase& c = GetParam();
    SettingsValues values{std::string(kBeforePath), true};
    SettingsReader reader(values);
    // Each byte is its own Feed call, so the reader must carry a partial line, and a CR whose LF
    // comes in the next call, from one call to the next.
    for (char byte : c.file) {
        reader.Feed(std::string_view(&byte, 1));
    }
    reader.Finish();
    EXPECT_EQ(values.imagePath, c.imagePath);
    EXPECT_EQ(values.snapshotButtonVisible, c.snapshotButtonVisible);
}

INSTANTIATE_TEST_SUITE_P(Lines, ParseSettingsTest, testing::ValuesIn(kParseCases),
                         [](const testing::TestParamInfo<ParseCase>& info) {
                             // Each instance is named after its case, so names must be unique and
                             // made only of letters, digits and underscores.
                             return std::string(info.param.name);
                         });

TEST(SettingsReaderTest, AbandonedLineIsNotApplied) {
    SettingsValues values;
    SettingsReader reader(values);
    // The first line ends with CR LF and is applied during Feed; "/cut" is still pending, Abandon
    // clears it, and Finish then has nothing left to apply.
    reader.Feed("IMAGE_PATH=/whole/\r\nIMAGE_PATH=/cut");
    reader.Abandon();
    reader.Finish();
    EXPECT_EQ(values.imagePath, "/whole/");
}

}  // namespace
}  // namespace vantrel
