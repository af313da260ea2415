// Names of snapshot files: a prefix from the settings, "vantrel_", the day as DDMMYYYY.
//
// Pure functions: the caller passes the date and says which names are taken, so nothing here
// looks at the clock or the disk.
#pragma once

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

namespace vantrel {

// Far beyond any day's use; it only keeps a disk full of look-alike names from stalling the
// window.
inline constexpr int kLastSnapshotSequence = 10000;

// `sequence` 1 is the day's plain name; 2 and up get "_2", "_3", ... before the extension.
// The prefix is used unchanged: a folder must end in its separator.
QString SnapshotFileName(const QString& prefix, QDate date, int sequence = 1);

// The converter writes its PNG beside the BMP; only the extension differs, even when the
// prefix itself contains "bmp".
QString PngFileName(const QString& bmpName);

// The first name of the day whose BMP and PNG are both free, so that a snapshot never replaces
// an earlier one; none when every sequence up to `lastSequence` is taken.
std::optional<QString> FreeSnapshotFileName(const QString& prefix, QDate date,
                                            const std::function<bool(const QString& path)>& exists,
                                            int lastSequence = kLastSnapshotSequence);

}  // namespace vantrel
