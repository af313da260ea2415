// vantrel-cw as a user meets it: the command in-process, and the built
// program on a live pipe.
#include <gtest/gtest.h>
#include <poll.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "audio_input.h"
#include "cw_command.h"
#include "cw_synth.h"
#include "timed_line.h"

namespace vantrel::cw {
namespace {

// Result: the exit status RunCw returned and everything it wrote to its output and error streams.
struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs the command in-process as a shell would. It prepends the program name so argc counts it,
// serves the input from a rewound temporary file, and gives RunCw temporary files for output and
// error. Those files are rewound and read back only after RunCw returns. The input file is closed
// after the run, and the read lambda closes each output file.
Result RunProgram(std::vector<const char*> args, const std::string& input = {}) {
    args.insert(args.begin(), "vantrel-cw");
    std::FILE* in = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r;
    r.status = RunCw(static_cast<int>(args.size()), args.data(), in, out, err);
    auto read = [](std::FILE* f) {
        std::string text;
        std::rewind(f);
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(f);
        return text;
    };
    std::fclose(in);
    r.out = read(out);
    r.err = read(err);
    return r;
}

// The process id in the name keeps test binaries running side by side from overwriting each
// other's files.
std::string TempPath(const char* name) {
    return testing::TempDir() + "/" + std::to_string(getpid()) + "_" + name;
}

// A short transmission at a rate, written as 16-bit audio with channels.
std::string WriteRecording(const char* name, int rate, int channels, int format,
                           double* start = nullptr) {
    // Synthesises the call, appends two seconds of silence (2 × rate samples) after it, then adds
    // noise scaled to the key-down power.
    std::vector<float> audio;
    const auto sent = synth::AddCw(audio, rate, "CQ DE QX1ZNV", 1.2, {}, {}, 3);
    audio.resize(audio.size() + static_cast<std::size_t>(2 * rate), 0.0f);
    synth::AddNoise(audio, rate, sent.keyDownPower, 10, 4);
    if (start != nullptr) {
        *start = sent.startSeconds;
    }
    // Interleaves the frames with the signal at half amplitude on channel 0 only, so every other
    // channel stays silent and a multichannel file checks that the first channel is the one
    // decoded.
    std::vector<float> frames(audio.size() * static_cast<std::size_t>(channels), 0.0f);
    for (std::size_t i = 0; i < audio.size(); ++i) {
        frames[i * static_cast<std::size_t>(channels)] = 0.5f * audio[i];
    }
    const std::string path = TempPath(name);
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    // libsndfile counts frames here, not samples, so the mono length is passed whatever the
    // channel count.
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(audio.size()));
    sf_close(file);
    return path;
}

TEST(CwProgram, DecodesAWavFileWithTimestampsFromTheStartOrInUtc) {
    double start = 0;
    const std::string path =
        WriteRecording("a.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, &start);
    std::vector<DecodedLine> heard;
    ASSERT_TRUE(DecodeAudioFile(path, [&](const DecodedLine& line) { heard.push_back(line); }).ok);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(FormatTimestamp(start), "00:00:01.2");
    // 3723.46 s is 1 h, 2 min and 3.46 s, shown to tenths as 03.5.
    EXPECT_EQ(FormatTimestamp(3723.46), "01:02:03.5");

    struct Case {
        std::vector<const char*> args;
        std::optional<std::int64_t> startUtc;
        std::string prefix;
    };
    // startUtc is milliseconds since the epoch. The first --start plus the 1.2 s offset gives
    // 08:41:08.2. The second, 23:59:59.5 plus 1.2 s, rolls past midnight to 00:00:00.7 the next
    // day. The cases also put --start both before and after --timestamps.
    const Case cases[] = {
        {{"--timestamps", path.c_str()}, std::nullopt, "00:00:01.2\t"},
        {{"--timestamps", "--start", "2026-12-13T08:41:07Z", path.c_str()},
         1'797'151'267'000,
         "2026-12-13T08:41:08.2Z\t"},
        {{"--start", "2026-12-13T23:59:59.5Z", "--timestamps", path.c_str()},
         1'797'206'399'500,
         "2026-12-14T00:00:00.7Z\t"},
    };
    for (const auto& [args, startUtc, prefix] : cases) {
        SCOPED_TRACE(prefix);
        const Result r = RunProgram(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // The command's line must equal the library's formatting of the line decoded directly
        // above, so both paths agree on timing and text.
        EXPECT_EQ(r.out, FormatTimedLine(heard[0], startUtc) + "\n");
        EXPECT_EQ(r.out.rfind(prefix, 0), 0u) << r.out;
        EXPECT_TRUE(r.out.ends_with("\tCQ DE QX1ZNV\n")) << r.out;
    }
    // A start time with a space for the T, with month 13, or as a word is a usage error, so the
    // exit status is 2.
    for (const char* wrong : {"2026-12-13 08:41:07", "2026-13-01T00:00:00Z", "yesterday"}) {
        EXPECT_EQ(RunProgram({"--start", wrong, path.c_str()}).status, 2) << wrong;
    }
    std::remove(path.c_str());
}

TEST(CwProgram, ReadsTheFirstChannelOfAStereoWavAt44100AndFlac) {
    const std::string path = WriteRecording("b.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_TRUE(IsAudioFile(path));
    Result r = RunProgram({path.c_str()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "CQ DE QX1ZNV\n");
    std::remove(path.c_str());

    const std::string flac = WriteRecording("b.flac", 8000, 1, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    EXPECT_TRUE(IsAudioFile(flac));
    r = RunProgram({flac.c_str()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "CQ DE QX1ZNV\n");
    std::remove(flac.c_str());
}

TEST(CwProgram, NonAudioDamagedAndTruncatedFilesExitWithOne) {
    const std::string text = TempPath("log.wav");
    // The file has a .wav name but holds text, so it must be rejected by its content.
    std::ofstream(text) << "QX1ZNVVANTREL 5 0 00 00EE\n";
    EXPECT_FALSE(IsAudioFile(text));
    Result r = RunProgram({text.c_str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read as audio"), std::string::npos) << r.err;

    const std::string wav = WriteRecording("c.wav", 8000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    std::string bytes;
    {
        std::ifstream in(wav, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string truncated = TempPath("truncated.wav");
    // Keeping only the first half of the bytes leaves a header that promises more data than
    // follows.
    std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    r = RunProgram({truncated.c_str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("truncated"), std::string::npos) << r.err;

    const std::string damaged = TempPath("damaged.wav");
    // Only the first 60 bytes are kept, so the file ends just past the format description.
    std::string broken = bytes.substr(0, 60);
    broken[20] = 0x55;  // an unknown sample format
    std::ofstream(damaged, std::ios::binary) << broken;
    r = RunProgram({damaged.c_str()});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(r.err.empty());

    // A path that does not exist also exits with 1, like an unreadable file, and not with the
    // usage status 2.
    r = RunProgram({TempPath("missing.wav").c_str()});
    EXPECT_EQ(r.status, 1);
    for (const std::string& p : {text, wav, truncated, damaged}) {
        std::remove(p.c_str());
    }
}

TEST(CwProgram, UsageErrorsExitWithTwo) {
    // Each of these exits with 2: no arguments, a rate that is not a number, a rate of 100, and an
    // unknown option. Help exits with 0 and lists its options on the output stream.
    EXPECT_EQ(RunProgram({}).status, 2);
    EXPECT_EQ(RunProgram({"--rate", "abc", "-"}).status, 2);
    EXPECT_EQ(RunProgram({"--rate", "100", "-"}).status, 2);
    EXPECT_EQ(RunProgram({"--bogus", "-"}).status, 2);
    const Result help = RunProgram({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--timestamps"), std::string::npos);
}

// Audio as a sound card hands it over: signed 16-bit little-endian samples.
std::string RawS16le(const std::vector<float>& audio) {
    std::string raw;
    for (const float x : audio) {
        // Scales by 0.3, clamps to [-1, 1] and rounds to 16 bits. For example, a sample of 1.0
        // becomes lround(0.3 × 32767) = 9830. Each sample is then written low byte first.
        const auto v =
            static_cast<std::int16_t>(std::lround(std::clamp(x * 0.3f, -1.0f, 1.0f) * 32767));
        raw += static_cast<char>(v & 0xff);
        raw += static_cast<char>((v >> 8) & 0xff);
    }
    return raw;
}

TEST(CwProgram, RawStandardInput) {
    std::vector<float> audio;
    const auto sent = synth::AddCw(audio, 8000, "VVV", 1.0, {}, {}, 1);
    audio.resize(audio.size() + 16000, 0.0f);
    synth::AddNoise(audio, 8000, sent.keyDownPower, 10, 2);
    std::string raw = RawS16le(audio);
    // The extra byte makes the stream end in half a sample.
    raw += 'x';  // an odd last byte is ignored
    const Result r = RunProgram({"--rate", "8000", "-"}, raw);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "VVV\n");
}

// The built program prints a line while its input is still open.
TEST(CwProgram, StreamsLinesBeforeTheInputEnds) {
    // One pipe feeds the child's standard input and the other carries its standard output back.
    int toChild[2];
    int fromChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    ASSERT_EQ(pipe(fromChild), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In the child, the pipe ends become descriptors 0 and 1 before the exec. If the exec
        // fails, the child exits with 127 and never runs the test's own code.
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        close(toChild[1]);
        close(fromChild[0]);
        execl(VANTREL_CW_PROGRAM, "vantrel-cw", "--rate", "8000", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent closes the ends it does not use. Otherwise its open write end on fromChild would
    // stop the read below from ever seeing end of file.
    close(toChild[0]);
    close(fromChild[1]);
    std::vector<float> audio;
    const auto sent = synth::AddCw(audio, 8000, "TEST DE QX1ZNV", 0.5, {}, {}, 5);
    // Two seconds after the last element: the line must be out by then.
    audio.resize(static_cast<std::size_t>((sent.endSeconds + 2.0) * 8000), 0.0f);
    synth::AddNoise(audio, 8000, sent.keyDownPower, 10, 6);
    const std::string raw = RawS16le(audio);
    // The assertion requires the whole buffer to go out in one write call. The write end stays
    // open, so only the trailing silence can make the program finish the line.
    ASSERT_EQ(write(toChild[1], raw.data(), raw.size()), static_cast<ssize_t>(raw.size()));
    // The pipe stays open: read what comes within ten seconds of wall time.
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polls in 100 ms slices until a newline arrives, end of file or a read error occurs, or ten
    // seconds of wall time pass.
    while (out.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fromChild[0], POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buffer[256];
            const ssize_t n = read(fromChild[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    EXPECT_EQ(out, "TEST DE QX1ZNV\n");
    // Closing the input only now lets the child see end of file, finish and exit with 0.
    close(toChild[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(fromChild[0]);
}

}  // namespace
}  // namespace vantrel::cw
