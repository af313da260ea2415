#include "startup_wiring.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include "form1.h"
#include "window_snapshot.h"

namespace vantrel {

StartupWiring::StartupWiring(Form1& window, const SettingsSource& readSettings)
    : QObject(&window), m_window(window) {
    const StartupSettings settings = readSettings ? readSettings() : ReadSettings();
    // Where each row of ConfIniSettings() goes in the window. The session holds UTF-8: the
    // file is in the system's 8-bit encoding, and bytes invalid there become replacement
    // characters instead of ending the value.
    m_window.session().imagePath = QString::fromLocal8Bit(settings.values.imagePath).toStdString();
    const Form1::SnapshotControls controls = m_window.snapshotControls();
    controls.Command1->setVisible(settings.values.snapshotButtonVisible);

    m_snapshot = new WindowSnapshot(controls.clientArea, controls.Command1, controls.Text7,
                                    controls.Picture2, this);
    m_snapshot->PrepareSnapshotBuffer();

    connect(&m_window, &Form1::firstShown, m_snapshot, &WindowSnapshot::FitSnapshotBuffer);
    connect(controls.Command1, &QPushButton::clicked, m_snapshot, [this] {
        m_snapshot->SaveSnapshot(QString::fromStdString(m_window.session().imagePath));
    });
    connect(&m_window, &Form1::infoRequested, this, [this] { m_about.Show(&m_window); });
    // Ends at once: quit() would first ask every window to close, and a
    // window may refuse or run code of its own.
    connect(&m_window, &Form1::exitRequested, this, [] { QCoreApplication::exit(0); });
}

StartupWiring::~StartupWiring() = default;

}  // namespace vantrel
