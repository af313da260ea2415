// Reading of the optional start-up settings file `conf.ini`.
//
// The parser is plain C++ and works on raw bytes: it never fails, whatever it is fed, so the
// Qt part can hand it anything a file yields and a fuzzer can call it directly. Its keys are
// the rows of ConfIniSettings(); it never writes a file and never reports anything.
#pragma once

#include <string>
#include <string_view>

#include "settings_table.h"

namespace vantrel {

// What the settings file can change, one member per row of ConfIniSettings(). The members'
// initial values are the rows' defaults (a test holds them together).
struct SettingsValues {
    std::string imagePath;  // prefix of snapshot file names, bytes as written in the file
    bool snapshotButtonVisible = true;
};

// The keys of conf.ini; the window applies the values in app/startup_wiring.
SettingsTable<SettingsValues> ConfIniSettings();

// Applies lines as they arrive, so a file can be read in chunks of any size and a line may
// straddle two chunks.
class SettingsReader : public TableReader<SettingsValues> {
public:
    explicit SettingsReader(SettingsValues& values)
        : TableReader<SettingsValues>(ConfIniSettings(), values) {}
};

// Applies every line of a whole file, in file order, to `values`.
void ParseSettings(std::string_view fileBytes, SettingsValues& values);

}  // namespace vantrel
