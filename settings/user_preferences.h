// The user's own preferences, chosen in the window and remembered between runs in the user's
// configuration folder; separate from conf.ini, which the program only reads.
//
// The file has conf.ini's line syntax (settings_lines.h), one row of UserPreferenceSettings()
// per line. Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

#include "settings_table.h"

namespace vantrel {

struct UserPreferences {
    std::string inputDevice;  // empty: the system's default input
};

// The keys of the preferences file. Values that could not be written as they are (a device
// name with blanks at either end, say) are quoted.
SettingsTable<UserPreferences> UserPreferenceSettings();

// $XDG_CONFIG_HOME/vantrel-telemetry/preferences.ini, or ~/.config/... when unset.
std::string UserPreferencesPath();
// The same from the two variables' values, as the XDG rules read them: an empty or relative
// XDG_CONFIG_HOME counts as unset. Empty when neither gives an absolute folder.
std::string UserPreferencesPath(std::string_view xdgConfigHome, std::string_view home);

// A missing or unreadable file gives the defaults.
UserPreferences ReadUserPreferences(const std::string& path);
// Creates the folder when needed; false when the file cannot be written.
bool WriteUserPreferences(const std::string& path, const UserPreferences& preferences);

}  // namespace vantrel
