// Makes docs/receiver.png: the receiver window after opening a recording.
//   receiver_screenshot examples/pass.ogg docs/receiver.png
#include <QApplication>
#include <QPixmap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

#include "form1.h"
#include "receiver_wiring.h"

int main(int argc, char* argv[]) {
    // Only an empty or unset variable is replaced, so a platform chosen by the caller stays; the
    // variable has to be set before QApplication exists.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s RECORDING IMAGE.png\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    Form1 form;
    vantrel::ReceiverWiring wiring(form, folder.filePath("preferences.ini").toStdString());
    form.show();
    // The spy is made before openFiles, so a signal emitted during that call is still recorded.
    QSignalSpy done(&wiring, &vantrel::ReceiverWiring::openingFinished);
    wiring.openFiles({QString::fromLocal8Bit(argv[1])});
    // If the signal has already been recorded, there is no wait; otherwise it waits up to 60000
    // ms.
    if (done.isEmpty() && !done.wait(60000)) {
        std::fprintf(stderr, "%s: not decoded within a minute\n", argv[1]);
        return 1;
    }
    // Pending events are handled first, so the grab shows the window's latest state.
    QApplication::processEvents();
    if (!wiring.receiverWindow()->grab().save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "%s: cannot write the image\n", argv[2]);
        return 1;
    }
    return 0;
}
