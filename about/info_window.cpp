/*
 * Builds the About window as a fixed-size, white, top-level widget whose labels and picture are
 * placed in twips, then fills in the version and disclaimer texts by finding those labels by
 * object name. InfoWindowLauncher holds at most one such window through a QPointer. Show raises a
 * visible window, or replaces a hidden or already deleted one with a new window centred on a
 * screen. The window deletes itself when closed, and the QPointer then reads null.
 */
#include "info_window.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStyle>

#include "classic_layout.h"

// Resources of a static library must be registered by name, outside any namespace.
static void InitAboutResources() {
    // Registers the resources named about; the constructor calls this before loading any :/about/
    // path, so the icon and picture can be found.
    Q_INIT_RESOURCE(about);
}

namespace vantrel {
namespace {

// Qt takes the first of these families that the machine has, and the sans-serif style hint covers
// machines that have none of them; the tests read the first family back as Arial.
QFont ArialFont(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                      QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    return font;
}

// The object name is how Load and the tests find a label again, so it must stay unique among the
// window's children. AlignTop is always added, so text in a box taller than one line starts at the
// top.
QLabel* AddLabel(QWidget* parent, const QString& name, const QRect& place, const QString& text,
                 Qt::Alignment alignment = Qt::AlignLeft) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setGeometry(place);
    // Plain text: an address must never turn into a link that opens something.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(alignment | Qt::AlignTop);
    label->setText(text);
    return label;
}

// Only the WindowText role changes; every other role keeps what the widget already has.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

const QColor kLinkBlue(0, 0, 255);
const QColor kDisclaimerGrey(128, 128, 128);

}  // namespace

Info::Info() {
    InitAboutResources();
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // Closing only schedules the deletion; the launcher's QPointer reads null once the object is
    // gone.
    setAttribute(Qt::WA_DeleteOnClose);
    // CustomizeWindowHint with just these hints gives a title, a system menu and a close button,
    // with no minimise or maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/about/info_icon.png")));
    // The tests expect 9630 by 5040 twips to give 642 by 336 pixels, 15 twips to the pixel; the
    // minimum and maximum are both set to this size.
    setFixedSize(FromTwips(0, 0, 9630, 5040).size());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    // Without this, the white Window colour is not painted behind the children.
    setAutoFillBackground(true);
    setFont(SansSerifFont(8.25));

    QLabel* title = AddLabel(this, QStringLiteral("Label1"), FromTwips(120, 120, 4815, 375),
                             QStringLiteral("VantrelSat-1 CW Telemetry Decoder"));
    title->setFont(SansSerifFont(13.5));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setGeometry(FromTwips(5040, 120, 4500, 3360));
    picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    picture->setPixmap(QPixmap(QStringLiteral(":/about/info_picture.png")));

    AddLabel(this, QStringLiteral("Label3"), FromTwips(120, 600, 3255, 255),
             QStringLiteral("Copyright (c) 2019-2026 vantrel authors"));
    AddLabel(this, QStringLiteral("Label10"), FromTwips(120, 840, 3255, 255),
             QStringLiteral("Licensed under the ISC licence"));
    QLabel* callSign =
        AddLabel(this, QStringLiteral("Label8"), FromTwips(120, 1080, 735, 255), "QZ9XR");
    callSign->setFont(SansSerifFont(8.25, true));
    SetTextColour(callSign, Qt::black);

    // The box has no title. The label inside it is placed in the box's own coordinates, so 120,
    // 240 twips is 8, 16 pixels from the box's corner.
    auto* versionBox = new QGroupBox(this);
    versionBox->setObjectName(QStringLiteral("Frame1"));
    versionBox->setGeometry(FromTwips(120, 1440, 3375, 615));
    AddLabel(versionBox, QStringLiteral("Label2"), FromTwips(120, 240, 3135, 255), QString(),
             Qt::AlignHCenter);

    AddLabel(this, QStringLiteral("Label6"), FromTwips(120, 2280, 855, 255),
             QStringLiteral("Homepage:"));
    QLabel* homepage = AddLabel(this, QStringLiteral("Label4"), FromTwips(1080, 2280, 1815, 255),
                                QStringLiteral("vantrel.example.org"));
    AddLabel(this, QStringLiteral("Label7"), FromTwips(120, 2520, 615, 255),
             QStringLiteral("e-mail:"));
    QLabel* mail = AddLabel(this, QStringLiteral("Label5"), FromTwips(1080, 2520, 1815, 255),
                            QStringLiteral("vantrel@example.org"));
    // They look like links but are plain text; nothing happens on a click.
    QFont linkFont = SansSerifFont(8.25);
    linkFont.setUnderline(true);
    for (QLabel* address : {homepage, mail}) {
        address->setFont(linkFont);
        SetTextColour(address, kLinkBlue);
    }

    // Empty until Load sets the disclaimer, which wraps inside this box, 89 pixels high, in grey.
    QLabel* disclaimer =
        AddLabel(this, QStringLiteral("Label11"), FromTwips(120, 3600, 9495, 1335), QString());
    disclaimer->setFont(ArialFont(8.25));
    disclaimer->setWordWrap(true);
    SetTextColour(disclaimer, kDisclaimerGrey);

    // Must come after the labels exist, since Load finds them by name.
    Load();
}

// Builds the version line as "Version ", the number, four spaces and the build date in
// parentheses, and puts the warranty disclaimer into the large bottom label.
void Info::Load() {
    const QString versionNumber = QStringLiteral("0.2");
    const QString buildDate = QStringLiteral("20 Jan 2019");
    findChild<QLabel*>(QStringLiteral("Label2"))
        ->setText(QStringLiteral("Version ") + versionNumber + QStringLiteral("    (") + buildDate +
                  QStringLiteral(")"));
    findChild<QLabel*>(QStringLiteral("Label11"))
        ->setText(QStringLiteral(
            "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH "
            "REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND "
            "FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, "
            "OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA "
            "OR PROFITS, WHETHER IN AN ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, "
            "ARISING OUT OF OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE."));
}

InfoWindowLauncher::~InfoWindowLauncher() {
    // The QPointer is null if the window already deleted itself, and deleting null does nothing.
    delete m_window;
}

Info* InfoWindowLauncher::Show(QWidget* nearWidget) {
    // A closed window is only deleted later; it counts as gone as soon as it is hidden.
    if (m_window && m_window->isVisible()) {
        m_window->raise();
        m_window->activateWindow();
        return m_window;
    }
    // A window that is hidden but not yet deleted is deleted here at once, before its replacement
    // is made.
    delete m_window;
    m_window = new Info;
    QScreen* screen = nearWidget ? nearWidget->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the window keeps Qt's own placement.
    if (screen) {
        // alignedRect centres the fixed size in the screen's free area: 642 by 336 pixels in a
        // 1920 by 1040 area at the origin gets its corner at 639, 352.
        m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter,
                                                  m_window->size(), screen->availableGeometry()));
    }
    m_window->show();
    return m_window;
}

}  // namespace vantrel
