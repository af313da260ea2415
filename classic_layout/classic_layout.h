// Places and fonts of the program's two windows, which were laid out in
// twips for Windows' "MS Sans Serif".
#pragma once

#include <QFont>
#include <QRect>

namespace vantrel {

// At 96 dots per inch 15 twips make one pixel; Qt scales pixels on screens
// with more.
inline constexpr int kTwipsPerPixel = 15;

QRect FromTwips(int left, int top, int width, int height);

// "MS Sans Serif" is rarely installed outside Windows; where it is missing, a
// condensed face comes closest to the narrow original and keeps every text
// inside the box that was sized for it. Bold is always set, so that a
// control never inherits the bold of the window's own font.
QFont SansSerifFont(double points, bool bold = false);

}  // namespace vantrel
