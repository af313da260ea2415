// Finds and reads `conf.ini` at start-up.
//
// Only one file is read: the one in the program's folder, or, when there is none, the one in
// the user's configuration folder, so that an installed program whose folder the user cannot
// write can still be configured. Nothing here is ever reported and nothing stops start-up: a
// missing, unreadable or broken file leaves the defaults or keeps what was read before a failure.
#pragma once

#include <QString>

#include "settings_parser.h"

class QIODevice;

namespace vantrel {

struct StartupSettings {
    QString settingsPath;  // the file that was read, or the program folder's one when none exists
    // The bytes of the file, as the parser gives them: text becomes a QString (decoded as the
    // system's 8-bit encoding) only where it is used, such as the snapshot's file name.
    SettingsValues values;
};

// The folder, the platform's separator and "conf.ini"; the separator is added even when the
// folder already ends with one.
QString SettingsPath(const QString& programFolder);

// Applies everything `device` (already open) yields until its end or its first read error.
void ReadSettingsFrom(QIODevice& device, SettingsValues& values);

StartupSettings ReadSettings(const QString& programFolder, const QString& userConfigFolder);

// The running program's folder and the user's configuration folder of this application.
StartupSettings ReadSettings();

}  // namespace vantrel
