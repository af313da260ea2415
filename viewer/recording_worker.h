// Decodes a recording on a thread of its own with the band skimmer, so that
// the window stays responsive while frames appear.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "receiver_feed.h"

namespace vantrel {

class RecordingWorker : public QObject {
    Q_OBJECT

public:
    explicit RecordingWorker(QObject* parent = nullptr);
    // Stops the decoding and waits for its thread.
    ~RecordingWorker() override;

    // The lines, spectrum and signals of the recording being decoded.
    ReceiverFeed* feed() { return m_feed; }
    bool isRunning() const { return m_running; }

    // Starts decoding path; a recording still being decoded is cancelled first.
    void start(const QString& path);
    // Stops at the next block; the lines decoded so far have already come.
    void cancel();

signals:
    // fraction: of the recording read, 0 to 1; at most a few times a second.
    void progressed(double fraction);
    // After the last line. error is empty when the whole file was read;
    // cancelled tells a stop that was asked for.
    void finished(const QString& path, const QString& error, bool cancelled);

private:
    void run(const std::string& path);
    void join();

    ReceiverFeed* m_feed;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_running = false;
};

}  // namespace vantrel
