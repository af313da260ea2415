// Every keyed signal of the band at once: audio in, the lines of each signal
// out in the order they began, and, for a receiver display, the band's
// spectrum and the signals being followed.
#pragma once

#include <memory>
#include <span>
#include <vector>

#include "cw_decoder.h"

namespace vantrel::cw {

// One row of the band's spectrum, for a waterfall.
struct SpectrumRow {
    double seconds = 0;  // from the first sample to the row's middle
    double firstHz = 0;  // centre of levelDb[0]
    double binHz = 0;    // spacing of the bins
    // Power per bin in dB over the band's noise floor (0 dB: the floor).
    std::vector<float> levelDb;
    // RMS of the input samples over the row, in dB full scale.
    float inputDbfs = -120;
};

// A signal the skimmer is following at the moment.
struct FollowedSignal {
    int id = 0;  // stays the same while it is followed
    double toneHz = 0;
    double snrDb = 0;
    double wpm = 0;  // 0 until its speed is known
};

class ReceiverObserver {
public:
    virtual ~ReceiverObserver() = default;
    virtual void SpectrumRowReady(const SpectrumRow& row) = 0;
    // Called whenever the set of followed signals or their figures change.
    virtual void SignalsChanged(std::span<const FollowedSignal> followed) = 0;
};

class Skimmer {
public:
    // observer may be null; it is called on the thread that feeds.
    Skimmer(double sampleRate, LineHandler onLine, ReceiverObserver* observer = nullptr);
    ~Skimmer();
    Skimmer(const Skimmer&) = delete;
    Skimmer& operator=(const Skimmer&) = delete;

    void Feed(std::span<const float> samples);
    void Finish();
    double sampleRate() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrel::cw
