// Reading one stretch of a transmission (between pauses): the sender's unit,
// the sequence search at that unit, and where some reading is in doubt a
// second pass with the strength measured inside the marks the first heard
// and, where a beacon was heard, in the beacon's shape.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "keying_evidence.h"
#include "sequence_decoder.h"

namespace vantrel::cw {

// What a stretch of the transmission says, read at a unit of its own.
struct StretchReading {
    // The characters heard, with spaces between words.
    std::vector<HeardChar> chars;
    // The reading without the beacon's shape, where that shape was used.
    std::vector<HeardChar> freeReading;
    // The unit in frames; 0 when the stretch could not be read.
    double unit = 0;
    // Whether its own runs gave the unit; if not, the reading is the known
    // unit's.
    bool ownUnit = false;
};

// The unit in frames that the on/off runs of llr suggest among the senders'
// speeds, or 0 when they are too few to tell; frameRate: frames a second.
double RoughUnit(std::span<const float> llr, double frameRate);

class StretchReader {
public:
    // frameRate: detector frames a second; evidence: how the detector's
    // output becomes keying evidence.
    StretchReader(double frameRate, const KeyingEvidence& evidence);

    // y: the detector's output over the stretch; knownUnit: the unit of the
    // sender heard just before (0: none), for a stretch too short to tell.
    // unheard: the frames of y that hold no evidence (empty: none).
    StretchReading Read(std::span<const float> y, std::span<const std::uint8_t> unheard,
                        double knownUnit) const;
    StretchReading Read(std::span<const float> y, double knownUnit) const {
        return Read(y, {}, knownUnit);
    }

private:
    double StretchUnit(std::span<const float> llr, double rough) const;
    double SearchedUnit(std::span<const float> llr, double unit) const;
    void SecondPass(std::span<const float> y, std::span<const std::uint8_t> unheard,
                    const KeyingEvidence::Basis& basis, double unit, std::vector<HeardChar>& chars,
                    std::vector<HeardChar>& freeReading) const;

    double m_frameRate;
    double m_minUnit;  // frames, at the highest speed
    double m_maxUnit;  // at the lowest
    KeyingEvidence m_evidence;
    Grammar m_beaconGrammar;
};

}  // namespace vantrel::cw
