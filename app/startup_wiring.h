// Start-up of the window program: the steps of the main window's Load event
// that belong to other layers, and what its snapshot button, its Info menu
// and File, Exit reach outside the window.
#pragma once

#include <QObject>
#include <functional>

#include "info_window.h"
#include "read_settings.h"

class Form1;

namespace vantrel {

class WindowSnapshot;

class StartupWiring : public QObject {
    Q_OBJECT

public:
    using SettingsSource = std::function<StartupSettings()>;

    // Run right after the window is built, which has written its captions:
    // reads the settings, then prepares the snapshot buffer, as the Load
    // event did. By default the settings come from the program's folder,
    // then the user's configuration folder. A child of the window.
    explicit StartupWiring(Form1& window, const SettingsSource& readSettings = {});
    ~StartupWiring() override;

private:
    Form1& m_window;
    WindowSnapshot* m_snapshot = nullptr;  // a child of this
    InfoWindowLauncher m_about;
};

}  // namespace vantrel
