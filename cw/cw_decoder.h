// The CW decoder: audio samples in, timed lines of text out.
//
// Feed it blocks of samples at one sample rate (8 to 48 kHz); it finds the
// keyed tone between 200 and 3000 Hz by itself, follows its drift and its
// speed, and hands over each line when the transmission pauses for a second
// (or 14 dot lengths), and a beacon as soon as a pause longer than a word gap
// follows its last digit. A header begins a new line, and what follows a
// beacon's last digit is a line of its own. Clicks are blanked. Its memory
// does not grow with the length of the recording.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vantrel::cw {

// The sure level: a character whose confidence (a log-likelihood margin, see
// DecodedLine) is below it is marked with a '*'. Chosen on cw_bench: over
// the digits of beacon lines in its calibration (+6 to -12 dB, steady,
// drifting and fading, 15 to 30 WPM) 7 already keeps the unmarked wrong ones
// under one in 10,000 (9: 0.15), but in 15 dB fading near 0 dB level 8
// still leaves a wrong channel unmarked now and then; 9 is the lowest that
// leaves none in any table of cw_bench or skimmer_bench (where a beacon
// slides across a QSO's tone, which is not followed yet, 10 leaves as many).
inline constexpr float kBeaconConfidence = 9.0f;

// The sample rates the decoder takes; others throw std::invalid_argument.
inline constexpr double kMinSampleRate = 6000;
inline constexpr double kMaxSampleRate = 384000;

struct DecodedLine {
    // The text as heard, upper case, words separated by one space, with a
    // '*' after every character whose confidence is below kBeaconConfidence.
    // A line read as a beacon holds the header and hex digits only, each
    // the best reading the beacon allows there, marked where in doubt.
    std::string text;
    // When its first character began, in seconds from the first sample fed.
    double startSeconds = 0;
    // Signal power while the key is down over the noise power in 2500 Hz.
    double snrDb = 0;
    // The tone the line was heard on, in Hz, and the sender's speed.
    double toneHz = 0;
    double wpm = 0;
    // One per byte of text: the log-likelihood margin of that reading over
    // the best other reading (another character, or none). A space or a '*'
    // carries the smaller margin of its neighbours.
    std::vector<float> confidence;
    // The text rule's verdict on text (vantrel::JudgeBeaconLine): a beacon,
    // its marked characters making their channels doubtful.
    bool beacon = false;
};

using LineHandler = std::function<void(const DecodedLine&)>;

class Decoder {
public:
    // sampleRate in Hz; lines go to onLine as soon as they are finished.
    Decoder(double sampleRate, LineHandler onLine);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Any block size; NaN and infinite samples count as silence.
    void Feed(std::span<const float> samples);
    // The input has ended: hands over whatever is still pending.
    void Finish();
    // Samples [from, to) (counted from the first fed, fed or still to come)
    // are known not to hold the signal as it was keyed, though it may have
    // been on: a follower upstream had lost its tone there. They count as no
    // evidence for key-down or key-up, so the characters over them are read
    // from the rest and are in doubt where that is not enough.
    void Unheard(double from, double to);

    double sampleRate() const;

    // The earliest start (seconds from the first sample fed) that a line of
    // the transmission under way may still have, one held open across a
    // dropout too; infinite when none is under way. A transmission not yet
    // begun may still begin a few seconds before the samples fed.
    double OpenFrom() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace vantrel::cw
