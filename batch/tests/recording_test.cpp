// vantrel-decode on recordings: the same records as for vantrel-cw's text of
// them, with the beacon's time and SNR, mixed with logs in one run.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "audio_input.h"
#include "cw_synth.h"
#include "decode_command.h"
#include "recording_input.h"
#include "run_decode.h"
#include "worked_example.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

namespace synth = cw::synth;
using namespace std::string_literals;

// CSV rows without the header, as cells; no cell here holds a comma.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    auto lines = Split(csv, "\r\n");
    std::vector<std::vector<std::string>> rows;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        rows.push_back(Split(lines[i], ","));
    }
    return rows;
}

// A short pass at 8 kHz: a call, then two beacons, the second with a
// thermistor reading of 0000 so that a failed channel is among them.
class RecordingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vantrel-recording-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_directory = new std::string(pattern);
        s_starts = new std::vector<double>;

        synth::Keying keying;
        keying.wpm = 30;
        std::vector<float> audio;
        double at = 0.7;
        double power = 0;
        std::uint64_t seed = 11;
        for (const std::string_view text :
             {std::string_view("CQ DE QZ9XR K"), testing::kWorkedExampleSpaced,
              std::string_view("QX1ZNVVANTREL 6 0 02 0000 1C 2E 024C 0350 0338 03 3F 01 FF60 00B3 "
                               "3D 43 80 05")}) {
            const auto sent = synth::AddCw(audio, 8000, text, at, keying, {}, seed++);
            s_starts->push_back(sent.startSeconds);
            power = sent.keyDownPower;
            at = sent.endSeconds + 2;
        }
        audio.resize(std::size_t(at * 8000), 0.0f);
        synth::AddNoise(audio, 8000, power, 15, seed);
        for (float& sample : audio) {
            sample *= 0.3f;
        }

        // The names say the opposite of the content, which alone counts.
        s_recording = new std::string(*s_directory + "/pass.txt");
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(s_recording->c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_writef_float(file, audio.data(), sf_count_t(audio.size()));
        sf_close(file);

        s_cwText = new std::string(*s_directory + "/pass-as-text.wav");
        const std::string command =
            "'" VANTREL_CW_PROGRAM "' '" + *s_recording + "' > '" + *s_cwText + "'";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }

    static void TearDownTestSuite() {
        std::filesystem::remove_all(*s_directory);
        delete s_directory;
        delete s_recording;
        delete s_cwText;
        delete s_starts;
    }

    static std::string* s_directory;
    static std::string* s_recording;
    static std::string* s_cwText;          // what vantrel-cw prints for the recording
    static std::vector<double>* s_starts;  // where each transmission begins
};

std::string* RecordingTest::s_directory = nullptr;
std::string* RecordingTest::s_recording = nullptr;
std::string* RecordingTest::s_cwText = nullptr;
std::vector<double>* RecordingTest::s_starts = nullptr;

TEST_F(RecordingTest, GivesTheRecordsOfItsDecodedTextPlusTimeAndSnrMixedWithLogs) {
    const Outcome outcome = RunTool({kExample, *s_recording, *s_cwText});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, kExampleDamagedNote);
    const auto rows = CsvRows(outcome.out);
    ASSERT_EQ(rows.size(), kExampleBeacons + 2 + 2) << outcome.out;

    // What the decoder says of each line, to compare time and SNR with.
    std::vector<cw::DecodedLine> heard;
    const auto input = cw::DecodeAudioFile(
        *s_recording, [&](const cw::DecodedLine& line) { heard.push_back(line); });
    ASSERT_TRUE(input.ok) << input.error;
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_EQ(ReadFile(*s_cwText),
              heard[0].text + "\n" + heard[1].text + "\n" + heard[2].text + "\n");

    for (std::size_t beacon = 0; beacon < 2; ++beacon) {
        const auto& fromAudio = rows[kExampleBeacons + beacon];
        const auto& fromText = rows[kExampleBeacons + 2 + beacon];
        ASSERT_EQ(fromAudio.size(), kRecordCells);
        ASSERT_EQ(fromText.size(), kRecordCells);
        EXPECT_EQ(fromAudio[0], std::to_string(kExampleBeacons + beacon + 1));
        EXPECT_EQ(fromAudio[1], *s_recording);
        EXPECT_EQ(fromText[1], *s_cwText);
        // Line, channels and empty cells alike.
        EXPECT_EQ(fromAudio[2], std::to_string(beacon + 2));
        EXPECT_EQ(std::vector(fromAudio.begin() + 5, fromAudio.end()),
                  std::vector(fromText.begin() + 5, fromText.end()));
        EXPECT_EQ(fromAudio[2], fromText[2]);
        EXPECT_EQ(fromText[3] + fromText[4], "");

        const double time = std::stod(fromAudio[3]);
        const double snr = std::stod(fromAudio[4]);
        EXPECT_NEAR(time, (*s_starts)[beacon + 1], 0.1);
        EXPECT_NEAR(time, heard[beacon + 1].startSeconds, 0.0005);
        EXPECT_NEAR(snr, heard[beacon + 1].snrDb, 0.05);
        // Shortest form of the rounded figures: no run of digits from binary.
        EXPECT_LE(fromAudio[3].size(), 8u) << fromAudio[3];
        EXPECT_LE(fromAudio[4].size(), 5u) << fromAudio[4];
    }
    // The second beacon's battery temperature (channel 2) failed to convert.
    EXPECT_EQ(ChannelTable[2].recordKey, "battery_temp_c");
    EXPECT_EQ(rows[kExampleBeacons + 1][5 + 2], "");

    const Outcome jsonl = RunTool({"--format", "jsonl", *s_recording});
    const auto record = nlohmann::json::parse(Split(jsonl.out, "\n").front());
    EXPECT_EQ(record["time"].get<double>(), std::stod(rows[kExampleBeacons][3]));
    EXPECT_EQ(record["snr_db"].get<double>(), std::stod(rows[kExampleBeacons][4]));
}

TEST_F(RecordingTest, ReportsADamagedRecordingAndDecodesTheOtherFiles) {
    const std::string bytes = ReadFile(*s_recording);
    std::string garbled = bytes;
    std::memset(garbled.data() + 4, 0x5A, 400);
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {"header-only.flac", bytes.substr(0, 30)},
        {"garbled.flac", garbled},
        {"wav-header-only.wav", std::string("RIFF\x24\x00\x10\x00WAVEfmt ", 16)},
        {"mp3-frame-cut.mp3", std::string("\xFF\xFB\x90\x64\x00", 5)},
    };
    for (const auto& [name, content] : damaged) {
        SCOPED_TRACE(name);
        const std::string path = *s_directory + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        const Outcome outcome = RunTool({path, kExample});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err.rfind("vantrel-decode: " + path + ": ", 0), 0u) << outcome.err;
        EXPECT_EQ(outcome.err.substr(outcome.err.find('\n') + 1), kExampleDamagedNote)
            << outcome.err;
        const auto rows = CsvRows(outcome.out);
        ASSERT_EQ(rows.size(), kExampleBeacons);
        EXPECT_EQ(rows.front()[1], kExample);
    }
}

TEST(RecordingSignatureTest, KnowsAudioByItsFirstBytesAndNotText) {
    const std::vector<std::pair<std::string, bool>> heads = {
        {"RIFF\x24\x00\x00\x00WAVE"s, true},
        {"RF64\xFF\xFF\xFF\xFFWAVE"s, true},
        {"fLaC\x00\x00\x00\x22"s, true},
        {"OggS\x00\x02"s, true},
        {"ID3\x03\x00\x00\x00"s, true},
        {"\xFF\xFB\x90\x64"s, true},
        {"FORM\x00\x00\x10\x00"s + "AIFF", true},
        {".snd\x00\x00\x00\x18"s, true},
        {"QX1ZNVVANTREL 5 0 00 00EE"s, false},
        {"FORMAT OF THE BEACON"s, false},
        {"ID3 IS NOT A CALL"s, false},
        {"\xFF\xFE\x51\x00"s, false},  // a UTF-16 byte order mark, not layer I MPEG
        {""s, false},
    };
    for (const auto& [head, audio] : heads) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
        EXPECT_EQ(HasAudioSignature(std::span(bytes, head.size())), audio) << head;
    }
}

}  // namespace
}  // namespace vantrel
