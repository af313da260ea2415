// vantrel-telemetry: the window program. All behaviour lives in the layers.
//   vantrel-telemetry [--listen [DEVICE]] [FILE...]
#include <QApplication>
#include <QFile>
#include <QStringList>
#include <QTimer>
#include <cstdio>

#include "form1.h"
#include "receiver_wiring.h"
#include "startup_wiring.h"
#include "telemetry_arguments.h"
#include "user_preferences.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("vantrel-telemetry");
    // Lets desktop shells match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName("org.example.vantrel.telemetry");
    std::vector<std::string> words;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        words.push_back(QFile::encodeName(arguments[i]).toStdString());
    }
    const vantrel::TelemetryArguments parsed = vantrel::ParseTelemetryArguments(words);
    if (parsed.error) {
        std::fprintf(stderr, "vantrel-telemetry: %s\n", parsed.error->c_str());
        return 2;
    }
    Form1 window;
    new vantrel::StartupWiring(window);
    auto* receiver = new vantrel::ReceiverWiring(window, vantrel::UserPreferencesPath());
    QApplication::setWindowIcon(window.windowIcon());
    window.show();
    // Once the window is up, as if the user had opened them.
    QTimer::singleShot(0, receiver, [receiver, parsed] {
        QStringList files;
        for (const std::string& file : parsed.files) {
            files.append(QFile::decodeName(QByteArray::fromStdString(file)));
        }
        receiver->openFiles(files);
        if (parsed.listen) {
            receiver->startListening(QString::fromStdString(parsed.device));
        }
    });
    return QApplication::exec();
}
