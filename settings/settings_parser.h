// Reading of the optional start-up settings file `conf.ini`.
//
// The parser is plain C++ and works on raw bytes: it never fails, whatever it is fed, so the
// Qt part can hand it anything a file yields and a fuzzer can call it directly. It knows two
// keys, IMAGE_PATH and SCREENSHOT; it never writes a file and never reports anything.
#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// What the settings file can change. The defaults are what the program uses without a file.
struct SettingsValues {
    std::string imagePath;  // prefix of snapshot file names, bytes as written in the file
    bool snapshotButtonVisible = true;
};

// Applies lines as they arrive, so a file can be read in chunks of any size and a line may
// straddle two chunks.
class SettingsReader {
public:
    explicit SettingsReader(SettingsValues& values) : m_values(values) {}

    void Feed(std::string_view bytes);
    // The last line counts without a line end.
    void Finish();
    // A line cut short by a failed read is dropped rather than applied half-read.
    void Abandon() { m_pendingLine.clear(); }

private:
    void ApplyLine(std::string_view line);

    SettingsValues& m_values;
    std::string m_pendingLine;
    bool m_atFileStart = true;  // the next line applied is the file's first
};

// Applies every line of a whole file, in file order, to `values`.
void ParseSettings(std::string_view fileBytes, SettingsValues& values);

}  // namespace vantrel
