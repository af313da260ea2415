// Any bytes as a settings file: read whole or in pieces, the result is the same; any bytes as
// a value of the user's preferences: written and read back, they are the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "settings_parser.h"
#include "user_preferences.h"

namespace {

using vantrel::SettingsValues;
using vantrel::fuzz::Require;

bool Same(const SettingsValues& a, const SettingsValues& b) {
    return a.imagePath == b.imagePath && a.snapshotButtonVisible == b.snapshotButtonVisible;
}

}  // namespace

// Input: one byte of piece size, then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t pieceSize = 1 + data[0] % 64;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);

    SettingsValues whole;
    vantrel::ParseSettings(file, whole);

    SettingsValues pieces;
    vantrel::SettingsReader reader(pieces);
    for (std::string_view rest = file; !rest.empty();
         rest.remove_prefix(pieceSize <= rest.size() ? pieceSize : rest.size())) {
        reader.Feed(rest.substr(0, pieceSize));
    }
    reader.Finish();
    Require(Same(whole, pieces), "a file read in pieces gives what it gives read whole");

    const std::string_view path = whole.imagePath;
    Require(path.find_first_of("\r\n") == path.npos, "a value never spans lines");
    Require(path.empty() || (path.front() != ' ' && path.back() != ' '),
            "a value is trimmed of spaces");

    // Later lines win, whatever came before, even after a lone CR.
    SettingsValues overridden;
    vantrel::ParseSettings(std::string(file) + "\rimage_path = /tmp/Snaps/ \nScreenshot=No",
                           overridden);
    Require(overridden.imagePath == "/tmp/Snaps/" && !overridden.snapshotButtonVisible,
            "a later line overrides every earlier one");

    // The same bytes as a device name in the user's preferences come back exactly.
    vantrel::UserPreferences written{std::string(file)};
    vantrel::UserPreferences read;
    vantrel::TableReader<vantrel::UserPreferences> preferences(vantrel::UserPreferenceSettings(),
                                                               read);
    preferences.Feed(vantrel::WriteSettings(vantrel::UserPreferenceSettings(), written));
    preferences.Finish();
    Require(read.inputDevice == written.inputDevice, "any device name is written so it reads back");
    return 0;
}
