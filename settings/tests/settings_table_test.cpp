#include "settings_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "settings_parser.h"
#include "user_preferences.h"

namespace vantrel {
namespace {

using namespace std::literals;

// The struct's own initial values are what a reader starts from too.
TEST(SettingsTableTest, DefaultsOfTheRowsAreTheStructsInitialValues) {
    const SettingsValues confIni = DefaultValues(ConfIniSettings());
    EXPECT_EQ(confIni.imagePath, SettingsValues{}.imagePath);
    EXPECT_EQ(confIni.snapshotButtonVisible, SettingsValues{}.snapshotButtonVisible);
    EXPECT_EQ(DefaultValues(UserPreferenceSettings()).inputDevice, UserPreferences{}.inputDevice);
}

// Also catches a key written with a lower-case letter, which would never match.
TEST(SettingsTableTest, WrittenConfIniReadsBack) {
    const SettingsValues written{"/home/Ham/my snaps/", false};
    SettingsValues read;
    ParseSettings(WriteSettings(ConfIniSettings(), written), read);
    EXPECT_EQ(read.imagePath, written.imagePath);
    EXPECT_EQ(read.snapshotButtonVisible, written.snapshotButtonVisible);
    EXPECT_EQ(WriteSettings(ConfIniSettings(), written),
              "IMAGE_PATH = /home/Ham/my snaps/\nSCREENSHOT = NO\n");
}

struct QuotedCase {
    std::string value;
    std::string written;  // the text after "KEY = "
};

TEST(TextQuotedWhenNeededTest, WritesPlainValuesAsTheyAreAndQuotesTheRest) {
    const QuotedCase cases[] = {
        {"", ""},
        {"Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo"},
        {"a = b # c", "a = b # c"},
        {"\tTab\t", "\tTab\t"},
        {"USB \"Yaesu\" Codec", "USB \"Yaesu\" Codec"},
        {"C:\\Mic\\", "C:\\Mic\\"},
        {" leading", "\" leading\""},
        {"trailing ", "\"trailing \""},
        {"   ", "\"   \""},
        {"\"quoted\"", "\"\\\"quoted\\\"\""},
        {"two\nlines\r", "\"two\\nlines\\r\""},
        {" \\n is no line end", "\" \\\\n is no line end\""},
    };
    for (const QuotedCase& c : cases) {
        EXPECT_EQ(kTextQuotedWhenNeeded.write(c.value), c.written) << c.value;
        EXPECT_EQ(kTextQuotedWhenNeeded.read(c.written), c.value) << c.written;
    }
}

TEST(TextQuotedWhenNeededTest, ReadsWhatAPersonMightType) {
    const QuotedCase cases[] = {
        {"\"", "\""},            // a lone quote is no quoted value
        {"\"open", "\"open"},    // nor is an unclosed one
        {"", "\"\""},            // an empty quoted value
        {"\\t\\", "\"\\t\\\""},  // unknown escapes and a last backslash stay
        {"in \"side\"", "\"in \"side\"\""},
    };
    for (const QuotedCase& c : cases) {
        EXPECT_EQ(kTextQuotedWhenNeeded.read(c.written), c.value) << c.written;
    }
}

// Any bytes at all, with the characters that the syntax and the quoting give a meaning to
// over-represented, survive a whole file's writing and reading.
TEST(TextQuotedWhenNeededTest, AnyValueReadsBackThroughAFile) {
    constexpr std::string_view kAlphabet = " \"\\\r\n\t=#anr\0\xC3\xA9\xEF\xBB\xBF\xFF"sv;
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> length(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, kAlphabet.size() - 1);
    for (int round = 0; round < 5000; ++round) {
        UserPreferences written;
        for (std::size_t n = length(random); n > 0; --n) {
            written.inputDevice += kAlphabet[pick(random)];
        }
        UserPreferences read;
        TableReader<UserPreferences> reader(UserPreferenceSettings(), read);
        reader.Feed(WriteSettings(UserPreferenceSettings(), written));
        reader.Finish();
        ASSERT_EQ(read.inputDevice, written.inputDevice)
            << WriteSettings(UserPreferenceSettings(), written);
    }
}

TEST(YesMeansTrueTest, WritesYesOrNo) {
    EXPECT_EQ(kYesMeansTrue.write(true), "YES");
    EXPECT_EQ(kYesMeansTrue.write(false), "NO");
    EXPECT_TRUE(kYesMeansTrue.read("yEs"));
    EXPECT_FALSE(kYesMeansTrue.read("NO"));
}

}  // namespace
}  // namespace vantrel
