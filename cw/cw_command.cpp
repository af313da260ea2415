/*
 * Runs the CW command line: it reads the options, decodes either raw samples from standard input
 * or an audio file, and prints each decoded line through one handler as the decoder delivers it,
 * with or without a timed prefix. It also formats a count of seconds as hours, minutes, seconds
 * and tenths.
 */
#include "cw_command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "audio_input.h"
#include "command_line.h"
#include "cw_decoder.h"
#include "start_time.h"
#include "timed_line.h"

namespace vantrel::cw {

// Negative times are clamped to zero and rounded to the nearest tenth, and hours do not wrap. For
// example, 3725.46 s gives 37255 tenths, which prints as "01:02:05.5".
std::string FormatTimestamp(double seconds) {
    const auto tenths = static_cast<long long>(std::floor(std::max(0.0, seconds) * 10 + 0.5));
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld.%lld", tenths / 36000, tenths / 600 % 60,
                  tenths / 10 % 60, tenths % 10);
    return text;
}

int RunCw(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    CLI::App app(
        "Decodes the CW (Morse) in a recording and prints the text, one line per transmission.",
        std::string(kCwProgramName));
    app.set_version_flag("--version", std::string(kCwProgramName) + " " VANTREL_VERSION);
    bool timestamps = false;
    app.add_flag("--timestamps", timestamps,
                 "Begin each line with the time of its first character, its SNR in dB and its "
                 "tone in Hz, each followed by a tab: HH:MM:SS.s from the first sample, or the "
                 "UTC time (2026-12-13T08:41:07.3Z) when the start is known");
    std::optional<std::int64_t> start;
    AddStartOption(app, start);
    double rate = 8000;
    app.add_option("--rate", rate, "Sample rate of raw input from - (default 8000)")
        ->check(CLI::Range(kMinSampleRate, kMaxSampleRate))
        ->type_name("HZ");
    std::string file;
    app.add_option("FILE", file,
                   "A recording (WAV, FLAC, Ogg, MP3...), or - for raw signed 16-bit "
                   "little-endian mono on standard input")
        ->required()
        ->type_name("");
    // A status here means parsing already settled the exit, as for help, the version or a bad
    // option, so nothing is decoded.
    if (const std::optional<int> status =
            ParseCommandLine(app, kCwProgramName, argc, argv, out, err)) {
        return *status;
    }

    const bool live = file == "-" && IsLiveInput(in);
    const std::optional<std::int64_t> startUtc = StartOfInput(start, live);
    // Each line is flushed as it is printed, so live input shows every transmission as soon as it
    // is decoded.
    const LineHandler print = [&](const DecodedLine& line) {
        const std::string text = timestamps ? FormatTimedLine(line, startUtc) : line.text;
        std::fprintf(out, "%s\n", text.c_str());
        std::fflush(out);
    };
    const InputResult result =
        file == "-" ? DecodeRawStream(in, rate, print) : DecodeAudioFile(file, print);
    std::fflush(out);
    // Any lines already printed stay printed, and the error names the input and returns 1.
    if (!result.ok) {
        std::fprintf(err, "%.*s: %s: %s\n", int(kCwProgramName.size()), kCwProgramName.data(),
                     file == "-" ? "standard input" : file.c_str(), result.error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace vantrel::cw
