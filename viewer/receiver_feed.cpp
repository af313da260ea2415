/*
 * Turns the skimmer's callbacks into queued signals. Lines become timed text, and spectrum rows
 * and input levels are thinned by the steady clock. For a recording, rows are merged by their
 * per-bin maximum over m_secondsPerRow before they are emitted.
 */
#include "receiver_feed.h"

#include <algorithm>
#include <cmath>

#include "timed_line.h"

namespace vantrel {
namespace {

constexpr float kSilenceDbfs = -120;

// With perSecond 50 the gap must reach 20 ms. last starts at the clock's epoch, so the first call
// is always due.
bool DueAfter(std::chrono::steady_clock::time_point& last, double perSecond) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::duration<double>(1.0 / perSecond)) {
        return false;
    }
    last = now;
    return true;
}

}  // namespace

ReceiverFeed::ReceiverFeed(QObject* parent) : QObject(parent) {
    qRegisterMetaType<cw::SpectrumRow>();
    qRegisterMetaType<QList<cw::FollowedSignal>>();
}

void ReceiverFeed::lineDecoded(const cw::DecodedLine& line,
                               std::optional<std::int64_t> startUtcMilliseconds) {
    emit lineReady(QString::fromStdString(cw::FormatTimedLine(line, startUtcMilliseconds)));
}

void ReceiverFeed::inputMeasured(float dbfs) {
    if (DueAfter(m_lastLevel, kMostLevelsPerSecond)) {
        emit inputLevelChanged(dbfs);
    }
}

void ReceiverFeed::setSecondsPerRow(double seconds) {
    m_secondsPerRow = std::max(0.0, seconds);
    // A row still being gathered is dropped, not emitted.
    m_gathering = false;
}

void ReceiverFeed::SpectrumRowReady(const cw::SpectrumRow& row) {
    if (m_secondsPerRow > 0) {
        gatherRow(row);
    } else if (DueAfter(m_lastRow, kMostRowsPerSecond)) {
        emit spectrumRowReady(row);
    }
    inputMeasured(row.inputDbfs);
}

void ReceiverFeed::gatherRow(const cw::SpectrumRow& row) {
    // A row whose bin count or bin width differs cannot be merged, so the gathered row is emitted
    // and gathering restarts from this one.
    if (!m_gathering || m_gathered.levelDb.size() != row.levelDb.size() ||
        m_gathered.binHz != row.binHz) {
        flushRows();
        m_gathered = row;
        m_gathering = true;
    } else {
        for (std::size_t bin = 0; bin < row.levelDb.size(); ++bin) {
            m_gathered.levelDb[bin] = std::max(m_gathered.levelDb[bin], row.levelDb[bin]);
        }
        m_gathered.inputDbfs = std::max(m_gathered.inputDbfs, row.inputDbfs);
    }
    // m_gathered.seconds stays the first row's time. With 2 s a row, gathering that started at
    // 10.0 is emitted when the row at 12.0 arrives.
    if (row.seconds - m_gathered.seconds >= m_secondsPerRow) {
        flushRows();
    }
}

void ReceiverFeed::flushRows() {
    if (m_gathering) {
        m_gathering = false;
        emit spectrumRowReady(m_gathered);
    }
}

void ReceiverFeed::SignalsChanged(std::span<const cw::FollowedSignal> followed) {
    emit signalsChanged(QList<cw::FollowedSignal>(followed.begin(), followed.end()));
}

float RmsDbfs(std::span<const float> samples) {
    if (samples.empty()) {
        return kSilenceDbfs;
    }
    double sum = 0;
    for (const float sample : samples) {
        sum += double(sample) * double(sample);
    }
    const double meanSquare = sum / double(samples.size());
    // This also catches NaN from non-finite samples.
    if (!(meanSquare > 0)) {
        return kSilenceDbfs;
    }
    // A constant 0.5 gives a mean square of 0.25, which is about -6 dB.
    return std::max(kSilenceDbfs, static_cast<float>(10.0 * std::log10(meanSquare)));
}

}  // namespace vantrel
