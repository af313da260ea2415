/*
 * Builds snapshot names as prefix, "vantrel_" and the date as ddMMyyyy, with "_N" added for
 * sequences above 1, derives each name's PNG twin, and walks sequences upward until the caller's
 * exists callback reports both the BMP and its PNG free.
 */
#include "snapshot_name.h"

namespace vantrel {
namespace {

constexpr QLatin1String kBmpExtension(".bmp");
constexpr QLatin1String kPngExtension(".png");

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
    // chopped drops exactly the four characters of ".bmp", so "/data/bmp/x.bmp" becomes
    // "/data/bmp/x.png"; a name lacking the extension just gets ".png" appended.
    return bmpName.chopped(kBmpExtension.size()) + kPngExtension;
}

std::optional<QString> FreeSnapshotFileName(const QString& prefix, QDate date,
                                            const std::function<bool(const QString& path)>& exists,
                                            int lastSequence) {
    for (int sequence = 1; sequence <= lastSequence; ++sequence) {
        const QString name = SnapshotFileName(prefix, date, sequence);
        if (!exists(name) && !exists(PngFileName(name))) {
            return name;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
