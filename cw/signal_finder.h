// Finds every tone in the band's spectrogram and follows each with its own
// tracker; a tone that keys as CW does becomes a followed signal. A steady
// carrier is followed too (so that its bins are taken) but never reported.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "band_spectrum.h"
#include "tone_tracker.h"

namespace vantrel::cw {

// Frames [fromFrame, endFrame) in which a track's tone had already jumped
// while the track still followed it where it was: what was heard of it
// there was heard off its tone.
struct UnheardSpan {
    int id = 0;
    std::int64_t fromFrame = 0;
    std::int64_t endFrame = 0;
};

struct FinderEvents {
    std::vector<int> keyed;  // ids that began to key: follow them from now on
    std::vector<int> ended;  // keyed ids gone for good
    std::vector<UnheardSpan> unheard;
};

struct TrackView {
    int id = 0;
    bool keyed = false;
    double hz = 0;
    float level = 0;
    float strength = 0;  // the level of whole elements
    std::int64_t createdFrame = 0;
    std::int64_t lastOnFrame = 0;
    std::int64_t runStartFrame = 0;  // first key-down after the last long pause
};

class SignalFinder {
public:
    explicit SignalFinder(const BandSpectrum& spectrum);

    FinderEvents Step(const SpectrumFrame& frame);

    // The tone of a track at a frame (fractional: between frame centres);
    // the nearest known when out of its history. 0 for an unknown id.
    double ToneAt(int id, double frame) const;
    std::vector<TrackView> Tracks() const;

private:
    struct Track {
        int id;
        ToneTracker tracker;
        bool keyed = false;
        std::int64_t createdFrame;
        std::int64_t lastOnFrame;
        std::int64_t runStartFrame;
        std::int64_t historyFirst;
        std::deque<float> history;  // hz per frame from historyFirst
        int pendingBin = -1;        // a jump seen in the last frame, to be confirmed
    };
    struct Peak {
        int bin = -1;
        double hz = 0;
        float level = 0;
    };

    Peak Search(const SpectrumFrame& frame, double hz, int reach, float least) const;
    void Follow(const SpectrumFrame& frame, FinderEvents& events);
    bool FollowOne(const SpectrumFrame& frame, std::size_t index, FinderEvents& events);
    bool Active(const Track& track) const;
    int Rank(const Track& track) const;
    bool Sideband(const Track& track) const;
    void Adopt(Track& stays, const Track& goes) const;
    bool Echoes(const Track& track, const Track& other) const;
    void Jump(Track& track, const Peak& peak, FinderEvents& events);
    void ReportUnheard(const Track& track, const Peak& peak, std::size_t fixed,
                       FinderEvents& events) const;
    void Claim(int bin, int reach);
    void Begin(const SpectrumFrame& frame);
    void Retire(FinderEvents& events);
    const Track* Find(int id) const;

    const BandSpectrum& m_spectrum;
    double m_frameSeconds;
    std::int64_t m_frame = 0;
    int m_nextId = 1;
    std::vector<Track> m_tracks;
    std::vector<std::uint8_t> m_claimed;
    std::deque<std::vector<float>> m_recent;  // the last frames' levels, newest last
};

}  // namespace vantrel::cw
