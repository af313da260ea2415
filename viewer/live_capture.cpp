#include "live_capture.h"

#include <QAudioSource>
#include <QDateTime>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cstring>

namespace vantrel {
namespace {

// The band ends at 3 kHz: 16 kHz holds it with room to spare and costs a
// third of what 48 kHz would. The sound server resamples.
constexpr int kCaptureRate = 16000;
// Short enough that a line reaches the window well within its second of
// grace, long enough that the thread wakes only 20 times a second.
constexpr int kBufferMicroseconds = 50000;
// A pulled USB sound card is noticed within this time.
constexpr int kDevicePollMilliseconds = 500;

template <typename Sample>
Sample ReadSample(const char* at) {
    Sample value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

float ToFloat(const char* at, QAudioFormat::SampleFormat format) {
    switch (format) {
        case QAudioFormat::UInt8:
            return (float(ReadSample<std::uint8_t>(at)) - 128.0f) / 128.0f;
        case QAudioFormat::Int16:
            return float(ReadSample<std::int16_t>(at)) / 32768.0f;
        case QAudioFormat::Int32:
            return float(ReadSample<std::int32_t>(at)) / 2147483648.0f;
        case QAudioFormat::Float:
            return ReadSample<float>(at);
        default:
            return 0.0f;
    }
}

QString StateError(QAudio::Error error) {
    switch (error) {
        case QAudio::OpenError:
            return QStringLiteral("the sound input could not be opened");
        case QAudio::IOError:
            return QStringLiteral("the sound input stopped delivering audio");
        case QAudio::FatalError:
            return QStringLiteral("the sound input is no longer available");
        default:
            return {};
    }
}

}  // namespace

LiveCapture::LiveCapture(const QAudioDevice& device, ReceiverFeed* feed)
    : m_device(device), m_feed(feed) {}

LiveCapture::~LiveCapture() = default;

void LiveCapture::open() {
    m_format.setChannelCount(1);
    m_format.setSampleRate(kCaptureRate);
    m_format.setSampleFormat(QAudioFormat::Float);
    if (!m_device.isFormatSupported(m_format)) {
        m_format = m_device.preferredFormat();
    }
    if (m_format.sampleRate() < cw::kMinSampleRate || m_format.sampleRate() > cw::kMaxSampleRate ||
        m_format.bytesPerFrame() <= 0) {
        end(QStringLiteral("the sound input offers no usable format"));
        return;
    }
    m_skimmer = std::make_unique<cw::Skimmer>(
        m_format.sampleRate(),
        [this](const cw::DecodedLine& line) { m_feed->lineDecoded(line, m_startUtcMs); }, m_feed);
    // Qt 6.4 updates its list of inputs but tells no change, and the sound
    // server moves the stream of a removed input to another one: the list is
    // the only sign that the input has gone.
    m_devicePoll = new QTimer(this);
    m_devicePoll->setInterval(kDevicePollMilliseconds);
    connect(m_devicePoll, &QTimer::timeout, this, &LiveCapture::onInputsChanged);
    m_devicePoll->start();
    m_source = new QAudioSource(m_device, m_format, this);
    m_source->setBufferSize(m_format.bytesForDuration(kBufferMicroseconds));
    connect(m_source, &QAudioSource::stateChanged, this, &LiveCapture::onStateChanged);
    m_stream = m_source->start();
    if (m_stream == nullptr || m_source->error() != QAudio::NoError) {
        end(StateError(QAudio::OpenError));
        return;
    }
    connect(m_stream, &QIODevice::readyRead, this, &LiveCapture::onReadyRead);
    emit opened(m_device.description());
}

void LiveCapture::close() {
    end(QString());
}

std::size_t LiveCapture::toMono(const QByteArray& bytes) {
    const int frameBytes = m_format.bytesPerFrame();
    const auto frames = static_cast<std::size_t>(bytes.size() / frameBytes);
    m_mono.resize(frames);
    const QAudioFormat::SampleFormat format = m_format.sampleFormat();
    for (std::size_t i = 0; i < frames; ++i) {
        // The first channel, as for recordings.
        m_mono[i] = ToFloat(bytes.constData() + i * std::size_t(frameBytes), format);
    }
    return frames;
}

void LiveCapture::onReadyRead() {
    if (m_stream == nullptr || m_ended) {
        return;
    }
    // Qt's PulseAudio input tells no bytesAvailable(); what it has comes
    // with readAll(), not always in whole frames.
    m_bytes.append(m_stream->readAll());
    const std::size_t frames = toMono(m_bytes);
    if (frames == 0) {
        return;
    }
    m_bytes.remove(0, qsizetype(frames) * m_format.bytesPerFrame());
    if (!m_startUtcMs) {
        // The wall clock when the first sample was heard.
        m_startUtcMs = QDateTime::currentMSecsSinceEpoch() -
                       std::int64_t(m_format.durationForFrames(int(frames)) / 1000);
    }
    const std::span<const float> samples(m_mono.data(), frames);
    m_feed->inputMeasured(RmsDbfs(samples));
    m_skimmer->Feed(samples);
}

void LiveCapture::onStateChanged() {
    if (m_source == nullptr) {
        return;
    }
    const QString error = StateError(m_source->error());
    if (!error.isEmpty()) {
        end(error);
    }
}

void LiveCapture::onInputsChanged() {
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (std::none_of(inputs.begin(), inputs.end(),
                     [this](const QAudioDevice& input) { return input.id() == m_device.id(); })) {
        end(QStringLiteral("the sound input \"%1\" is gone").arg(m_device.description()));
    }
}

void LiveCapture::end(const QString& error) {
    if (m_ended) {
        return;
    }
    m_ended = true;
    if (m_source != nullptr) {
        m_source->disconnect(this);
        m_source->stop();
        delete m_source;
        m_source = nullptr;
        m_stream = nullptr;
    }
    delete m_devicePoll;
    m_devicePoll = nullptr;
    if (m_skimmer) {
        // Frames heard before the stop are kept.
        m_skimmer->Finish();
    }
    emit ended(error);
}

}  // namespace vantrel
