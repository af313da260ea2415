#include "snapshot_name.h"

namespace vantrel {
namespace {

constexpr QLatin1String kBmpExtension(".bmp");
constexpr QLatin1String kPngExtension(".png");

// Far beyond any day's use; it only keeps a disk full of look-alike names from stalling the
// window. Past it the last name is reused.
constexpr int kLastSequence = 10000;

}  // namespace

QString SnapshotFileName(const QString& prefix, QDate date, int sequence) {
    QString name = prefix + QLatin1String("vantrel_") + date.toString(QStringLiteral("ddMMyyyy"));
    if (sequence > 1) {
        name += QLatin1Char('_') + QString::number(sequence);
    }
    return name + kBmpExtension;
}

QString PngFileName(const QString& bmpName) {
    if (!bmpName.endsWith(kBmpExtension)) {
        return bmpName + kPngExtension;
    }
    return bmpName.chopped(kBmpExtension.size()) + kPngExtension;
}

QString FreeSnapshotFileName(const QString& prefix, QDate date,
                             const std::function<bool(const QString& path)>& exists) {
    for (int sequence = 1;; ++sequence) {
        const QString name = SnapshotFileName(prefix, date, sequence);
        if (sequence == kLastSequence || (!exists(name) && !exists(PngFileName(name)))) {
            return name;
        }
    }
}

}  // namespace vantrel
