// Runs vantrel-decode in-process for the batch tests, as a shell would:
// arguments, standard input and the two output streams.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "channel_table.h"
#include "decode_command.h"

namespace vantrel::testing {

inline const std::string kExample = VANTREL_SOURCE_DIR "/examples/beacons.txt";
inline constexpr std::size_t kExampleBeacons = 6;
// The example also holds two lines that begin with the header but are cut
// short or run into another beacon.
inline const std::string kExampleDamagedNote =
    "vantrel-decode: 2 lines began with the beacon header but had too few or too many characters "
    "to be read as a beacon\n";
// The cells of a record: frame, source, line, time, snr_db, the channels,
// doubtful and utc.
inline constexpr std::size_t kRecordCells = 5 + kChannelCount + 2;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline std::string ReadAll(std::FILE* file) {
    std::rewind(file);
    std::string text;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

// out: where the records go; a temporary file when null, read back into Outcome::out.
inline Outcome RunTool(const std::vector<std::string>& args, std::string_view input = {},
                       std::FILE* out = nullptr) {
    std::vector<const char*> argv = {"vantrel-decode"};
    for (const auto& arg : args) {
        argv.push_back(arg.c_str());
    }
    std::FILE* in = std::tmpfile();
    if (!input.empty()) {
        std::fwrite(input.data(), 1, input.size(), in);
    }
    std::rewind(in);
    const bool ownOut = out == nullptr;
    if (ownOut) {
        out = std::tmpfile();
    }
    std::FILE* err = std::tmpfile();
    Outcome outcome;
    outcome.status = RunDecode(int(argv.size()), argv.data(), in, out, err);
    outcome.out = ownOut ? ReadAll(out) : "";
    outcome.err = ReadAll(err);
    std::fclose(in);
    if (ownOut) {
        std::fclose(out);
    }
    std::fclose(err);
    return outcome;
}

inline std::vector<std::string> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t next = std::min(text.find(separator, at), text.size());
        parts.emplace_back(text.substr(at, next - at));
        at = next + separator.size();
    }
    return parts;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace vantrel::testing
