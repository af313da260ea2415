#include "decode_command.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "beacon_line_scanner.h"
#include "command_line.h"
#include "record_writer.h"
#include "recording_input.h"

namespace vantrel {
namespace {

constexpr std::string_view kStandardInputName = "-";

void Complain(std::FILE* err, std::string_view subject, std::string_view problem) {
    std::fprintf(err, "%.*s: %.*s: %.*s\n", int(kDecodeProgramName.size()),
                 kDecodeProgramName.data(), int(subject.size()), subject.data(),
                 int(problem.size()), problem.data());
}

void Complain(std::FILE* err, std::string_view subject, int error) {
    Complain(err, subject, std::strerror(error));
}

// Decodes one source into the writer; false when it could not be read.
bool DecodeSource(const std::string& name, std::FILE* in, RecordWriter& writer, std::FILE* err) {
    std::FILE* file = in;
    if (name != kStandardInputName) {
        file = std::fopen(name.c_str(), "rb");
        if (file == nullptr) {
            Complain(err, name, errno);
            return false;
        }
        if (IsRecording(file, name)) {
            std::fclose(file);
            writer.BeginSource(name);
            const RecordingResult recording = DecodeRecording(name, writer);
            if (!recording.ok) {
                Complain(err, name, recording.error);
            }
            return recording.ok;
        }
    }
    writer.BeginSource(name);
    const StreamResult result = DecodeStream(file, writer);
    if (file != in) {
        std::fclose(file);
    }
    if (!result.ok) {
        Complain(err, name, result.error);
        return false;
    }
    return true;
}

}  // namespace

int RunDecode(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err) {
    CLI::App app(
        "Finds the VantrelSat-1 beacons in CW decoder logs and recordings and writes one record "
        "per beacon.",
        std::string(kDecodeProgramName));
    app.set_version_flag("--version", std::string(kDecodeProgramName) + " " VANTREL_VERSION);

    std::string formatName = "csv";
    app.add_option("--format", formatName, "csv (the default, with a header row) or jsonl")
        ->check(CLI::IsMember({"csv", "jsonl"}))
        ->type_name("FORMAT");
    std::vector<std::string> files;
    app.add_option("FILE", files,
                   "Logs or recordings (WAV, FLAC, Ogg, MP3...) to decode, in order; - or none: "
                   "a log on standard input")
        ->type_name("");

    if (const std::optional<int> status =
            ParseCommandLine(app, kDecodeProgramName, argc, argv, out, err)) {
        return *status;
    }
    if (files.empty()) {
        files.emplace_back(kStandardInputName);
    }

    RecordWriter writer(formatName == "jsonl" ? OutputFormat::Jsonl : OutputFormat::Csv, out);
    writer.WriteHeader();
    int status = 0;
    for (const std::string& name : files) {
        if (!DecodeSource(name, in, writer, err)) {
            status = 1;
        }
        // Nobody reads what follows once the output is gone.
        if (!writer.Flush()) {
            break;
        }
    }
    if (!writer.Flush()) {
        Complain(err, "standard output", writer.WriteError());
        return 1;
    }
    return status;
}

}  // namespace vantrel
