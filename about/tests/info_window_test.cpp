/*
 * Checks the About window through the widgets its constructor creates, found by object name: the
 * window's flags and size, each control's place in pixels, fonts and colours, texts, and whether
 * the texts fit. A second fixture drives InfoWindowLauncher and counts visible top-level widgets
 * named Info. It shows that at most one window is open, that a new one follows a close, and that
 * the window goes with its launcher. Each InfoTest builds its own Info and never shows it.
 */
#include "info_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vantrel {
namespace {

// Must match the disclaimer in Load character for character.
constexpr const char* kDisclaimer =
    "THE SOFTWARE IS PROVIDED \"AS IS\" AND THE AUTHOR DISCLAIMS ALL WARRANTIES WITH REGARD TO "
    "THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS. IN NO EVENT "
    "SHALL THE AUTHOR BE LIABLE FOR ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR "
    "ANY DAMAGES WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN ACTION OF "
    "CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF OR IN CONNECTION WITH THE USE "
    "OR PERFORMANCE OF THIS SOFTWARE.";

class InfoTest : public testing::Test {
protected:
    // When no label has that name, records a failure without stopping the test and returns null.
    QLabel* Label(const char* name) const {
        auto* label = m_info->findChild<QLabel*>(name);
        EXPECT_NE(label, nullptr) << name;
        return label;
    }

    // Built fresh for each test and never shown, so it is never closed and only the unique_ptr
    // deletes it.
    std::unique_ptr<Info> m_info = std::make_unique<Info>();
};

TEST_F(InfoTest, WindowIsFixedWhiteAndIndependent) {
    EXPECT_EQ(m_info->objectName(), "Info");
    EXPECT_EQ(m_info->windowTitle(), "Info");
    EXPECT_EQ(m_info->parent(), nullptr);
    EXPECT_TRUE(m_info->testAttribute(Qt::WA_DeleteOnClose));
    // Equal minimum and maximum sizes mean the size is fixed; 642 by 336 pixels is 9630 by 5040
    // twips at 15 twips to the pixel.
    EXPECT_EQ(m_info->minimumSize(), QSize(642, 336));
    EXPECT_EQ(m_info->maximumSize(), QSize(642, 336));
    const Qt::WindowFlags flags = m_info->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(m_info->autoFillBackground());
    EXPECT_EQ(m_info->palette().color(QPalette::Window), QColor(Qt::white));
    // 64 by 64 and 300 by 224 are the sizes that the art generator draws.
    EXPECT_TRUE(m_info->windowIcon().availableSizes().contains(QSize(64, 64)));
    EXPECT_EQ(Label("Image1")->pixmap().size(), QSize(300, 224));
}

TEST_F(InfoTest, ControlsStandWhereTheLayoutPutsThem) {
    struct Place {
        const char* name;
        QRect pixels;
    };
    // Each expected value is the twip value divided by 15; for example, 4815 twips wide gives 321.
    // Label2 is placed relative to Frame1, its parent.
    const Place places[] = {
        {"Label1", {8, 8, 321, 25}},    {"Image1", {336, 8, 300, 224}},
        {"Label3", {8, 40, 217, 17}},   {"Label10", {8, 56, 217, 17}},
        {"Label8", {8, 72, 49, 17}},    {"Frame1", {8, 96, 225, 41}},
        {"Label2", {8, 16, 209, 17}},   {"Label6", {8, 152, 57, 17}},
        {"Label4", {72, 152, 121, 17}}, {"Label7", {8, 168, 41, 17}},
        {"Label5", {72, 168, 121, 17}}, {"Label11", {8, 240, 633, 89}},
    };
    for (const Place& place : places) {
        auto* widget = m_info->findChild<QWidget*>(place.name);
        ASSERT_NE(widget, nullptr) << place.name;
        EXPECT_EQ(widget->geometry(), place.pixels) << place.name;
        // No control may take keyboard focus.
        EXPECT_EQ(widget->focusPolicy(), Qt::NoFocus) << place.name;
    }
    EXPECT_EQ(Label("Label2")->parent(), m_info->findChild<QGroupBox*>("Frame1"));
    EXPECT_TRUE(m_info->findChild<QGroupBox*>("Frame1")->title().isEmpty());
}

TEST_F(InfoTest, FontsAndColours) {
    struct Look {
        const char* name;
        const char* family;
        double points;
        bool bold;
        bool underline;
        QColor colour;  // invalid: the system's text colour
    };
    const Look looks[] = {
        {"Label1", "MS Sans Serif", 13.5, false, false, {}},
        {"Label3", "MS Sans Serif", 8.25, false, false, {}},
        {"Label8", "MS Sans Serif", 8.25, true, false, QColor(0, 0, 0)},
        {"Label2", "MS Sans Serif", 8.25, false, false, {}},
        {"Label4", "MS Sans Serif", 8.25, false, true, QColor(0, 0, 255)},
        {"Label5", "MS Sans Serif", 8.25, false, true, QColor(0, 0, 255)},
        {"Label11", "Arial", 8.25, false, false, QColor(128, 128, 128)},
    };
    // Labels with no colour of their own must show the application's text colour.
    const QColor systemText = QApplication::palette().color(QPalette::WindowText);
    for (const Look& look : looks) {
        const QLabel* label = Label(look.name);
        ASSERT_NE(label, nullptr);
        // Only the first family is compared, the one asked for, not the one the machine
        // substitutes.
        EXPECT_EQ(label->font().families().value(0), look.family) << look.name;
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), look.points) << look.name;
        EXPECT_EQ(label->font().bold(), look.bold) << look.name;
        EXPECT_EQ(label->font().underline(), look.underline) << look.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText),
                  look.colour.isValid() ? look.colour : systemText)
            << look.name;
    }
}

TEST_F(InfoTest, TextsAreSetBeforeTheWindowIsShown) {
    EXPECT_EQ(Label("Label1")->text(), "VantrelSat-1 CW Telemetry Decoder");
    EXPECT_EQ(Label("Label8")->text(), "QZ9XR");
    EXPECT_EQ(Label("Label6")->text(), "Homepage:");
    EXPECT_EQ(Label("Label7")->text(), "e-mail:");
    EXPECT_TRUE(Label("Label4")->text().endsWith("example.org"));
    EXPECT_TRUE(Label("Label5")->text().endsWith("@example.org"));
    EXPECT_EQ(Label("Label2")->text(), "Version 0.2    (20 Jan 2019)");
    EXPECT_TRUE(Label("Label2")->alignment().testFlag(Qt::AlignHCenter));
    EXPECT_EQ(Label("Label11")->text(), kDisclaimer);
    EXPECT_EQ(Label("Label11")->text().size(), 485);
}

// Every text must be readable with the fonts this machine has: one-line labels within their
// width, the disclaimer wrapped within its box.
TEST_F(InfoTest, TextsFitTheirLabels) {
    // For each one-line label, the text's advance must not exceed the label's width, and one
    // line's height must fit in its height.
    for (const char* name : {"Label1", "Label3", "Label10", "Label8", "Label2", "Label6", "Label4",
                             "Label7", "Label5"}) {
        const QLabel* label = Label(name);
        ASSERT_NE(label, nullptr);
        const QFontMetrics metrics(label->font());
        EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << name;
        EXPECT_LE(metrics.height(), label->height()) << name;
    }
    const QLabel* disclaimer = Label("Label11");
    // Wraps the disclaimer at word boundaries within the label's own rectangle; the height this
    // needs must fit in the label's 89 pixels.
    const QRect needed =
        QFontMetrics(disclaimer->font())
            .boundingRect(disclaimer->rect(), Qt::TextWordWrap, disclaimer->text());
    EXPECT_LE(needed.height(), disclaimer->height());
}

class InfoWindowLauncherTest : public testing::Test {
protected:
    // Counts only visible windows named Info, so a closed window waiting to be deleted does not
    // count.
    static int OpenInfoWindows() {
        int count = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            count += (widget->objectName() == "Info" && widget->isVisible()) ? 1 : 0;
        }
        return count;
    }
};

TEST_F(InfoWindowLauncherTest, OneWindowAtMostAndANewOneAfterClosing) {
    InfoWindowLauncher launcher;
    QPointer<Info> first = launcher.Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first));
    // A second Show while the first window is open returns that same window.
    EXPECT_EQ(launcher.Show(), first);
    EXPECT_EQ(OpenInfoWindows(), 1);

    first->close();
    // Runs pending events so the close takes effect before the next Show.
    QTest::qWait(0);
    // The first window is hidden now, so Show builds a new one with its texts filled in.
    Info* second = launcher.Show();
    EXPECT_NE(second, nullptr);
    EXPECT_EQ(OpenInfoWindows(), 1);
    EXPECT_EQ(second->findChild<QLabel*>("Label2")->text(), "Version 0.2    (20 Jan 2019)");
    // The first window must be gone, not merely hidden.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }));
}

TEST_F(InfoWindowLauncherTest, WindowOpensCentredAndGoesWithItsLauncher) {
    QPointer<Info> info;
    {
        InfoWindowLauncher launcher;
        info = launcher.Show();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // The window's centre must lie within 2 pixels of the primary screen's free-area centre.
        EXPECT_LE((info->geometry().center() - screen.center()).manhattanLength(), 2);
    }
    // Leaving the block destroys the launcher, which deletes the open window, so the QPointer
    // reads null.
    EXPECT_TRUE(info.isNull());
}

}  // namespace
}  // namespace vantrel
