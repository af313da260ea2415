/*
 * Runs vantrel-decode: parses the options, writes the chosen format's header, then decodes each
 * named source into one RecordWriter in the order given, or standard input when none is named.
 * Each source that can be opened is sorted into a recording or a text log, by IsRecording for a
 * file or by the first bytes of standard input, and is begun with BeginSource before its records.
 * Logs go through DecodeStream and recordings through the recording decoder. A source that cannot
 * be read is reported on err and sets the status to 1 while the others still run, the output is
 * flushed after each source, and damaged-line counts from every source are added up and reported
 * once at the end.
 */
#include "decode_command.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "beacon_line_scanner.h"
#include "command_line.h"
#include "record_writer.h"
#include "recording_input.h"
#include "start_time.h"

namespace vantrel {
namespace {

// The name that means standard input, both as a FILE argument and in messages.
constexpr std::string_view kStandardInputName = "-";

// %.*s prints a string_view, which need not end in a null byte, and messages read "vantrel-decode:
// subject: problem".
void Complain(std::FILE* err, std::string_view subject, std::string_view problem) {
    std::fprintf(err, "%.*s: %.*s: %.*s\n", int(kDecodeProgramName.size()),
                 kDecodeProgramName.data(), int(subject.size()), subject.data(),
                 int(problem.size()), problem.data());
}

void Complain(std::FILE* err, std::string_view subject, int error) {
    Complain(err, subject, std::strerror(error));
}

struct SourceOutcome {
    bool ok = true;
    std::uint64_t damagedLines = 0;
};

// Only a failed read is printed, and its damaged lines still count toward the total.
SourceOutcome FromRecording(const std::string& name, const RecordingResult& recording,
                            std::FILE* err) {
    if (!recording.ok) {
        Complain(err, name, recording.error);
    }
    return {recording.ok, recording.damagedLines};
}

SourceOutcome FromStream(const std::string& name, const StreamResult& stream, std::FILE* err) {
    if (!stream.ok) {
        Complain(err, name, stream.error);
    }
    return {stream.ok, stream.damagedLines};
}

// Standard input holds a recording or a log, told apart by its first bytes.
// Audio arriving through a pipe may be live, so without a start it begins
// when reading began. The offsets of timed text count from the first sample
// of whatever the CW decoder read, which this side cannot know: a live
// decoder writes UTC times itself, and a recording's offsets are not now.
SourceOutcome DecodeStandardInput(std::FILE* in, std::optional<std::int64_t> start,
                                  RecordWriter& writer, std::FILE* err) {
    const std::string name(kStandardInputName);
    const std::optional<std::int64_t> audioStart = StartOfInput(start, IsLiveInput(in));
    int error = 0;
    // The head's bytes have already been taken from the stream, so each decoder is handed them to
    // read first.
    const std::optional<std::string> head = ReadStreamHead(in, error);
    if (!head) {
        Complain(err, name, error);
        return {false, 0};
    }
    const std::span bytes(reinterpret_cast<const unsigned char*>(head->data()), head->size());
    // Audio gets the start worked out above, while a log gets the option's start unchanged.
    if (HasAudioSignature(bytes)) {
        writer.BeginSource(name, audioStart);
        return FromRecording(name, DecodeRecordingStream(in, *head, writer), err);
    }
    writer.BeginSource(name, start);
    return FromStream(name, DecodeStream(in, writer, *head), err);
}

SourceOutcome DecodeFile(const std::string& name, std::optional<std::int64_t> start,
                         RecordWriter& writer, std::FILE* err) {
    // Binary mode, so the bytes reach the scanner as stored, with any CR before LF included.
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        Complain(err, name, errno);
        return {false, 0};
    }
    writer.BeginSource(name, start);
    // A recording is decoded by its name, so this handle is closed before that.
    if (IsRecording(file, name)) {
        std::fclose(file);
        return FromRecording(name, DecodeRecording(name, writer), err);
    }
    const StreamResult result = DecodeStream(file, writer);
    std::fclose(file);
    return FromStream(name, result, err);
}

// Printed once for all sources together, and only when at least one such line was found; a count
// of 1 takes the singular.
void ReportDamagedLines(std::uint64_t count, std::FILE* err) {
    if (count == 0) {
        return;
    }
    std::fprintf(err,
                 "%.*s: %llu line%s began with the beacon header but had too few or too many "
                 "characters to be read as a beacon\n",
                 int(kDecodeProgramName.size()), kDecodeProgramName.data(),
                 static_cast<unsigned long long>(count), count == 1 ? "" : "s");
}

struct Options {
    std::string format = "csv";
    std::optional<std::int64_t> start;
    std::vector<std::string> files;
};

void DescribeOptions(CLI::App& app, Options& options) {
    app.set_version_flag("--version", std::string(kDecodeProgramName) + " " VANTREL_VERSION);
    const auto names = RecordFormatNames();
    // IsMember limits --format to the names MakeRecordFormat knows, so it does not return null
    // below.
    app.add_option("--format", options.format, "csv (the default, with a header row) or jsonl")
        ->check(CLI::IsMember(std::vector<std::string>(names.begin(), names.end())))
        ->type_name("FORMAT");
    AddStartOption(app, options.start);
    app.add_option("FILE", options.files,
                   "Logs or recordings (WAV, FLAC, Ogg, MP3...) to decode, in order; - or none: "
                   "standard input, a log or a recording in a format that names itself (WAV, "
                   "FLAC, Ogg...). Raw samples have no such name: decode them with vantrel-cw "
                   "--rate HZ - and pipe its text here")
        ->type_name("");
}

}  // namespace

int RunDecode(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    CLI::App app(
        "Finds the VantrelSat-1 beacons in CW decoder logs and recordings and writes one record "
        "per beacon.",
        std::string(kDecodeProgramName));
    Options options;
    DescribeOptions(app, options);
    // A value means the command ends now with that status.
    if (const std::optional<int> status =
            ParseCommandLine(app, kDecodeProgramName, argc, argv, out, err)) {
        return *status;
    }
    // No FILE means standard input, as if - had been given.
    if (options.files.empty()) {
        options.files.emplace_back(kStandardInputName);
    }

    RecordWriter writer(MakeRecordFormat(options.format), out);
    writer.WriteHeader();
    int status = 0;
    std::uint64_t damagedLines = 0;
    // Every source is written into the one writer in the order given, so the records of several
    // files follow each other in a single output under one header.
    for (const std::string& name : options.files) {
        const SourceOutcome outcome = name == kStandardInputName
                                          ? DecodeStandardInput(in, options.start, writer, err)
                                          : DecodeFile(name, options.start, writer, err);
        // A failure sets 1 for good, and later successes do not clear it.
        status = outcome.ok ? status : 1;
        damagedLines += outcome.damagedLines;
        // Nobody reads what follows once the output is gone.
        if (!writer.Flush()) {
            break;
        }
    }
    // The last flush decides the outcome: a write error ends the command with 1, and the
    // damaged-line summary is then not printed.
    if (!writer.Flush()) {
        Complain(err, "standard output", writer.WriteError());
        return 1;
    }
    ReportDamagedLines(damagedLines, err);
    return status;
}

}  // namespace vantrel
