/*
 * Runs a LiveCapture on a thread that LiveInput owns. start() creates the capture, moves it to
 * that thread and queues open(); stop() queues close(). The capture's ended() signal brings
 * onCaptureEnded(), which joins the thread, deletes the capture and emits stopped(). m_capture is
 * non-null exactly while a capture exists.
 */
#include "live_input.h"

#include <QMediaDevices>

#include "live_capture.h"

namespace vantrel {

LiveInput::LiveInput(QObject* parent) : QObject(parent), m_feed(new ReceiverFeed(this)) {
    m_thread.setObjectName("vantrel-live-input");
}

LiveInput::~LiveInput() {
    if (m_capture != nullptr) {
        m_capture->disconnect(this);
        // It is disconnected first so that its end brings no stopped(). The blocking call returns
        // only after close() has run on the capture thread, so the decoder has finished before the
        // thread is quit.
        QMetaObject::invokeMethod(m_capture, &LiveCapture::close, Qt::BlockingQueuedConnection);
    }
    shutDown();
}

void LiveInput::start(const QAudioDevice& device) {
    if (m_capture != nullptr) {
        // The old capture's end is no news: listening goes on.
        m_capture->disconnect(this);
        QMetaObject::invokeMethod(m_capture, &LiveCapture::close, Qt::BlockingQueuedConnection);
        shutDown();
    }
    if (device.isNull()) {
        emit stopped(QStringLiteral("there is no sound input to listen to"));
        return;
    }
    m_capture = new LiveCapture(device, m_feed);
    m_capture->moveToThread(&m_thread);
    connect(m_capture, &LiveCapture::opened, this, &LiveInput::started);
    connect(m_capture, &LiveCapture::ended, this, &LiveInput::onCaptureEnded);
    m_thread.start();
    QMetaObject::invokeMethod(m_capture, &LiveCapture::open, Qt::QueuedConnection);
}

void LiveInput::stop() {
    if (m_capture != nullptr) {
        QMetaObject::invokeMethod(m_capture, &LiveCapture::close, Qt::QueuedConnection);
    }
}

void LiveInput::onCaptureEnded(const QString& error) {
    // An end that arrives while no capture is held is ignored.
    if (m_capture == nullptr) {
        return;
    }
    shutDown();
    emit stopped(error);
}

void LiveInput::shutDown() {
    m_thread.quit();
    m_thread.wait();
    delete m_capture;
    m_capture = nullptr;
}

QAudioDevice FindAudioInput(const QString& name) {
    if (name.isEmpty()) {
        return QMediaDevices::defaultAudioInput();
    }
    for (const QAudioDevice& input : QMediaDevices::audioInputs()) {
        if (QString::fromUtf8(input.id()) == name || input.description() == name) {
            return input;
        }
    }
    return {};
}

}  // namespace vantrel
