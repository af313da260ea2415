// From the detector's output of a transmission to its lines: each stretch
// between pauses is read at a unit of its own, and the characters are cut
// into lines at long pauses, where a header begins and after a beacon's
// last digit. A beacon that still lacks digits is read on across a silence
// they could fill (a dropout in a fade), and the digits lost there that
// nothing was heard of are placed in it, marked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cw_decoder.h"
#include "keying_evidence.h"
#include "sequence_decoder.h"
#include "stretch_reader.h"
#include "transmission_segmenter.h"

namespace vantrel::cw {

// A line as read, with its place in the transmission in frames. Its
// out.startSeconds is left for the caller, who knows the time of frame 0.
struct AssembledLine {
    DecodedLine out;
    int firstFrame = 0;
    int endFrame = 0;
    bool complete = false;  // the header and all the beacon's digits
    // A line begun with the header: the beacon's digits it still lacks.
    std::size_t digitsLeft = 0;
};

struct LinesRead {
    std::vector<AssembledLine> lines;
    // The unit of the last stretch read (the one given, where none was).
    double unitFrames = 0;
    // Whether the unit given may have changed any of it: unless the first
    // stretch has a unit of its own, which the next one is given in turn.
    bool givenUnitUsed = true;
};

class LineAssembler {
public:
    // frameRate: detector frames a second; sampleRate and frameSize: the
    // detector's input rate and frame length in samples, which scale its
    // output to a signal-to-noise ratio in 2500 Hz.
    LineAssembler(double frameRate, const KeyingEvidence& evidence, double sampleRate,
                  int frameSize);

    // y: the detector's output from the first frame of the transmission
    // kept; unheard: its frames that hold no evidence (empty: none);
    // unitFrames: the unit of the sender heard so far (0: none).
    LinesRead Read(std::span<const float> y, std::span<const std::uint8_t> unheard,
                   double unitFrames) const;
    LinesRead Read(std::span<const float> y, double unitFrames) const {
        return Read(y, {}, unitFrames);
    }

private:
    // A stretch read, and the dropouts in it read as no evidence.
    struct SpanReading {
        Stretch span;
        std::vector<Stretch> dropouts;  // frames of the transmission
        StretchReading reading;
    };
    bool JoinNext(std::span<const float> y, std::span<const std::uint8_t> unheard,
                  SpanReading& current, Stretch next, std::optional<StretchReading>& ahead,
                  double unitFrames) const;
    StretchReading ReadSpan(std::span<const float> y, std::span<const std::uint8_t> unheard,
                            Stretch span, const std::vector<Stretch>& dropouts,
                            double unitFrames) const;
    void ReadThroughDropouts(std::span<const float> y, std::span<const std::uint8_t> unheard,
                             Stretch span, std::vector<Stretch>& dropouts, StretchReading& r,
                             double unitFrames) const;
    std::vector<HeardChar> ReadChars(std::span<const float> y,
                                     std::span<const std::uint8_t> unheard,
                                     std::vector<HeardChar>& freeReading, double& unitFrames,
                                     bool& givenUnitUsed) const;
    bool InFade(const SpanReading& current, Stretch next) const;
    bool EndsLineBefore(const std::vector<HeardChar>& chars, std::size_t i,
                        const std::vector<HeardChar>& line, double unitFrames) const;
    double LineSnrDb(const std::vector<HeardChar>& line, std::span<const float> y) const;
    void MakeLine(std::vector<HeardChar> line, std::span<const float> y,
                  const std::vector<HeardChar>& freeReading, double unitFrames,
                  std::vector<AssembledLine>& lines, bool runOn = false) const;

    double m_frameRate;
    TransmissionSegmenter m_segmenter;
    StretchReader m_reader;
    double m_sampleRate;
    int m_frameSize;
};

}  // namespace vantrel::cw
