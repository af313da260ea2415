#include "recording_worker.h"

#include <chrono>
#include <exception>
#include <optional>

#include "audio_input.h"

namespace vantrel {
namespace {

// Often enough for a bar to move smoothly, rarely enough to cost nothing.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// The whole recording in about this many waterfall rows: it fits a window of
// ordinary height, and costs the window some 50 ms to draw.
constexpr double kRowsPerRecording = 360;
// For a recording of unknown length.
constexpr double kSecondsPerRowUnknownLength = 1;

}  // namespace

RecordingWorker::RecordingWorker(QObject* parent)
    : QObject(parent), m_feed(new ReceiverFeed(this)) {
    // The finished signal comes from the decoding thread; by the time the
    // window handles it the thread has ended or is about to.
    connect(this, &RecordingWorker::finished, this, [this] {
        join();
        m_running = false;
    });
}

RecordingWorker::~RecordingWorker() {
    m_cancel = true;
    join();
}

void RecordingWorker::join() {
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void RecordingWorker::start(const QString& path) {
    m_cancel = true;
    join();
    m_cancel = false;
    m_running = true;
    m_thread = std::thread([this, file = path.toStdString()] { run(file); });
}

void RecordingWorker::cancel() {
    m_cancel = true;
}

void RecordingWorker::run(const std::string& path) {
    std::unique_ptr<cw::Skimmer> skimmer;
    double frames = 0;
    double read = 0;
    auto lastProgress = std::chrono::steady_clock::now();
    const auto onOpened = [&](double sampleRate, std::int64_t length) {
        frames = double(length);
        m_feed->setSecondsPerRow(length > 0 ? frames / sampleRate / kRowsPerRecording
                                            : kSecondsPerRowUnknownLength);
        skimmer = std::make_unique<cw::Skimmer>(
            sampleRate,
            [this](const cw::DecodedLine& line) { m_feed->lineDecoded(line, std::nullopt); },
            m_feed);
        return !m_cancel;
    };
    const auto onBlock = [&](std::span<const float> samples) {
        skimmer->Feed(samples);
        read += double(samples.size());
        const auto now = std::chrono::steady_clock::now();
        if (frames > 0 && now - lastProgress >= kProgressInterval) {
            lastProgress = now;
            emit progressed(read / frames);
        }
        return !m_cancel;
    };
    QString error;
    try {
        const cw::InputResult result = cw::ReadAudioFile(path, onOpened, onBlock);
        if (skimmer) {
            // What was heard up to a fault or a cancel is still handed over.
            skimmer->Finish();
            m_feed->flushRows();
        }
        error = result.ok ? QString() : QString::fromStdString(result.error);
    } catch (const std::exception& fault) {
        error = QStringLiteral("cannot decode the audio: %1").arg(fault.what());
    }
    const bool cancelled = m_cancel;
    emit finished(QString::fromStdString(path), cancelled ? QString() : error, cancelled);
}

}  // namespace vantrel
