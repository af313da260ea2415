#include "transmission.h"

#include <algorithm>
#include <utility>

#include "dropouts.h"
#include "stretch_reader.h"
#include "tone_lock.h"

namespace vantrel::cw {
namespace {

constexpr double kMaxTransmission = 180;  // decoded in pieces beyond this
// A silence longer than any word gap (seven dot lengths, with the sender's
// unevenness; the activity it is measured from lags the key by a dot or
// two), and a third of a second at least, may follow a beacon's last digit:
// there the beacon is handed over without waiting for a pause.
constexpr double kHandOverUnits = 7;
constexpr double kHandOverSeconds = 0.35;
// No beacon is shorter than this many dot lengths (the header alone is 130).
constexpr double kShortestBeaconUnits = 350;
// After a try that found no beacon to hand over, the transmission grows by
// this many seconds (or a quarter) before the next.
constexpr double kRetryGrowth = 2.0;
// Seconds kept after the last activity, for the last element's fall.
constexpr double kEndMargin = 0.3;
// A tone locked on that shows no activity over the spectra kept before the
// lock and a few seconds more never keyed.
constexpr double kNeverKeyedSeconds = kRetroSeconds + 3;

std::vector<DecodedLine> Outputs(std::vector<AssembledLine>& lines, std::size_t count) {
    std::vector<DecodedLine> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(std::move(lines[i].out));
    }
    return out;
}

void Append(std::vector<DecodedLine>& to, std::vector<DecodedLine> lines) {
    to.insert(to.end(), std::make_move_iterator(lines.begin()),
              std::make_move_iterator(lines.end()));
}

}  // namespace

Transmission::Transmission(double frameRate, const KeyingEvidence& evidence, double sampleRate,
                           int frameSize, FrameClock clock)
    : m_frameRate(frameRate),
      m_evidence(evidence),
      m_segmenter(frameRate),
      m_assembler(frameRate, evidence, sampleRate, frameSize),
      m_clock(clock) {}

void Transmission::Start(std::int64_t firstFrame) {
    m_heard.clear();
    m_unheard.clear();
    m_kept.valid = false;
    m_unitEvidence = {};
    m_first = firstFrame;
    m_lastActive = -1;
    m_activitySum = 0;
    m_unitFrames = 0;
    m_unitCheckedAt = -1;
    m_holdJudgedAt = -1;
}

void Transmission::MarkUnheard(std::int64_t first, std::int64_t end) {
    // What was read of these frames was read with their evidence.
    m_kept.valid = m_kept.valid && !(first < EndFrame() && end > m_first);
    for (std::int64_t f = std::max(first, m_first); f < std::min(end, EndFrame()); ++f) {
        m_unheard[static_cast<std::size_t>(f - m_first)] = 1;
    }
}

HeardFrame Transmission::Push(float y, bool unheard) {
    HeardFrame result;
    const std::int64_t index = EndFrame();
    m_heard.push_back(y);
    m_unheard.push_back(unheard ? 1 : 0);
    const auto window = m_segmenter.ActivityWindow();
    m_activitySum += y;
    if (m_heard.size() > window) {
        m_activitySum -= m_heard[m_heard.size() - 1 - window];
    }
    if (m_heard.size() >= window && m_activitySum / static_cast<double>(window) > kActivityLevel) {
        m_lastActive = index;
    }
    if (m_lastActive < 0) {
        // Locked on something that never keyed: let it go.
        if (static_cast<double>(m_heard.size()) > kNeverKeyedSeconds * m_frameRate) {
            result.end = TransmissionEnd::NeverKeyed;
        }
        return result;
    }
    const std::int64_t silent = index - m_lastActive;
    if (silent >= kHandOverSeconds * m_frameRate) {
        UpdateUnit(index);
        if (static_cast<double>(silent) >= m_segmenter.PauseFrames(m_unitFrames) &&
            !HeldOpen(silent)) {
            result.end = TransmissionEnd::Paused;
            return result;
        }
        if (static_cast<double>(silent) >= kHandOverUnits * m_unitFrames) {
            TryHandOver(result.lines);
        }
    }
    if (static_cast<double>(m_heard.size()) > kMaxTransmission * m_frameRate) {
        CutPiece(result.lines);
    }
    return result;
}

std::vector<DecodedLine> Transmission::End(bool decode) {
    std::vector<DecodedLine> out;
    if (decode && m_lastActive >= m_first) {
        std::vector<AssembledLine> lines = ReadLines(ActiveEnd());
        out = Outputs(lines, lines.size());
    }
    m_heard.clear();
    m_unheard.clear();
    m_kept.valid = false;
    m_unitEvidence = {};
    m_handOverTriedAt = -1;
    m_handOverRetryAt = 0;
    return out;
}

// The unit from the runs heard so far, once a second at most.
void Transmission::UpdateUnit(std::int64_t index) {
    if (m_lastActive < m_first ||
        (m_unitCheckedAt >= 0 && index - m_unitCheckedAt <= m_frameRate)) {
        return;
    }
    m_unitCheckedAt = index;
    const auto frames = static_cast<std::size_t>(m_lastActive - m_first + 1);
    std::vector<float> llr =
        m_evidence.LogLikelihoods(std::span<const float>(m_heard).first(frames), m_unitEvidence);
    Forget(llr, std::span<const std::uint8_t>(m_unheard).first(frames));
    m_unitFrames = RoughUnit(llr, m_frameRate);
}

// A pause in a beacon is a dropout in a fade, not its end, for as long as
// the digits it still lacks could last.
bool Transmission::HeldOpen(std::int64_t silent) {
    if (m_holdJudgedAt != m_lastActive) {
        m_holdJudgedAt = m_lastActive;
        const std::vector<AssembledLine> lines = ReadLines(ActiveEnd());
        m_holdFrames =
            lines.empty() ? 0 : LongestDigitsFrames(lines.back().digitsLeft, m_unitFrames);
    }
    return static_cast<double>(silent) < m_holdFrames;
}

// Drops the first frames of the transmission, once decoded.
void Transmission::Drop(std::size_t frames) {
    frames = std::min(frames, m_heard.size());
    m_kept.valid = false;
    m_unitEvidence = {};
    m_holdJudgedAt = -1;
    m_first += static_cast<std::int64_t>(frames);
    m_heard.erase(m_heard.begin(), m_heard.begin() + static_cast<std::ptrdiff_t>(frames));
    m_unheard.erase(m_unheard.begin(), m_unheard.begin() + static_cast<std::ptrdiff_t>(frames));
    const std::size_t window = m_segmenter.ActivityWindow();
    m_activitySum = 0;
    for (std::size_t i = m_heard.size() > window ? m_heard.size() - window : 0; i < m_heard.size();
         ++i) {
        m_activitySum += m_heard[i];
    }
}

// The frames up to the last activity and the fall of its last element.
std::size_t Transmission::ActiveEnd() const {
    const auto margin = static_cast<std::int64_t>(kEndMargin * m_frameRate);
    return static_cast<std::size_t>(std::min<std::int64_t>(
        m_lastActive - m_first + margin, static_cast<std::int64_t>(m_heard.size())));
}

// In a pause longer than a word gap, a beacon that has all its digits is
// handed over with what came before it, without waiting for the end of
// the transmission; what follows it stays for its own line.
void Transmission::TryHandOver(std::vector<DecodedLine>& out) {
    if (m_lastActive < m_first || m_unitFrames <= 0 || m_lastActive == m_handOverTriedAt ||
        static_cast<double>(m_heard.size()) < kShortestBeaconUnits * m_unitFrames ||
        static_cast<double>(m_heard.size()) < m_handOverRetryAt) {
        return;
    }
    m_handOverTriedAt = m_lastActive;
    const std::size_t end = ActiveEnd();
    std::vector<AssembledLine> lines = ReadLines(end);
    std::size_t last = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        last = lines[i].complete ? i : last;
    }
    if (last == lines.size()) {
        // Nothing to hand over yet: try again once the transmission has
        // grown, so that long text is not read over and over.
        m_handOverRetryAt = static_cast<double>(m_heard.size()) +
                            std::max(kRetryGrowth * m_frameRate, 0.25 * m_heard.size());
        return;
    }
    const int cut = last + 1 < lines.size()
                        ? (lines[last].endFrame + lines[last + 1].firstFrame) / 2
                        : static_cast<int>(end);
    Append(out, Outputs(lines, last + 1));
    Drop(static_cast<std::size_t>(std::max(cut, 0)));
    m_handOverRetryAt = 0;
}

// A transmission longer than a piece is decoded in pieces, cut in the
// middle of its longest quiet stretch (a pause of a second where there
// is one), so that no character is cut in two.
void Transmission::CutPiece(std::vector<DecodedLine>& out) {
    const auto stretches = m_segmenter.Stretches(m_heard);
    const std::size_t cut =
        stretches.size() > 1 ? stretches.back().first : m_segmenter.QuietestPoint(m_heard);
    std::vector<AssembledLine> lines = ReadLines(cut);
    Append(out, Outputs(lines, lines.size()));
    Drop(cut);
    m_handOverRetryAt = 0;
}

// The lines of the first frames of the transmission, timed. The same
// frames read at the same unit, or at any unit where the first stretch has
// its own, read the same: the reading kept is used again.
std::vector<AssembledLine> Transmission::ReadLines(std::size_t frames) {
    const bool same = m_kept.valid && m_kept.first == m_first && m_kept.frames == frames &&
                      (m_kept.unitGiven == m_unitFrames || !m_kept.read.givenUnitUsed);
    if (!same) {
        m_kept = {
            true, m_first, frames, m_unitFrames,
            m_assembler.Read(std::span<const float>(m_heard).first(frames),
                             std::span<const std::uint8_t>(m_unheard).first(frames), m_unitFrames)};
    }
    LinesRead read = m_kept.read;
    m_unitFrames = read.unitFrames;
    for (AssembledLine& line : read.lines) {
        line.out.startSeconds = m_clock.Seconds(static_cast<double>(m_first + line.firstFrame));
    }
    return std::move(read.lines);
}

}  // namespace vantrel::cw
