// vantrel-telemetry: the window program. All behaviour lives in the layers.
#include <QApplication>

#include "form1.h"
#include "startup_wiring.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("vantrel-telemetry");
    // Lets desktop shells match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName("org.example.vantrel.telemetry");
    Form1 window;
    new vantrel::StartupWiring(window);
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    return QApplication::exec();
}
