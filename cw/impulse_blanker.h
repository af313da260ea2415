// Clicks (impulse noise) are broadband and short: a block of samples whose
// peak stands far over the peaks of the blocks a few milliseconds before it
// and of those a few milliseconds after it is set to silence, with the block
// after it where its ringing dies away, before the narrow filters spread it
// over a dot. A keyed tone lasts longer than half the window on either side
// of any of its blocks, so its own blocks set the level it is judged against
// on at least one side, and it is never taken for a click; a click is over
// within a few blocks and stands over both.
#pragma once

#include <cstdint>
#include <vector>

namespace vantrel::cw {

class ImpulseBlanker {
public:
    // rate: the sample rate in Hz.
    explicit ImpulseBlanker(double rate);

    // Blanks in place what the look-ahead allows of buffer (whose first
    // sample has the absolute index start) and returns the absolute index up
    // to which the samples are final. ending: no more samples will come.
    std::int64_t Run(std::vector<float>& buffer, std::int64_t start, bool ending);

private:
    // 2 ms: a click's length, and short beside a dot at 40 WPM (30 ms).
    static constexpr double kBlockSeconds = 0.002;
    static constexpr std::int64_t kReach = 10;  // blocks either side
    // The blocks right beside it may hold the click's own tail: each side
    // is judged from the next one on.
    static constexpr std::int64_t kSideGap = 2;
    // Over the median peak on each side. Beside strong signals a click's
    // tail stands only 3 to 5 times over their peaks; noise alone, 16
    // Gaussian samples a block, reaches 3 times its median peak (about 6
    // sigma) practically never.
    static constexpr float kClickRatio = 3;
    static constexpr float kQuiet = 1e-6f;  // below this nothing is a click

    float PeakOf(std::int64_t block) const;
    bool IsClick(std::int64_t block) const;
    std::int64_t Under(float peak, std::int64_t from, std::int64_t to) const;
    void Blank(std::vector<float>& buffer, std::int64_t start, std::int64_t block) const;

    std::int64_t m_block;
    // Of the blocks up to m_nextPeak, side by side for the count of each
    // block's neighbours; the oldest are dropped a batch at a time.
    std::vector<float> m_peaks;
    std::int64_t m_nextPeak = 0;
    std::int64_t m_nextJudged = 0;
};

}  // namespace vantrel::cw
