// Decodes the sound card's input live: Qt Multimedia's QAudioSource on a
// thread of its own, feeding the band skimmer, lines timed by the wall clock.
#pragma once

#include <QAudioDevice>
#include <QObject>
#include <QString>
#include <QThread>

#include "receiver_feed.h"

namespace vantrel {

class LiveCapture;

class LiveInput : public QObject {
    Q_OBJECT

public:
    explicit LiveInput(QObject* parent = nullptr);
    // Stops listening and waits for the capture thread.
    ~LiveInput() override;

    ReceiverFeed* feed() { return m_feed; }
    bool isListening() const { return m_capture != nullptr; }

    // Starts listening to device; one already listened to is stopped first.
    // The outcome comes as started() or stopped() with an error.
    void start(const QAudioDevice& device);
    // Stops listening; what is still pending in the decoder is handed over
    // before stopped() comes.
    void stop();

signals:
    void started(const QString& deviceDescription);
    // error is empty when the stop was asked for.
    void stopped(const QString& error);

private:
    void onCaptureEnded(const QString& error);
    void shutDown();

    ReceiverFeed* m_feed;
    QThread m_thread;
    LiveCapture* m_capture = nullptr;  // lives in m_thread
};

// The device whose id or description is name, or the default input for an
// empty name; a null device when there is none.
QAudioDevice FindAudioInput(const QString& name);

}  // namespace vantrel
