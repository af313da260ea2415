// The transmission being heard: the detector's frames since the lock, the
// activity in them, and when its lines are read and handed over. A beacon
// is handed over as soon as a pause longer than a word gap follows its last
// digit; everything at a pause that ends the transmission, which a beacon
// still lacking digits holds open for as long as they could last; a
// transmission too long to keep is read in pieces, cut where it is quiet.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "cw_decoder.h"
#include "keying_evidence.h"
#include "line_assembler.h"
#include "transmission_segmenter.h"

namespace vantrel::cw {

// The time of a detector frame, in seconds from the first sample fed.
struct FrameClock {
    int hop = 1;              // samples from one frame to the next, after decimation
    int frameSize = 1;        // samples a frame spans
    int decimation = 1;       // input samples a sample after decimation stands for
    double delaySamples = 0;  // of the decimator, in input samples
    double sampleRate = 1;    // of the input

    double Seconds(double frame) const {
        const double centre = frame * hop + frameSize / 2.0;
        return (centre * decimation + delaySamples) / sampleRate;
    }
};

// Why a transmission ended: its tone never keyed (nothing to read), or it
// paused (all of it is read).
enum class TransmissionEnd { None, NeverKeyed, Paused };

// What one frame brought: lines handed over, and the end of the
// transmission, which the caller closes with End().
struct HeardFrame {
    std::vector<DecodedLine> lines;
    TransmissionEnd end = TransmissionEnd::None;
};

class Transmission {
public:
    // frameRate: detector frames a second; sampleRate and frameSize: the
    // detector's input rate and frame length, for the lines' SNR.
    Transmission(double frameRate, const KeyingEvidence& evidence, double sampleRate, int frameSize,
                 FrameClock clock);

    // A transmission begins at this detector frame.
    void Start(std::int64_t firstFrame);
    // The next detector frame's output; unheard: it holds no evidence of
    // the keying (see Decoder::Unheard).
    HeardFrame Push(float y, bool unheard = false);
    // Frames [first, end) already pushed hold no evidence after all.
    void MarkUnheard(std::int64_t first, std::int64_t end);
    // Ends it, and returns its lines not yet handed over when decode is set.
    std::vector<DecodedLine> End(bool decode);
    // The frame after the last one pushed.
    std::int64_t EndFrame() const { return m_first + static_cast<std::int64_t>(m_heard.size()); }
    // The time of the first frame kept: no line still to come begins before it.
    double FirstSeconds() const { return m_clock.Seconds(static_cast<double>(m_first)); }

private:
    void UpdateUnit(std::int64_t index);
    bool HeldOpen(std::int64_t silent);
    void Drop(std::size_t frames);
    std::size_t ActiveEnd() const;
    void TryHandOver(std::vector<DecodedLine>& out);
    void CutPiece(std::vector<DecodedLine>& out);
    std::vector<AssembledLine> ReadLines(std::size_t frames);

    double m_frameRate;
    KeyingEvidence m_evidence;
    TransmissionSegmenter m_segmenter;
    LineAssembler m_assembler;
    FrameClock m_clock;

    std::vector<float> m_heard;           // from frame m_first
    std::vector<std::uint8_t> m_unheard;  // one per frame of m_heard
    std::int64_t m_first = 0;
    std::int64_t m_lastActive = -1;
    double m_activitySum = 0;  // over the activity window
    double m_unitFrames = 0;
    std::int64_t m_unitCheckedAt = -1;
    // The early hand-over of beacons: the activity it last tried at, and the
    // length the transmission must reach before it tries again.
    std::int64_t m_handOverTriedAt = -1;
    double m_handOverRetryAt = 0;
    // The last reading, of frames [m_first, m_first + frames) at the given
    // unit: a try that hands nothing over is often followed by a pause that
    // reads the very same frames again.
    struct KeptRead {
        bool valid = false;
        std::int64_t first = 0;
        std::size_t frames = 0;
        double unitGiven = 0;
        LinesRead read;
    };
    KeptRead m_kept;
    // The last activity a pause was judged after, and the silence that a
    // beacon short of digits then holds the transmission open through.
    std::int64_t m_holdJudgedAt = -1;
    double m_holdFrames = 0;
    // The evidence the unit was last measured on, of frames from m_first.
    KeyingEvidence::Kept m_unitEvidence;
};

}  // namespace vantrel::cw
