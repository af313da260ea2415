#include "impulse_blanker.h"

#include <algorithm>
#include <cmath>

#include "worth_dropping.h"

namespace vantrel::cw {

ImpulseBlanker::ImpulseBlanker(double rate)
    : m_block(std::max<std::int64_t>(1, std::lround(kBlockSeconds * rate))) {}

std::int64_t ImpulseBlanker::Run(std::vector<float>& buffer, std::int64_t start, bool ending) {
    const std::int64_t end = start + static_cast<std::int64_t>(buffer.size());
    while ((m_nextPeak + 1) * m_block <= end) {
        const float* x = buffer.data() + (m_nextPeak * m_block - start);
        float peak = 0;
        for (std::int64_t i = 0; i < m_block; ++i) {
            peak = std::max(peak, std::abs(x[i]));
        }
        m_peaks.push_back(peak);
        ++m_nextPeak;
    }
    while (m_nextJudged + kReach < m_nextPeak || (ending && m_nextJudged < m_nextPeak)) {
        if (IsClick(m_nextJudged)) {
            Blank(buffer, start, m_nextJudged);
        }
        ++m_nextJudged;
    }
    // The peaks judging may still need, kept whole.
    constexpr std::int64_t kNeeded = 2 * kReach + 2;
    const auto held = static_cast<std::int64_t>(m_peaks.size());
    if (WorthDropping(held - kNeeded, kNeeded, kNeeded)) {
        m_peaks.erase(m_peaks.begin(),
                      m_peaks.begin() + static_cast<std::ptrdiff_t>(held - kNeeded));
    }
    // The block before the one judged next may still be blanked.
    return ending ? end : std::max<std::int64_t>(0, m_nextJudged - 1) * m_block;
}

float ImpulseBlanker::PeakOf(std::int64_t block) const {
    const std::int64_t first = m_nextPeak - static_cast<std::int64_t>(m_peaks.size());
    return m_peaks[static_cast<std::size_t>(block - first)];
}

// How many of the blocks [from, to] peak kClickRatio times below peak.
// Counted in vector lanes: this runs for every block of every channel.
std::int64_t ImpulseBlanker::Under(float peak, std::int64_t from, std::int64_t to) const {
    const std::int64_t first = m_nextPeak - static_cast<std::int64_t>(m_peaks.size());
    const float* const around = m_peaks.data() + (from - first);
    const std::int64_t count = to - from + 1;
    std::int64_t under = 0;
#pragma omp simd reduction(+ : under)
    for (std::int64_t i = 0; i < count; ++i) {
        under += peak > kClickRatio * around[i] ? 1 : 0;
    }
    return under;
}

bool ImpulseBlanker::IsClick(std::int64_t block) const {
    const std::int64_t first = m_nextPeak - static_cast<std::int64_t>(m_peaks.size());
    const float peak = PeakOf(block);
    if (peak < kQuiet) {
        return false;
    }
    // A click stands kClickRatio over the median of the peaks on each side.
    // kClickRatio * w grows with w, so the peaks it stands over are the
    // smallest ones: it stands over the median exactly when it stands
    // over more than half of them, which needs no sorting.
    const std::int64_t low = std::max(first, block - kReach);
    const std::int64_t high = std::min(m_nextPeak - 1, block + kReach);
    const std::int64_t before = block - kSideGap - low + 1;
    const std::int64_t after = high - (block + kSideGap) + 1;
    return before > 0 && after > 0 && 2 * Under(peak, low, block - kSideGap) > before &&
           2 * Under(peak, block + kSideGap, high) > after;
}

void ImpulseBlanker::Blank(std::vector<float>& buffer, std::int64_t start,
                           std::int64_t block) const {
    const std::int64_t end = start + static_cast<std::int64_t>(buffer.size());
    // The click's block and the next, where its ringing dies away: each
    // block of a longer click stands over both sides itself, and a wider
    // hole in a strong tone cuts its marks.
    const std::int64_t from = std::max(start, block * m_block);
    const std::int64_t to = std::min(end, (block + 2) * m_block);
    for (std::int64_t i = from; i < to; ++i) {
        buffer[static_cast<std::size_t>(i - start)] = 0.0f;
    }
}

}  // namespace vantrel::cw
