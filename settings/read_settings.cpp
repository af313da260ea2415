#include "read_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <string_view>
#include <vector>

namespace vantrel {
namespace {

// Large enough to read a normal file in one go, small enough that a huge one never has to be
// held whole.
constexpr qint64 kChunkBytes = 64 * 1024;

constexpr QLatin1String kFileName("conf.ini");

}  // namespace

QString SettingsPath(const QString& programFolder) {
    return programFolder + QDir::separator() + kFileName;
}

void ReadSettingsFrom(QIODevice& device, SettingsValues& values) {
    SettingsReader reader(values);
    std::vector<char> chunk(std::size_t{kChunkBytes});
    for (;;) {
        const qint64 count = device.read(chunk.data(), kChunkBytes);
        if (count < 0) {
            reader.Abandon();
            return;
        }
        if (count == 0) {
            reader.Finish();
            return;
        }
        reader.Feed(std::string_view(chunk.data(), std::size_t(count)));
    }
}

StartupSettings ReadSettings(const QString& programFolder, const QString& userConfigFolder) {
    StartupSettings settings{SettingsPath(programFolder), DefaultValues(ConfIniSettings())};
    if (!QFileInfo::exists(settings.settingsPath) && !userConfigFolder.isEmpty()) {
        const QString userPath = QDir(userConfigFolder).filePath(QString(kFileName));
        if (QFileInfo::exists(userPath)) {
            settings.settingsPath = userPath;
        }
    }

    // Only a regular file: opening a named pipe would wait for a writer, and a device such as
    // /dev/zero never ends.
    QFile file(settings.settingsPath);
    if (!QFileInfo(settings.settingsPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        return settings;
    }
    ReadSettingsFrom(file, settings.values);
    return settings;
}

StartupSettings ReadSettings() {
    return ReadSettings(QCoreApplication::applicationDirPath(),
                        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

}  // namespace vantrel
