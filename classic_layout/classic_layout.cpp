/*
 * Turns twip positions into pixel rectangles and builds the sans-serif font the windows use, with
 * fallback families in order of preference.
 */
#include "classic_layout.h"

#include <QStringList>

namespace vantrel {

// Integer division truncates each value, so 100 twips give 6 pixels.
QRect FromTwips(int left, int top, int width, int height) {
    return QRect(left / kTwipsPerPixel, top / kTwipsPerPixel, width / kTwipsPerPixel,
                 height / kTwipsPerPixel);
}

QFont SansSerifFont(double points, bool bold) {
    QFont font;
    font.setFamilies({"MS Sans Serif", "Microsoft Sans Serif", "Liberation Sans Narrow",
                      "Arial Narrow", "DejaVu Sans Condensed", "Liberation Sans", "Arial",
                      "DejaVu Sans"});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace vantrel
