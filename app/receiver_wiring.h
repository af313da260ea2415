// What the main window's Open, Listen and Receiver reach: files opened as
// logs or decoded as recordings, the sound card listened to, and the receiver
// window that shows either. Decoded lines go into Text8 in batches, so frames
// appear while a recording decodes or a pass is heard.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <string>

#include "receiver_window.h"

class Form1;

namespace vantrel {

class LiveInput;
class RecordingWorker;

class ReceiverWiring : public QObject {
    Q_OBJECT

public:
    // A recording's lines wait this long to be added to Text8 together: it
    // gives hundreds a second, and each addition decodes the whole text
    // again. Live lines are added at once.
    static constexpr int kLineBatchMilliseconds = 100;

    // preferencesPath: where the chosen input is remembered. A child of the
    // window.
    ReceiverWiring(Form1& window, std::string preferencesPath);
    ~ReceiverWiring() override;

    // Opens each file in turn: a log goes into Text8 at once, a recording is
    // decoded in the background, one after the other.
    void openFiles(const QStringList& paths);
    // device: an input's id or description; empty for the remembered input,
    // or the system's default when none is remembered.
    void startListening(const QString& device = {});
    void stopListening();
    void cancelDecoding();
    bool isDecoding() const;
    bool isListening() const;

    ReceiverWindow* receiverWindow() const { return m_receiver.get(); }

signals:
    // A message was shown to the user (also for tests and logs).
    void messageShown(const QString& text);
    // Every file given to openFiles has been dealt with.
    void openingFinished();

private:
    void openNext();
    void openLog(const QString& path);
    void onRecordingFinished(const QString& path, const QString& error, bool cancelled);
    void onListenToggled(bool listen);
    void onListeningStopped(const QString& error);
    void chooseInputAndListen();
    void connectFeed(class ReceiverFeed* feed);
    void lineReady(const QString& timedLine);
    void flushLines();
    void showReceiver();
    void showMessage(const QString& text);

    Form1& m_window;
    std::string m_preferencesPath;
    std::unique_ptr<ReceiverWindow> m_receiver;
    RecordingWorker* m_recording;  // children of this
    LiveInput* m_live;
    QStringList m_toOpen;
    QString m_pendingLines;
    QTimer m_flush;
};

}  // namespace vantrel
