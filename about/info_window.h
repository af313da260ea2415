// The About window `Info`: what the program is, its version, who makes it and its warranty
// disclaimer, beside a picture.
//
// It only shows text and pictures: nothing in it reacts to the mouse or the keyboard, and it
// reads nothing from outside. It has no owner, so it stays open when the main window closes.
#pragma once

#include <QPointer>
#include <QWidget>

namespace vantrel {

class Info : public QWidget {
    Q_OBJECT

public:
    // Built complete, texts included, before it is first shown; deletes itself when closed.
    Info();

private:
    void Load();
};

// Keeps at most one About window open.
class InfoWindowLauncher {
public:
    InfoWindowLauncher() = default;
    InfoWindowLauncher(const InfoWindowLauncher&) = delete;
    InfoWindowLauncher& operator=(const InfoWindowLauncher&) = delete;
    // An About window still open goes with its launcher, so none outlives the program.
    ~InfoWindowLauncher();

    // Shows the window without waiting for it: a new one centred on the screen of `nearWidget`
    // (the primary screen without one), or the open one brought to the front.
    Info* Show(QWidget* nearWidget = nullptr);

private:
    QPointer<Info> m_window;
};

}  // namespace vantrel
