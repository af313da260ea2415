// What a decoding source (a recording being opened, the sound card being
// listened to) hands the window: decoded lines in their timed form, the band's
// spectrum, the signals followed and the input level.
#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "cw_decoder.h"
#include "skimmer.h"

namespace vantrel {

// The skimmer calls it on the decoding thread; its signals reach receivers in
// the window's thread queued, in the order they were emitted.
class ReceiverFeed : public QObject, public cw::ReceiverObserver {
    Q_OBJECT

public:
    // A recording decodes hundreds of times faster than real time; more rows
    // than a waterfall can show would only fill the event queue.
    static constexpr double kMostRowsPerSecond = 50;
    // A level meter needs no more.
    static constexpr double kMostLevelsPerSecond = 20;

    explicit ReceiverFeed(QObject* parent = nullptr);

    // startUtcMilliseconds: the UTC time of the first sample when known, else
    // the line carries its offset from the start.
    void lineDecoded(const cw::DecodedLine& line, std::optional<std::int64_t> startUtcMilliseconds);
    // dbfs: RMS of the latest samples in dB full scale.
    void inputMeasured(float dbfs);
    // For a recording: each row passed on covers this many seconds of audio,
    // every bin at its loudest over that time, so that the whole recording
    // fits the waterfall and no keyed tone falls between rows. 0, for live
    // input, passes rows as they come. Set it before the rows come.
    void setSecondsPerRow(double seconds);
    // Passes on a row still being gathered, at the end of a recording.
    void flushRows();

    // cw::ReceiverObserver
    void SpectrumRowReady(const cw::SpectrumRow& row) override;
    void SignalsChanged(std::span<const cw::FollowedSignal> followed) override;

signals:
    void lineReady(const QString& timedLine);
    void spectrumRowReady(const vantrel::cw::SpectrumRow& row);
    void signalsChanged(const QList<vantrel::cw::FollowedSignal>& followed);
    void inputLevelChanged(float dbfs);

private:
    void gatherRow(const cw::SpectrumRow& row);

    using Clock = std::chrono::steady_clock;
    double m_secondsPerRow = 0;
    cw::SpectrumRow m_gathered;
    bool m_gathering = false;
    Clock::time_point m_lastRow{};
    Clock::time_point m_lastLevel{};
};

// RMS of samples in dB full scale; silence gives -120.
float RmsDbfs(std::span<const float> samples);

}  // namespace vantrel

Q_DECLARE_METATYPE(vantrel::cw::SpectrumRow)
Q_DECLARE_METATYPE(vantrel::cw::FollowedSignal)
