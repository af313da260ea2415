#include "settings_parser.h"

#include <array>

namespace vantrel {

SettingsTable<SettingsValues> ConfIniSettings() {
    static const std::array<SettingRow<SettingsValues>, 2> kRows{{
        // The value keeps its case: a snapshot folder on a case-sensitive file system must be
        // found as written.
        {"IMAGE_PATH", kTextAsWritten, &SettingsValues::imagePath, ""},
        {"SCREENSHOT", kYesMeansTrue, &SettingsValues::snapshotButtonVisible, true},
    }};
    return kRows;
}

void ParseSettings(std::string_view fileBytes, SettingsValues& values) {
    SettingsReader reader(values);
    reader.Feed(fileBytes);
    reader.Finish();
}

}  // namespace vantrel
