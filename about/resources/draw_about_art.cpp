// Draws the About window's picture and its window icon. They are committed as PNG files; run
// this again only to change them: about_art_generator <folder>.
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cstdio>

namespace {

// Colours shared by the picture and the icon.
const QColor kDeepSpace(8, 14, 38);
const QColor kNightBlue(22, 44, 92);
const QColor kPanelBlue(38, 84, 170);
const QColor kPanelLine(120, 160, 230);
const QColor kGold(214, 170, 72);
const QColor kSignal(255, 214, 102);

// Fills the whole area with a vertical gradient, then scatters `stars` dots over the top 70
// percent of its height.
void DrawSky(QPainter& painter, const QRectF& area, int stars) {
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0.0, kDeepSpace);
    sky.setColorAt(1.0, kNightBlue);
    painter.fillRect(area, sky);
    // A fixed seed keeps the sky the same every time the picture is drawn.
    QRandomGenerator random(1957);
    for (int i = 0; i < stars; ++i) {
        const QPointF star(random.bounded(area.width()), random.bounded(area.height() * 0.7));
        // bounded(115) gives 0 to 114, so brightness runs from 140 to 254; with blue at 255, every
        // star is bluish white.
        const int brightness = 140 + random.bounded(115);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(brightness, brightness, 255));
        // Each star is small or large, with even odds.
        const double radius = random.bounded(2) == 0 ? 0.6 : 1.1;
        painter.drawEllipse(star, radius, radius);
    }
}

void DrawEarth(QPainter& painter, const QPointF& centre, double radius) {
    // The halo reaches 1.08 radii. Inside 0.972 radii it is solid and the ocean covers it, so only
    // the fade out to the edge shows.
    QRadialGradient glow(centre, radius * 1.08);
    glow.setColorAt(0.90, QColor(90, 170, 255, 160));
    glow.setColorAt(1.0, QColor(90, 170, 255, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawEllipse(centre, radius * 1.08, radius * 1.08);

    QRadialGradient ocean(centre - QPointF(radius * 0.3, radius * 0.4), radius * 1.3);
    ocean.setColorAt(0.0, QColor(70, 150, 230));
    ocean.setColorAt(1.0, QColor(12, 52, 120));
    painter.setBrush(ocean);
    painter.drawEllipse(centre, radius, radius);

    // Two rough land masses, clipped to the globe.
    painter.save();
    QPainterPath globe;
    globe.addEllipse(centre, radius, radius);
    // Clipping keeps the land inside the globe; restore drops the clip and brush afterwards.
    painter.setClipPath(globe);
    painter.setBrush(QColor(64, 140, 78));
    QPainterPath land;
    // The land lies high on the globe because the images show only its top: in the picture, rows
    // 160 to 224 hold roughly the top quarter of a 260-pixel radius.
    land.moveTo(centre + QPointF(-radius * 0.55, -radius * 0.80));
    land.cubicTo(centre + QPointF(-radius * 0.2, -radius * 1.0), centre + QPointF(0, -radius * 0.7),
                 centre + QPointF(-radius * 0.1, -radius * 0.55));
    land.cubicTo(centre + QPointF(-radius * 0.3, -radius * 0.45),
                 centre + QPointF(-radius * 0.6, -radius * 0.6),
                 centre + QPointF(-radius * 0.55, -radius * 0.80));
    painter.drawPath(land);
    QPainterPath island;
    island.addEllipse(centre + QPointF(radius * 0.35, -radius * 0.78), radius * 0.22,
                      radius * 0.09);
    painter.drawPath(island);
    painter.restore();
}

// A cube body with two solar wings and a whip antenna; `scale` 1 is about 90 pixels wide.
void DrawSatellite(QPainter& painter, const QPointF& centre, double scale, double angle) {
    // The painter moves to the centre, turns by `angle` degrees, then scales. The shapes below are
    // therefore drawn in the satellite's own units around 0, 0, and line widths scale with them.
    painter.save();
    painter.translate(centre);
    painter.rotate(angle);
    painter.scale(scale, scale);

    painter.setPen(QPen(kPanelLine, 1.0));
    for (int side : {-1, 1}) {
        // The wings run from 14 to 46 units on each side, 92 units from tip to tip and 18 units
        // high.
        const QRectF wing(side < 0 ? -46 : 14, -9, 32, 18);
        painter.setBrush(kPanelBlue);
        painter.drawRect(wing);
        // Three lines split a wing 32 units wide into four cells, at 8, 16 and 24 units in.
        for (int i = 1; i < 4; ++i) {
            const double x = wing.left() + wing.width() * i / 4.0;
            painter.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
        }
        painter.drawLine(QPointF(wing.left(), 0), QPointF(wing.right(), 0));
        painter.setPen(QPen(QColor(170, 170, 180), 2.0));
        // A grey strut bridges the 4-unit gap between the body's edge at 10 and the wing at 14.
        painter.drawLine(QPointF(side * 10, 0), QPointF(side * 14, 0));
        // The blue pen comes back so the second wing is outlined like the first.
        painter.setPen(QPen(kPanelLine, 1.0));
    }

    QLinearGradient body(QPointF(-10, -10), QPointF(10, 10));
    body.setColorAt(0.0, kGold.lighter(130));
    body.setColorAt(1.0, kGold.darker(140));
    painter.setPen(QPen(kGold.darker(170), 1.0));
    painter.setBrush(body);
    painter.drawRect(QRectF(-10, -10, 20, 20));

    painter.setPen(QPen(QColor(220, 220, 230), 1.2));
    painter.drawLine(QPointF(0, 10), QPointF(0, 26));
    painter.setBrush(QColor(220, 220, 230));
    painter.drawEllipse(QPointF(0, 26), 1.6, 1.6);
    painter.restore();
}

// The beacon: dots and dashes running down from the antenna, fading as they go.
void DrawBeacon(QPainter& painter, const QPointF& from, const QPointF& to) {
    const bool pattern[] = {false, true, false, false, true, true, false, true};  // dash = true
    // The path is cut into eight equal steps, one for each mark; in the picture a step is 10 by
    // 10.75 pixels.
    const QPointF step = (to - from) / double(std::size(pattern));
    for (std::size_t i = 0; i < std::size(pattern); ++i) {
        QColor colour = kSignal;
        // Alpha falls by 24 for each mark, from 255 down to 87 for the eighth.
        colour.setAlpha(255 - int(i) * 24);
        painter.setPen(QPen(colour, 3.0, Qt::SolidLine, Qt::RoundCap));
        const QPointF at = from + step * double(i);
        if (pattern[i]) {
            // A dash covers the first 60 percent of its step and a dot sits at 30 percent, so gaps
            // separate the marks.
            painter.drawLine(at, at + step * 0.6);
        } else {
            painter.drawPoint(at + step * 0.3);
        }
    }
}

bool Save(const QImage& image, const QString& path) {
    // 24-bit colour, no alpha channel.
    if (!image.convertToFormat(QImage::Format_RGB888).save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

QImage DrawPicture() {
    // No fill is needed first: DrawSky covers the whole image, and each later step paints over the
    // earlier ones.
    QImage image(300, 224, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawSky(painter, QRectF(0, 0, 300, 224), 70);
    // The Earth's centre lies far below the bottom edge, so only its top arc shows, from row 160
    // down.
    DrawEarth(painter, QPointF(150, 420), 260);
    DrawSatellite(painter, QPointF(104, 70), 1.15, -12);
    DrawBeacon(painter, QPointF(116, 104), QPointF(196, 190));
    return image;
}

QImage DrawIcon() {
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawSky(painter, QRectF(0, 0, 64, 64), 10);
    DrawEarth(painter, QPointF(32, 128), 78);
    DrawSatellite(painter, QPointF(32, 24), 0.62, -12);
    DrawBeacon(painter, QPointF(36, 38), QPointF(52, 58));
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The output folder is the first argument, or the current directory if there is none.
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // The icon is drawn and written only if the picture was saved; either failure gives exit code
    // 1.
    const bool saved = Save(DrawPicture(), folder.filePath(QStringLiteral("info_picture.png"))) &&
                       Save(DrawIcon(), folder.filePath(QStringLiteral("info_icon.png")));
    return saved ? 0 : 1;
}
