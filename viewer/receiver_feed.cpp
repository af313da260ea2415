#include "receiver_feed.h"

#include <algorithm>
#include <cmath>

#include "timed_line.h"

namespace vantrel {
namespace {

constexpr float kSilenceDbfs = -120;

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

void ReceiverFeed::SpectrumRowReady(const cw::SpectrumRow& row) {
    if (DueAfter(m_lastRow, kMostRowsPerSecond)) {
        emit spectrumRowReady(row);
    }
    inputMeasured(row.inputDbfs);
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
    if (!(meanSquare > 0)) {
        return kSilenceDbfs;
    }
    return std::max(kSilenceDbfs, static_cast<float>(10.0 * std::log10(meanSquare)));
}

}  // namespace vantrel
