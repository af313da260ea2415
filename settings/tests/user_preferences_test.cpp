/*
 * Tests the user preferences file: its path from XDG_CONFIG_HOME and HOME, its text, and how
 * reading and writing behave on odd device names and on paths that cannot be read or written. The
 * fixture makes a fresh folder under the system temporary folder with mkdtemp and removes it in
 * TearDown. Writing is expected to give a conf.ini-style file, create missing folders, replace the
 * old file by a new one and leave no other files, and to fail on bad paths leaving nothing.
 * Reading is expected to give the defaults whenever the file is missing, unreadable or a pipe
 * nobody writes to.
 */
#include "user_preferences.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string FileText(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // Binary mode, so CR LF reaches the test unchanged; a file that cannot be opened yields an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    // Replaces any existing contents of the file.
    file << text;
}

// A folder of our own per test, so no test ever touches the user's real preferences.
class UserPreferencesTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantrel-preferences-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, hence a writable buffer that is read back
        // afterwards; it returns null on failure.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    std::set<std::string> FilesIn(const fs::path& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    fs::path m_root;
};

// Traced: a trailing slash on either folder adds no second separator, a relative XDG_CONFIG_HOME
// falls back to HOME, "/" gives a path right under the root, and an empty or relative HOME with no
// usable XDG_CONFIG_HOME gives an empty path.
TEST(UserPreferencesPathTest, FollowsTheXdgRules) {
    const struct {
        std::string xdgConfigHome;
        std::string home;
        std::string path;
    } cases[] = {
        {"/xdg/config", "/home/ham", "/xdg/config/vantrel-telemetry/preferences.ini"},
        {"/xdg/config/", "/home/ham", "/xdg/config/vantrel-telemetry/preferences.ini"},
        {"", "/home/ham", "/home/ham/.config/vantrel-telemetry/preferences.ini"},
        {"", "/home/ham/", "/home/ham/.config/vantrel-telemetry/preferences.ini"},
        // A relative XDG_CONFIG_HOME is to be ignored.
        {"config", "/home/ham", "/home/ham/.config/vantrel-telemetry/preferences.ini"},
        {"/", "/home/ham", "/vantrel-telemetry/preferences.ini"},
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UserPreferencesPath(c.xdgConfigHome, c.home), c.path)
            << "XDG_CONFIG_HOME=" << c.xdgConfigHome << " HOME=" << c.home;
    }
}

// The no-argument form is expected to match the two-argument one fed from the environment, with an
// unset XDG_CONFIG_HOME passed as empty.
TEST(UserPreferencesPathTest, ReadsTheEnvironment) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (home == nullptr) {
        GTEST_SKIP() << "the home folder would come from the user database";
    }
    EXPECT_EQ(UserPreferencesPath(), UserPreferencesPath(xdg != nullptr ? xdg : "", home));
}

TEST_F(UserPreferencesTest, OddDeviceNamesSurviveWritingAndReading) {
    // Names the quoting must carry: blanks at either end, quotes, backslashes, line ends, a key
    // and '=' inside, a leading byte order mark, a NUL kept by the s suffix, and bytes that are
    // not UTF-8.
    const std::string names[] = {
        "",
        "Built-in Audio Analog Stereo",
        "alsa_input.usb-C-Media_USB_Audio-00.mono-fallback",
        "Micro (Realtek® Audio) – ФУНК 🎧 マイク",
        " leading and trailing blanks ",
        "\"quoted\" and \\back\\slashes\\",
        "INPUT_DEVICE = nested",
        "#not a comment",
        "tab\there",
        "line\nbreak and\r\nCR LF",
        "\xEF\xBB\xBF byte order mark",
        "nul\0byte"s,
        "invalid \xFF\xFE UTF-8",
    };
    const fs::path path = m_root / "preferences.ini";
    for (const std::string& name : names) {
        ASSERT_TRUE(WriteUserPreferences(path.string(), UserPreferences{name})) << name;
        EXPECT_EQ(ReadUserPreferences(path.string()).inputDevice, name);
    }
}

TEST_F(UserPreferencesTest, FileIsConfIniSyntaxThatAPersonCanRead) {
    const fs::path path = m_root / "preferences.ini";
    ASSERT_TRUE(WriteUserPreferences(path.string(), {"USB Audio CODEC"}));
    // One comment line and one setting line, each ended by LF alone.
    EXPECT_EQ(FileText(path),
              "# vantrel-telemetry: what was chosen in the window. The program rewrites this "
              "file.\nINPUT_DEVICE = USB Audio CODEC\n");
}

TEST_F(UserPreferencesTest, HandWrittenFileIsReadAsConfIniIs) {
    const fs::path path = m_root / "preferences.ini";
    // Traced: the byte order mark is skipped so the first line is a comment, OTHER_KEY is ignored,
    // and of the two key lines in different cases the later wins; its trimmed text starts and ends
    // with a quote, so it is unquoted and keeps its inner blanks.
    WriteText(path,
              "\xEF\xBB\xBF# chosen by hand\r\n"
              "OTHER_KEY = ignored\r\n"
              "input_device = first\r\n"
              "  Input_Device =   \" two blanks \"  \r\n");
    EXPECT_EQ(ReadUserPreferences(path.string()).inputDevice, " two blanks ");
}

TEST_F(UserPreferencesTest, WhatCannotBeReadGivesTheDefaults) {
    const fs::path folder = m_root / "folder";
    fs::create_directory(folder);
    const fs::path failingRead = m_root / "failing";
    // Opens, and the first read fails (EIO): the reading process's memory at address 0.
    fs::create_symlink("/proc/self/mem", failingRead);
    // A missing file, a missing folder, a folder, a file whose read fails, and an empty path each
    // expect the default.
    for (const fs::path& path :
         {m_root / "missing.ini", m_root / "no" / "folder.ini", folder, failingRead, fs::path()}) {
        EXPECT_EQ(ReadUserPreferences(path.string()).inputDevice, "") << path;
    }
}

TEST_F(UserPreferencesTest, NamedPipeWithoutWriterGivesTheDefaultsAtOnce) {
    const fs::path fifo = m_root / "preferences.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading blocks until a writer opens it, so the read runs on its own
    // thread where a hang can be timed out.
    auto reading =
        std::async(std::launch::async, [&] { return ReadUserPreferences(fifo.string()); });
    const bool cameBack = reading.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!cameBack) {
        // Opening for writing lets a blocked open return, and closing at once gives end of file;
        // without it the future's destructor would wait forever, as one from std::async waits for
        // its task.
        WriteText(fifo, "");  // releases the reader so that the test can end
    }
    EXPECT_TRUE(cameBack);
    EXPECT_EQ(reading.get().inputDevice, "");
}

TEST_F(UserPreferencesTest, WritingCreatesTheFoldersAndLeavesOnlyTheFile) {
    const fs::path folder = m_root / "config" / "vantrel-telemetry";
    ASSERT_TRUE(WriteUserPreferences((folder / "preferences.ini").string(), {"first"}));
    ASSERT_TRUE(WriteUserPreferences((folder / "preferences.ini").string(), {"second"}));
    // Two writes leave only the file itself: no temporary or backup file beside it.
    EXPECT_EQ(FilesIn(folder), std::set<std::string>{"preferences.ini"});
    EXPECT_EQ(ReadUserPreferences((folder / "preferences.ini").string()).inputDevice, "second");
}

// Renamed over, never rewritten in place: a reader that opened the old file still reads it
// whole, and no moment exists at which the path holds a part of either.
TEST_F(UserPreferencesTest, TheNewFileReplacesTheOldOneWhole) {
    const fs::path path = m_root / "preferences.ini";
    ASSERT_TRUE(WriteUserPreferences(path.string(), {"old device"}));
    // Opened before the second write and read after it; a different inode shows the path now names
    // a new file while this stream still reads the old one.
    std::ifstream openedBefore(path, std::ios::binary);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    ASSERT_TRUE(WriteUserPreferences(path.string(), {"new device"}));

    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    const std::string oldText(std::istreambuf_iterator<char>(openedBefore), {});
    EXPECT_NE(oldText.find("INPUT_DEVICE = old device\n"), std::string::npos);
    EXPECT_EQ(ReadUserPreferences(path.string()).inputDevice, "new device");
}

TEST_F(UserPreferencesTest, UnwritablePlacesFailAndLeaveNothingBehind) {
    WriteText(m_root / "a file", "not a folder");
    fs::create_directory(m_root / "a folder");
    for (const fs::path& path :
         {m_root / "a file" / "preferences.ini", m_root / "a folder", fs::path()}) {
        EXPECT_FALSE(WriteUserPreferences(path.string(), {"device"})) << path;
    }
    EXPECT_EQ(FilesIn(m_root), (std::set<std::string>{"a file", "a folder"}));
    EXPECT_EQ(FileText(m_root / "a file"), "not a folder");
    EXPECT_TRUE(fs::is_empty(m_root / "a folder"));
}

}  // namespace
}  // namespace vantrel
