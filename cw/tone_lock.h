// Finding the keyed tone and following it: spectra of 64 ms every 32 ms
// over 200 to 3000 Hz; where a bin's power varies over a second more than
// noise makes it vary, as keying does, the tone there is locked on, and tracked back over the
// spectra kept (so that the transmission is decoded from before the lock) and forward from there,
// through drift and fades.
#pragma once

#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::cw {

// Seconds of spectra kept, decoded back from the moment of lock.
inline constexpr double kRetroSeconds = 5.0;

// A keyed tone was locked on; its track reaches back to this sample (the
// centre of the oldest spectrum kept).
struct LockEvent {
    std::int64_t trackStart = 0;
};

class ToneLock {
public:
    // sampleRate: of the samples analysed, in Hz.
    explicit ToneLock(double sampleRate);
    ~ToneLock();
    ToneLock(const ToneLock&) = delete;
    ToneLock& operator=(const ToneLock&) = delete;

    int size() const { return m_size; }  // samples a spectrum spans
    // The first sample of the next spectrum to analyse.
    std::int64_t NextStart() const { return m_next * m_hop; }
    bool locked() const { return m_locked; }

    // Analyses the spectrum of x[0, size()), which begins at NextStart().
    std::optional<LockEvent> Analyse(const float* x);

    // The tone has ended: a keyed tone is looked for anew.
    void Release();

    // The tracked frequency and the noise power per bin at a point in
    // samples, or false when the spectra do not reach that far (ending: no
    // more will come, the last one stands for what follows).
    bool ToneAt(double position, bool ending, double& freq, double& noise) const;

private:
    struct CoarseFrame {
        std::int64_t index = 0;
        std::vector<float> power;  // per bin of the tone band, noise-normalised
        float noise = 0;           // the band's noise power per bin
        double freq = std::numeric_limits<double>::quiet_NaN();
        float localNoise = 0;  // noise power per bin around the tracked tone
        float tonePower = 0;   // power in the tracked tone's bin
    };

    struct Tracker {
        double freq = 0;
        double rate = 0;  // Hz per second, in the direction of travel
        float level = 0;  // the recent strength of the tone, noise-normalised
        std::vector<float> smooth;
    };

    void UpdateKeyed(const CoarseFrame& frame);
    double Keyed(int k) const;
    std::optional<LockEvent> TryLock();
    double Interpolated(const std::vector<float>& values, int k) const;
    LockEvent Lock(int bin);
    void Step(Tracker& t, CoarseFrame& frame);

    double m_rate;
    int m_size;
    int m_hop;
    double m_binHz;
    int m_lowBin;
    int m_bins;
    struct Fft;  // the transform and its buffers
    std::unique_ptr<Fft> m_fft;
    std::vector<float> m_window;
    std::deque<CoarseFrame> m_frames;
    std::size_t m_maxFrames;
    std::int64_t m_next = 0;  // the index of the next spectrum
    std::vector<double> m_keyedMean;
    std::vector<double> m_keyedSquare;
    int m_warm = 0;  // spectra seen since the last lock, saturating
    bool m_locked = false;
    std::int64_t m_armedAt = -1;
    Tracker m_tracker;
    std::vector<float> m_scratch;
};

}  // namespace vantrel::cw
