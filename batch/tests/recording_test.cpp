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
#include "start_time.h"
#include "worked_example.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

namespace synth = cw::synth;
using namespace std::string_literals;

// CSV rows without the header, as cells; no cell here holds a comma.
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    // The first piece is the header and the last is what follows the final line break, so both are
    // skipped.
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
    // Built once for all tests of the suite: a temporary directory, a synthetic recording of three
    // transmissions, and the text vantrel-cw prints for it. The members are heap pointers so they
    // outlive this call; TearDownTestSuite frees them.
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/vantrel-recording-test-XXXXXX";
        // mkdtemp fills in the XXXXXX in place, so pattern then holds the created directory's
        // name.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        s_directory = new std::string(pattern);
        s_starts = new std::vector<double>;

        synth::Keying keying;
        keying.wpm = 30;
        std::vector<float> audio;
        double at = 0.7;
        double power = 0;
        std::uint64_t seed = 11;
        // The first transmission starts at 0.7 s and each later one 2 s after the previous ends;
        // each gets its own seed, and power keeps the last key-down power to set the noise level.
        for (const std::string_view text :
             {std::string_view("CQ DE QZ9XR K"), testing::kWorkedExampleSpaced,
              std::string_view("QX1ZNVVANTREL 6 0 02 0000 1C 2E 024C 0350 0338 03 3F 01 FF60 00B3 "
                               "3D 43 80 05")}) {
            const auto sent = synth::AddCw(audio, 8000, text, at, keying, {}, seed++);
            s_starts->push_back(sent.startSeconds);
            power = sent.keyDownPower;
            at = sent.endSeconds + 2;
        }
        // at already lies 2 s past the last transmission, so this pads with silence: at = 20.5
        // gives 164000 samples at 8 kHz.
        audio.resize(std::size_t(at * 8000), 0.0f);
        synth::AddNoise(audio, 8000, power, 15, seed);
        for (float& sample : audio) {
            // The whole mix is scaled down before it is written as 16-bit PCM.
            sample *= 0.3f;
        }

        // The names say the opposite of the content, which alone counts.
        s_recording = new std::string(*s_directory + "/pass.txt");
        // Written as FLAC under a .txt name.
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = 1;
        info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(s_recording->c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_writef_float(file, audio.data(), sf_count_t(audio.size()));
        sf_close(file);

        // Holds text printed by vantrel-cw despite its .wav name.
        s_cwText = new std::string(*s_directory + "/pass-as-text.wav");
        const std::string command =
            "'" VANTREL_CW_PROGRAM "' '" + *s_recording + "' > '" + *s_cwText + "'";
        // std::system returns a wait status; setup succeeds only on a normal exit with code 0.
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    }

    static void TearDownTestSuite() {
        // The directory goes first, while s_directory still points at its name.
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

// Null until SetUpTestSuite runs.
std::string* RecordingTest::s_directory = nullptr;
std::string* RecordingTest::s_recording = nullptr;
std::string* RecordingTest::s_cwText = nullptr;
std::vector<double>* RecordingTest::s_starts = nullptr;

TEST_F(RecordingTest, GivesTheRecordsOfItsDecodedTextPlusTimeAndSnrMixedWithLogs) {
    // One run over a log, the recording and its decoded text; only the damaged-line note of the
    // example may reach standard error.
    const Outcome outcome = RunTool({kExample, *s_recording, *s_cwText});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, kExampleDamagedNote);
    const auto rows = CsvRows(outcome.out);
    // The example's beacons, then two from the recording (the call gives no record), then two from
    // its text.
    ASSERT_EQ(rows.size(), kExampleBeacons + 2 + 2) << outcome.out;

    // What the decoder says of each line, to compare time and SNR with.
    std::vector<cw::DecodedLine> heard;
    // Decoding the recording directly gives the decoder's own start time and SNR for each line:
    // the call and two beacons.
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
        // Both time and SNR are empty for text, so their joined text is empty.
        EXPECT_EQ(fromText[3] + fromText[4], "");

        const double time = std::stod(fromAudio[3]);
        const double snr = std::stod(fromAudio[4]);
        // Within 0.1 s of where the synthesizer started the beacon; against the decoder only
        // rounding to milliseconds is allowed (at most 0.0005), and for SNR rounding to tenths
        // (0.05).
        EXPECT_NEAR(time, (*s_starts)[beacon + 1], 0.1);
        EXPECT_NEAR(time, heard[beacon + 1].startSeconds, 0.0005);
        EXPECT_NEAR(snr, heard[beacon + 1].snrDb, 0.05);
        // Shortest form of the rounded figures: no run of digits from binary.
        EXPECT_LE(fromAudio[3].size(), 8u) << fromAudio[3];
        EXPECT_LE(fromAudio[4].size(), 5u) << fromAudio[4];
    }
    // The second beacon's battery temperature (channel 2) failed to convert.
    EXPECT_EQ(ChannelTable[2].recordKey, "battery_temp_c");
    // Channel 2 sits at cell 5 + 2; its cell is empty because the conversion failed.
    EXPECT_EQ(rows[kExampleBeacons + 1][5 + 2], "");

    // The JSON output for the recording alone must hold the same numbers as the CSV cells.
    const Outcome jsonl = RunTool({"--format", "jsonl", *s_recording});
    const auto record = nlohmann::json::parse(Split(jsonl.out, "\n").front());
    EXPECT_EQ(record["time"].get<double>(), std::stod(rows[kExampleBeacons][3]));
    EXPECT_EQ(record["snr_db"].get<double>(), std::stod(rows[kExampleBeacons][4]));
}

TEST_F(RecordingTest, ReportsADamagedRecordingAndDecodesTheOtherFiles) {
    // Kept: the first 30 bytes alone, and a copy with 400 bytes overwritten from offset 4, which
    // leaves the first four bytes that mark it as audio.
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
        // A damaged file ahead of the example: the run exits 1, yet the example's records still
        // follow.
        const Outcome outcome = RunTool({path, kExample});
        EXPECT_EQ(outcome.status, 1);
        // rfind at position 0 returning 0 is a starts-with test on the first line of standard
        // error.
        EXPECT_EQ(outcome.err.rfind("vantrel-decode: " + path + ": ", 0), 0u) << outcome.err;
        // Everything after the first line must be the example's own note and nothing more.
        EXPECT_EQ(outcome.err.substr(outcome.err.find('\n') + 1), kExampleDamagedNote)
            << outcome.err;
        const auto rows = CsvRows(outcome.out);
        ASSERT_EQ(rows.size(), kExampleBeacons);
        EXPECT_EQ(rows.front()[1], kExample);
    }
}

// The records of a JSON Lines output.
std::vector<nlohmann::json> JsonRecords(const std::string& out) {
    std::vector<nlohmann::json> records;
    for (const auto& line : Split(out, "\n")) {
        if (!line.empty()) {
            records.push_back(nlohmann::json::parse(line));
        }
    }
    return records;
}

// What a shell command prints on standard output, and its exit status.
std::pair<std::string, int> Shell(const std::string& command) {
    // The exit code is returned only for a normal exit, -1 otherwise.
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    for (int c; pipe != nullptr && (c = std::fgetc(pipe)) != EOF;) {
        out += char(c);
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Writes mono audio; a failed ASSERT here returns from this helper only, not from the calling
// test.
void WriteAudio(const std::string& path, const std::vector<float>& audio, int rate, int format) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    sf_writef_float(file, audio.data(), sf_count_t(audio.size()));
    sf_close(file);
}

std::vector<float> ReadAudio(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> audio(std::size_t(info.frames));
    // Shrinks to the frames actually read, which can be fewer than the header claimed.
    audio.resize(std::size_t(sf_readf_float(file, audio.data(), info.frames)));
    sf_close(file);
    return audio;
}

// Through a pipe, without a name to go by: the same records as the file.
TEST_F(RecordingTest, DecodesARecordingArrivingThroughAPipe) {
    // The reference: records from the named file.
    const auto fromFile = JsonRecords(RunTool({"--format", "jsonl", *s_recording}).out);
    ASSERT_EQ(fromFile.size(), 2u);
    const std::vector<float> audio = ReadAudio(*s_recording);
    struct Case {
        const char* name;
        int format;
        bool lossless;
    };
    // Lossless formats must reproduce time and SNR exactly; Vorbis is lossy, so only line and
    // channel values are compared for it.
    for (const auto& [name, format, lossless] :
         {Case{"piped.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, true},
          Case{"piped.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, true},
          Case{"piped.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, false}}) {
        SCOPED_TRACE(name);
        const std::string path = *s_directory + "/" + name;
        WriteAudio(path, audio, 8000, format);
        // Through cat the tool has no file name, so the source is "-" and the format must come
        // from the bytes.
        const auto [out, status] =
            Shell("cat '" + path + "' | '" VANTREL_DECODE_PROGRAM "' --format jsonl");
        EXPECT_EQ(status, 0);
        const auto piped = JsonRecords(out);
        ASSERT_EQ(piped.size(), fromFile.size()) << out;
        for (std::size_t i = 0; i < piped.size(); ++i) {
            EXPECT_EQ(piped[i]["source"], "-");
            EXPECT_EQ(piped[i]["line"], fromFile[i]["line"]);
            for (const ChannelInfo& info : ChannelTable) {
                EXPECT_EQ(piped[i][std::string(info.recordKey)],
                          fromFile[i][std::string(info.recordKey)]);
            }
            if (lossless) {
                EXPECT_EQ(piped[i]["time"], fromFile[i]["time"]);
                EXPECT_EQ(piped[i]["snr_db"], fromFile[i]["snr_db"]);
            }
            // A pipe is live: its start is when reading began.
            EXPECT_TRUE(piped[i]["utc"].is_string()) << piped[i];
        }
    }
}

// The time prefix carries the text and its time and SNR through a pipe.
TEST_F(RecordingTest, TimedTextOfTheCwDecoderGivesTheRecordsOfTheRecording) {
    const auto fromFile = JsonRecords(RunTool({"--format", "jsonl", *s_recording}).out);
    ASSERT_EQ(fromFile.size(), 2u);
    // vantrel-cw's --timestamps output carries time and SNR; time may differ by up to 0.05 s, SNR
    // must match exactly.
    const auto [out, status] = Shell("'" VANTREL_CW_PROGRAM "' --timestamps '" + *s_recording +
                                     "' | '" VANTREL_DECODE_PROGRAM "' --format jsonl");
    EXPECT_EQ(status, 0);
    const auto piped = JsonRecords(out);
    ASSERT_EQ(piped.size(), fromFile.size()) << out;
    for (std::size_t i = 0; i < piped.size(); ++i) {
        EXPECT_EQ(piped[i]["line"], fromFile[i]["line"]);
        EXPECT_NEAR(piped[i]["time"].get<double>(), fromFile[i]["time"].get<double>(), 0.05);
        EXPECT_EQ(piped[i]["snr_db"], fromFile[i]["snr_db"]);
        for (const char* key : {"battery_temp_c", "battery_curr_ma", "sel_data_2", "doubtful"}) {
            EXPECT_EQ(piped[i][key], fromFile[i][key]) << key;
        }
    }

    // With the same start on both sides, the UTC times agree too.
    const std::string start = " --start 2026-12-13T08:41:07.5Z ";
    const auto [utcOut, utcStatus] =
        Shell("'" VANTREL_CW_PROGRAM "' --timestamps" + start + "'" + *s_recording + "' | '" +
              VANTREL_DECODE_PROGRAM "' --format jsonl" + start);
    const auto fromFileWithStart = JsonRecords(
        RunTool({"--format", "jsonl", "--start", "2026-12-13T08:41:07.5Z", *s_recording}).out);
    const auto utcPiped = JsonRecords(utcOut);
    ASSERT_EQ(utcPiped.size(), fromFileWithStart.size()) << utcOut;
    for (std::size_t i = 0; i < utcPiped.size(); ++i) {
        const auto piped = ParseUtcTime(utcPiped[i]["utc"].get<std::string>());
        const auto direct = ParseUtcTime(fromFileWithStart[i]["utc"].get<std::string>());
        ASSERT_TRUE(piped && direct);
        // The piped and direct UTC stamps may differ by at most 50 as ParseUtcTime measures them,
        // and the piped time still matches the record without a start.
        EXPECT_LE(std::abs(*piped - *direct), 50);
        EXPECT_NEAR(utcPiped[i]["time"].get<double>(), fromFile[i]["time"].get<double>(), 0.05);
    }
}

// libsndfile writes a LAME info frame that tells the exact length; a CBR
// stream without one, as many encoders write it, only has an estimate.
std::string WithoutInfoFrame(const std::string& mp3) {
    // Frame length from the first header: 144000 × kbps / rate plus the padding bit, e.g. 128 kbps
    // at 44100 gives 417 or 418 bytes; the modulo keeps each index inside its table.
    constexpr int kKbps[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    constexpr int kRates[] = {44100, 48000, 32000};
    const auto* b = reinterpret_cast<const unsigned char*>(mp3.data());
    // Any other first bytes give a frame length of 0, an empty first frame, and the input comes
    // back unchanged.
    const bool mpeg1Layer3 = mp3.size() > 4 && b[0] == 0xFF && (b[1] & 0xFE) == 0xFA;
    const std::size_t frameBytes =
        mpeg1Layer3 ? std::size_t(144000 * kKbps[(b[2] >> 4) % 15] / kRates[(b[2] >> 2) % 3]) +
                          ((b[2] >> 1) & 1u)
                    : 0;
    const std::string first = mp3.substr(0, frameBytes);
    // The first frame is dropped only when it carries one of the two tag texts.
    if (first.find("Info") == std::string::npos && first.find("Xing") == std::string::npos) {
        return mp3;
    }
    return mp3.substr(frameBytes);
}

// Without the info frame the decoder must still read to the end and find the one beacon, silently.
TEST_F(RecordingTest, AConstantBitrateMp3ReadToItsEndIsComplete) {
    synth::Keying keying;
    keying.wpm = 25;
    std::vector<float> audio;
    const auto sent = synth::AddCw(audio, 44100, testing::kWorkedExampleSpaced, 0.5, keying, {}, 3);
    audio.resize(std::size_t((sent.endSeconds + 1.3) * 44100), 0.0f);
    synth::AddNoise(audio, 44100, sent.keyDownPower, 20, 4);
    for (float& sample : audio) {
        sample *= 0.3f;
    }
    const std::string encoded = *s_directory + "/encoded.mp3";
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
    SNDFILE* file = sf_open(encoded.c_str(), SFM_WRITE, &info);
    // Skipped, not failed, where libsndfile cannot write MP3.
    if (file == nullptr) {
        GTEST_SKIP() << "this libsndfile writes no MP3: " << sf_strerror(nullptr);
    }
    int constantBitrate = SF_BITRATE_MODE_CONSTANT;
    sf_command(file, SFC_SET_BITRATE_MODE, &constantBitrate, sizeof constantBitrate);
    sf_writef_float(file, audio.data(), sf_count_t(audio.size()));
    sf_close(file);
    const std::string path = *s_directory + "/cbr.mp3";
    std::ofstream(path, std::ios::binary) << WithoutInfoFrame(ReadFile(encoded));

    // The fixture shows the fault: its header promises more than it holds.
    SF_INFO read{};
    SNDFILE* check = sf_open(path.c_str(), SFM_READ, &read);
    ASSERT_NE(check, nullptr) << sf_strerror(nullptr);
    // One second of room past the estimate, so the read shows how many frames are really there.
    std::vector<float> all(std::size_t(read.frames) + 44100);
    const sf_count_t present = sf_readf_float(check, all.data(), sf_count_t(all.size()));
    EXPECT_EQ(sf_error(check), SF_ERR_NO_ERROR);
    sf_close(check);
    // If the estimate happens to be exact, the file does not show the short stream this test is
    // about.
    ASSERT_NE(present, read.frames) << "the estimate happens to be exact";

    const Outcome outcome = RunTool({"--format", "jsonl", path});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    const auto records = JsonRecords(outcome.out);
    ASSERT_EQ(records.size(), 1u) << outcome.out;
    // Index 16 is sel_data_2, the last channel.
    EXPECT_EQ(records[0]["sel_data_2"], testing::kWorkedExampleValues[16]);
}

// Audio signatures must be known from the first bytes alone, while text that starts with similar
// letters, a byte order mark or empty input must not be.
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
