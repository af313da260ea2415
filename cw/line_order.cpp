/*
 * Merges the lines of several signals and hands them over in order of start time. Add swaps a held
 * reading of the same transmission for a better one, or drops the newcomer, and drops lines no
 * better than one handed over lately. Release sorts what is held and hands over the lines that are
 * now open. Emit remembers each line for later duplicate checks.
 */
#include "line_order.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cw {
namespace {

// Two readings of one transmission begin within this and lie this near.
constexpr double kSameStartSeconds = 0.6;
// Together with the start limit: lines starting at 10.0 s and 10.4 s with tones of 700 Hz and 800
// Hz count as one transmission.
constexpr double kSameToneHz = 150;
// Only this many lines handed over are remembered, so a duplicate arriving later than that is
// passed on again.
constexpr std::size_t kRecentLines = 32;

bool Same(const DecodedLine& a, const DecodedLine& b) {
    return std::abs(a.startSeconds - b.startSeconds) < kSameStartSeconds &&
           std::abs(a.toneHz - b.toneHz) < kSameToneHz;
}

// Beacons first, then the reading with the larger total confidence.
bool Better(const DecodedLine& a, const DecodedLine& b) {
    if (a.beacon != b.beacon) {
        return a.beacon;
    }
    // Negative confidences are clipped to zero, so a weak character never lowers the total below
    // that of a shorter reading.
    double sa = 0;
    double sb = 0;
    for (const float c : a.confidence) {
        sa += std::max(c, 0.0f);
    }
    for (const float c : b.confidence) {
        sb += std::max(c, 0.0f);
    }
    return sa > sb;
}

}  // namespace

LineOrder::LineOrder(LineHandler out) : m_out(std::move(out)) {}

void LineOrder::Add(DecodedLine line, int source) {
    for (Held& held : m_held) {
        if (Same(held.line, line)) {
            if (Better(line, held.line)) {
                held = {std::move(line), source};
            }
            return;
        }
    }
    if (Duplicate(line)) {
        return;
    }
    m_held.push_back({std::move(line), source});
}

bool LineOrder::Duplicate(const DecodedLine& line) const {
    return std::any_of(m_recent.begin(), m_recent.end(), [&](const DecodedLine& sent) {
        return Same(sent, line) && !Better(line, sent);
    });
}

void LineOrder::Release(const std::function<double(int source)>& openFrom) {
    std::sort(m_held.begin(), m_held.end(), [](const Held& a, const Held& b) {
        return a.line.startSeconds < b.line.startSeconds;
    });
    std::size_t n = 0;
    // Stops at the first line that is still open, even if later lines are open, so the lines
    // always leave in order of their start.
    while (n < m_held.size() && m_held[n].line.startSeconds < openFrom(m_held[n].source)) {
        Emit(m_held[n].line);
        ++n;
    }
    m_held.erase(m_held.begin(), m_held.begin() + static_cast<std::ptrdiff_t>(n));
}

void LineOrder::Flush() {
    // Every start lies below infinity, so everything held is handed over.
    Release([](int) { return HUGE_VAL; });
}

void LineOrder::Emit(const DecodedLine& line) {
    m_recent.push_back(line);
    if (m_recent.size() > kRecentLines) {
        m_recent.pop_front();
    }
    if (m_out) {
        m_out(line);
    }
}

}  // namespace vantrel::cw
