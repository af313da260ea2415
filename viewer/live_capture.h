// The part of LiveInput that lives on the capture thread.
#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "receiver_feed.h"

class QAudioSource;
class QIODevice;
class QTimer;

namespace vantrel {

class LiveCapture : public QObject {
    Q_OBJECT

public:
    LiveCapture(const QAudioDevice& device, ReceiverFeed* feed);
    ~LiveCapture() override;

    // Both run on the capture thread.
    void open();
    void close();

signals:
    void opened(const QString& deviceDescription);
    void ended(const QString& error);

private:
    void onReadyRead();
    void onStateChanged();
    void onInputsChanged();
    void end(const QString& error);
    std::size_t toMono(const QByteArray& bytes);

    QAudioDevice m_device;
    ReceiverFeed* m_feed;
    QAudioFormat m_format;
    QAudioSource* m_source = nullptr;
    QIODevice* m_stream = nullptr;
    QTimer* m_devicePoll = nullptr;
    std::unique_ptr<cw::Skimmer> m_skimmer;
    std::optional<std::int64_t> m_startUtcMs;
    QByteArray m_bytes;  // read but not yet whole frames
    std::vector<float> m_mono;
    bool m_ended = false;
};

}  // namespace vantrel
