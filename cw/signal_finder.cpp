#include "signal_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace vantrel::cw {
namespace {

// A tone moves less than a bin a frame at any Doppler rate (150 Hz/s is 5 Hz
// in 32 ms): its next key-down is searched this many bins either side.
constexpr int kNearBins = 2;
// A peak further than this from the prediction, and the strongest, is the
// tone gone there at once (a step), not a slide to follow gradually.
constexpr double kSameBins = 1.0;
// A tone keyed within this is in the middle of a transmission (the longest
// gap inside one is a word space, 0.4 s at 20 WPM).
constexpr double kActiveSeconds = 1.0;
// A correction step of up to 100 Hz, with room for the tracker's error.
constexpr double kJumpHz = 130;
// A jump to a peak this many floors up (13 dB) is taken at once: noise
// reaches it in one of 10^7 windows.
constexpr float kSureJumpLevel = 20.0f;
// Within a jump's reach of a keyed tone that keyed this lately, a new peak
// is that tone's next step, not a new tone.
constexpr double kJumpMemorySeconds = 1.0;
// A new tone: a peak this many floors up (10 dB), at least this many bins
// from every tone followed.
constexpr float kNewLevel = 10.0f;
constexpr int kSpacingBins = 3;
// A peak this much weaker than one within kGuardBins is the stronger one's
// keying sideband (a 5 ms edge spreads some 25 dB down over 100 Hz), not a
// tone; and a keyed tone that near one kClickShare as strong keys with its
// edges (in its pauses too, since its keying is judged over seconds).
constexpr float kSidebandShare = 1.0f / 300;
constexpr float kClickShare = 1.0f / 30;
constexpr int kClickBins = 4;
// A tone this much weaker than a keyed signal whose key-down holds this share
// of its own echoes that signal (CW is down about half the time, so two
// independent signals share about half).
constexpr float kEchoShare = 1.0f / 30;
constexpr double kEchoOverlap = 0.6;
constexpr int kGuardBins = 8;
// A tone that never keyed is dropped after this long without key-down; a
// keyed one after this long (a beacon is found again within a second).
constexpr double kCandidateSeconds = 1.5;
constexpr double kKeyedSeconds = 6;
// Bounds the work on a band full of signals.
constexpr std::size_t kMostTracks = 48;
// The tone of every track is kept this far back: a signal is decoded from a
// second before it was first seen, and it is judged keyed within seconds.
constexpr double kHistorySeconds = 12;
// A pause that ends a transmission for the ordering of lines.
constexpr double kRunPauseSeconds = 2;
// Frames before a jump that may still hold the new tone (the jump fell
// inside them).
constexpr std::size_t kBackfixFrames = 2;
// How far before a jump the new tone is looked for beyond those: a weak
// signal's jump is confirmed only by a strong frame, and the dots before
// it (about 0.4 s of them) went by at the old tone...
constexpr std::size_t kUnheardFrames = 12;
// ...when it went far enough for the channel to lose it: a tone a bin or
// so off its track (the track settling on its centre) is still heard.
constexpr double kUnheardHz = 35;

}  // namespace

SignalFinder::SignalFinder(const BandSpectrum& spectrum)
    : m_spectrum(spectrum), m_frameSeconds(spectrum.hop() / (spectrum.binHz() * spectrum.size())) {}

SignalFinder::Peak SignalFinder::Search(const SpectrumFrame& frame, double hz, int reach,
                                        float least) const {
    const int centre = static_cast<int>(std::lround(m_spectrum.BinOf(hz)));
    Peak best;
    for (int k = std::max(0, centre - reach); k <= std::min(m_spectrum.bins() - 1, centre + reach);
         ++k) {
        const float level = frame.level[static_cast<std::size_t>(k)];
        if (m_claimed[static_cast<std::size_t>(k)] == 0 && level >= least && level > best.level) {
            best.bin = k;
            best.level = level;
        }
    }
    if (best.bin < 0) {
        return best;
    }
    double delta = 0;
    const int k = best.bin;
    if (k > 0 && k + 1 < m_spectrum.bins()) {
        const double a = std::log(std::max(frame.level[static_cast<std::size_t>(k - 1)], 1e-6f));
        const double b = std::log(best.level);
        const double c = std::log(std::max(frame.level[static_cast<std::size_t>(k + 1)], 1e-6f));
        const double curve = a - 2 * b + c;
        delta = curve < 0 ? std::clamp(0.5 * (a - c) / curve, -0.5, 0.5) : 0;
    }
    best.hz = m_spectrum.HzOf(k + delta);
    return best;
}

void SignalFinder::Claim(int bin, int reach) {
    for (int k = std::max(0, bin - reach); k <= std::min(m_spectrum.bins() - 1, bin + reach); ++k) {
        m_claimed[static_cast<std::size_t>(k)] = 1;
    }
}

FinderEvents SignalFinder::Step(const SpectrumFrame& frame) {
    m_recent.push_back(frame.level);
    if (m_recent.size() > kUnheardFrames + 1) {
        m_recent.pop_front();
    }
    m_claimed.assign(static_cast<std::size_t>(m_spectrum.bins()), 0);
    FinderEvents events;
    Follow(frame, events);
    Begin(frame);
    Retire(events);
    ++m_frame;
    return events;
}

void SignalFinder::Follow(const SpectrumFrame& frame, FinderEvents& events) {
    // The signals being keyed choose first, then the other tones being
    // keyed, the strongest first: a tone silent for a while must not take a
    // signal that moved onto it.
    std::vector<std::size_t> order(m_tracks.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int rankA = Rank(m_tracks[a]);
        const int rankB = Rank(m_tracks[b]);
        if (rankA != rankB) {
            return rankA < rankB;
        }
        return m_tracks[a].tracker.level() > m_tracks[b].tracker.level();
    });
    for (const std::size_t i : order) {
        Track& track = m_tracks[i];
        const bool on = FollowOne(frame, i, events);
        if (on) {
            if (static_cast<double>(m_frame - track.lastOnFrame) * m_frameSeconds >
                kRunPauseSeconds) {
                track.runStartFrame = m_frame;
            }
            track.lastOnFrame = m_frame;
        }
        track.history.push_back(static_cast<float>(track.tracker.hz()));
        if (static_cast<double>(track.history.size()) * m_frameSeconds > kHistorySeconds) {
            track.history.pop_front();
            ++track.historyFirst;
        }
    }
}

int SignalFinder::Rank(const Track& track) const {
    return Active(track) ? (track.keyed ? 0 : 1) : 2;
}

bool SignalFinder::Active(const Track& track) const {
    return track.tracker.framesSinceOn() * m_frameSeconds < kActiveSeconds;
}

bool SignalFinder::FollowOne(const SpectrumFrame& frame, std::size_t i, FinderEvents& events) {
    Track& track = m_tracks[i];
    ToneTracker& tracker = track.tracker;
    // Keep off the signals being keyed, up or down; a tone silent for a
    // while keeps off as far as they may jump.
    const int jumpBins = static_cast<int>(std::ceil(kJumpHz / m_spectrum.binHz()));
    const std::vector<std::uint8_t> saved = m_claimed;
    const int keepOff = track.keyed && !Active(track) ? jumpBins : kNearBins;
    for (std::size_t j = 0; j < m_tracks.size(); ++j) {
        if (j != i && m_tracks[j].keyed && Active(m_tracks[j])) {
            Claim(static_cast<int>(std::lround(m_spectrum.BinOf(m_tracks[j].tracker.Predicted()))),
                  keepOff);
        }
    }
    const double predicted = tracker.Predicted();
    const Peak best = Search(frame, predicted, jumpBins, tracker.OnThreshold());
    const Peak near = Search(frame, predicted, kNearBins, tracker.OnThreshold());
    m_claimed = saved;
    const bool far =
        best.bin >= 0 && std::abs(best.hz - predicted) / m_spectrum.binHz() > kSameBins;
    // A jump to a peak that noise may make must hold for two frames.
    const bool jump =
        far && best.level >= tracker.JumpThreshold() &&
        (best.level >= kSureJumpLevel ||
         (track.pendingBin >= 0 && std::abs(best.bin - track.pendingBin) <= kNearBins));
    track.pendingBin = far && !jump && best.level >= tracker.JumpThreshold() ? best.bin : -1;
    if (jump) {
        Jump(track, best, events);
        Claim(best.bin, kNearBins);
        return true;
    }
    if (near.bin >= 0) {
        tracker.Hit(near.hz, near.level, false);
        Claim(near.bin, kNearBins);
        return true;
    }
    tracker.Miss();
    return false;
}

void SignalFinder::Jump(Track& track, const Peak& peak, FinderEvents& events) {
    const double before = track.tracker.hz();
    track.tracker.Hit(peak.hz, peak.level, true);
    // The jump may have come during the last frames, which were heard at the
    // old tone: give them the new one where it is the stronger there.
    const auto newBin = static_cast<std::size_t>(peak.bin);
    const auto oldBin = static_cast<std::size_t>(
        std::clamp(std::lround(m_spectrum.BinOf(before)), 0L, long{m_spectrum.bins() - 1}));
    std::size_t fixed = 0;
    for (std::size_t back = 1;
         back <= kBackfixFrames && back < m_recent.size() && back <= track.history.size(); ++back) {
        const std::vector<float>& level = m_recent[m_recent.size() - 1 - back];
        if (level[newBin] <= level[oldBin]) {
            break;
        }
        track.history[track.history.size() - back] = static_cast<float>(peak.hz);
        fixed = back;
    }
    ReportUnheard(track, peak, fixed, events);
}

// Further back than the frames given the new tone, frames keyed down at it
// while the track followed a tone far enough off for the channel to lose
// it (the old one, or one the track slid to) went through the channel at
// the wrong tone: they carry no evidence of the keying.
void SignalFinder::ReportUnheard(const Track& track, const Peak& peak, std::size_t fixed,
                                 FinderEvents& events) const {
    const auto newBin = static_cast<std::size_t>(peak.bin);
    std::size_t earliest = 0;
    for (std::size_t back = fixed + 1;
         back <= kUnheardFrames && back < m_recent.size() && back <= track.history.size(); ++back) {
        const double followed = track.history[track.history.size() - back];
        const auto followedBin = static_cast<std::size_t>(
            std::clamp(std::lround(m_spectrum.BinOf(followed)), 0L, long{m_spectrum.bins() - 1}));
        const std::vector<float>& level = m_recent[m_recent.size() - 1 - back];
        if (std::abs(followed - peak.hz) >= kUnheardHz &&
            level[newBin] >= track.tracker.OnThreshold() && level[newBin] > level[followedBin]) {
            earliest = back;
        }
    }
    if (earliest > 0) {
        events.unheard.push_back({track.id, m_frame - static_cast<std::int64_t>(earliest),
                                  m_frame - static_cast<std::int64_t>(fixed)});
    }
}

void SignalFinder::Begin(const SpectrumFrame& frame) {
    const int bins = m_spectrum.bins();
    const int jumpBins = static_cast<int>(std::ceil(kJumpHz / m_spectrum.binHz()));
    for (int k = 1; k + 1 < bins && m_tracks.size() < kMostTracks; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const float level = frame.level[at];
        if (level < kNewLevel || m_claimed[at] != 0 || level < frame.level[at - 1] ||
            level <= frame.level[at + 1]) {
            continue;
        }
        bool free = true;
        for (const Track& track : m_tracks) {
            const double apart = std::abs(m_spectrum.BinOf(track.tracker.hz()) - k);
            const bool stepping =
                track.keyed && apart <= jumpBins &&
                track.tracker.framesSinceOn() * m_frameSeconds < kJumpMemorySeconds;
            free = free && apart > kSpacingBins && !stepping;
        }
        bool sideband = false;
        for (int j = std::max(0, k - kGuardBins); j <= std::min(bins - 1, k + kGuardBins); ++j) {
            const float share = std::abs(j - k) <= kClickBins ? kClickShare : kSidebandShare;
            sideband = sideband || level < share * frame.level[static_cast<std::size_t>(j)];
        }
        if (!free || sideband) {
            continue;
        }
        const Peak peak = Search(frame, m_spectrum.HzOf(k), 0, kNewLevel);
        m_tracks.push_back({m_nextId++, ToneTracker(peak.hz, level, m_frameSeconds), false, m_frame,
                            m_frame, m_frame, m_frame,
                            std::deque<float>{static_cast<float>(peak.hz)}, -1});
        Claim(k, kNearBins);
    }
}

void SignalFinder::Retire(FinderEvents& events) {
    // Two trackers on one tone: one is let go (see Loser). A key-down that
    // falls inside a frame smears over several bins and may start trackers
    // on peaks beside the tone; the record of the tone that the signal is
    // decoded with from its start is the one kept by the tracker that
    // followed it from there (see Adopt).
    for (std::size_t i = 0; i < m_tracks.size(); ++i) {
        for (std::size_t j = i + 1; j < m_tracks.size(); ++j) {
            if (std::abs(m_tracks[i].tracker.hz() - m_tracks[j].tracker.hz()) >=
                m_spectrum.binHz()) {
                continue;
            }
            Track& a = m_tracks[i];
            Track& b = m_tracks[j];
            Track& loser = Loser(a, b);
            Adopt(&loser == &a ? b : a, loser);
            loser.lastOnFrame = std::numeric_limits<std::int64_t>::min() / 2;
        }
    }
    std::erase_if(m_tracks, [&](Track& track) {
        if (!track.keyed && Sideband(track)) {
            return true;
        }
        const double silent = static_cast<double>(m_frame - track.lastOnFrame) * m_frameSeconds;
        if (silent > (track.keyed ? kKeyedSeconds : kCandidateSeconds) ||
            track.tracker.hz() < m_spectrum.HzOf(-1) ||
            track.tracker.hz() > m_spectrum.HzOf(m_spectrum.bins())) {
            if (track.keyed) {
                events.ended.push_back(track.id);
            }
            return true;
        }
        return false;
    });
    for (Track& track : m_tracks) {
        if (!track.keyed && track.tracker.Keyed() && !Sideband(track)) {
            track.keyed = true;
            events.keyed.push_back(track.id);
        }
    }
}

// Of two trackers on one tone, the one to let go. A keyed one stays if it
// was following the run of key-downs under way when the other's began.
// Otherwise it came onto a new transmission (by a jump, or the transmission
// stepping onto its tone) that the other had followed from its first
// marks, and whose record of the tone holds them. Of two alike, the one
// that heard it last stays, else the stronger.
SignalFinder::Track& SignalFinder::Loser(Track& a, Track& b) {
    if (a.keyed != b.keyed) {
        Track& keyed = a.keyed ? a : b;
        Track& other = a.keyed ? b : a;
        const bool following =
            keyed.runStartFrame <= other.runStartFrame && keyed.lastOnFrame >= other.runStartFrame;
        return following ? other : keyed;
    }
    if (b.lastOnFrame > a.lastOnFrame + 1) {
        return a;
    }
    if (a.lastOnFrame > b.lastOnFrame + 1) {
        return b;
    }
    return b.tracker.level() > a.tracker.level() ? a : b;
}

// A tracker started beside a signal's tone (a key-down smeared over
// several bins, or over the old and the new tone of a correction step) may
// take the signal over from one that followed it from its start and was
// not yet judged keyed (no channel heard it). The one that stays takes the
// other's record of the tone up to now, over the run the other followed
// and back to where that record was further off than a step from where the
// stayer began (another signal): the signal is then decoded from its first
// mark at the tones it had, not at the peak beside it where the stayer began.
void SignalFinder::Adopt(Track& stays, const Track& goes) const {
    if (stays.keyed || goes.keyed || goes.historyFirst >= stays.historyFirst ||
        stays.history.empty()) {
        return;
    }
    // goes.history[n] is the tone at frame goes.historyFirst + n; the two
    // records end at the same frame.
    const float began = stays.history.front();
    const auto run = static_cast<std::size_t>(std::clamp<std::int64_t>(
        goes.runStartFrame - goes.historyFirst, 0, static_cast<std::int64_t>(goes.history.size())));
    std::size_t from = goes.history.size();
    while (from > run && std::abs(goes.history[from - 1] - began) <= kJumpHz) {
        --from;
    }
    if (goes.historyFirst + static_cast<std::int64_t>(from) >= stays.historyFirst) {
        return;
    }
    stays.history.assign(goes.history.begin() + static_cast<std::ptrdiff_t>(from),
                         goes.history.end());
    stays.historyFirst = goes.historyFirst + static_cast<std::int64_t>(from);
    stays.createdFrame = std::min(stays.createdFrame, stays.historyFirst);
    stays.runStartFrame =
        std::min(stays.runStartFrame, std::max(goes.runStartFrame, stays.historyFirst));
}

bool SignalFinder::Sideband(const Track& track) const {
    const double reach = kGuardBins * m_spectrum.binHz();
    return std::any_of(m_tracks.begin(), m_tracks.end(), [&](const Track& other) {
        if (&other == &track) {
            return false;
        }
        const float strength = track.tracker.strength();
        const bool near = std::abs(other.tracker.hz() - track.tracker.hz()) <= reach;
        return (near && strength < kClickShare * other.tracker.strength()) ||
               (other.keyed && strength < kEchoShare * other.tracker.strength() &&
                Echoes(track, other));
    });
}

// Keyed down nearly only when a far stronger signal is: its keying sideband
// or an artefact of it (a lossy codec's noise follows the signal), anywhere.
bool SignalFinder::Echoes(const Track& track, const Track& other) const {
    const std::size_t window = std::min(track.tracker.window(), other.tracker.window());
    int on = 0;
    int together = 0;
    for (std::size_t ago = 0; ago < window; ++ago) {
        const bool down = track.tracker.OnAgo(ago);
        on += down ? 1 : 0;
        together += down && other.tracker.OnAgo(ago) ? 1 : 0;
    }
    return on > 0 && together >= kEchoOverlap * on;
}

const SignalFinder::Track* SignalFinder::Find(int id) const {
    for (const Track& track : m_tracks) {
        if (track.id == id) {
            return &track;
        }
    }
    return nullptr;
}

double SignalFinder::ToneAt(int id, double frame) const {
    const Track* track = Find(id);
    if (track == nullptr || track->history.empty()) {
        return 0;
    }
    // The nearest frame's tone: a slide moves it by little more than a hertz
    // a frame, and a correction step is placed to half a frame.
    const double last = static_cast<double>(track->history.size() - 1);
    const double at = std::clamp(frame - static_cast<double>(track->historyFirst), 0.0, last);
    return track->history[static_cast<std::size_t>(std::lround(at))];
}

std::vector<TrackView> SignalFinder::Tracks() const {
    std::vector<TrackView> views;
    views.reserve(m_tracks.size());
    for (const Track& track : m_tracks) {
        views.push_back({track.id, track.keyed, track.tracker.hz(), track.tracker.level(),
                         track.tracker.strength(), track.createdFrame, track.lastOnFrame,
                         track.runStartFrame});
    }
    return views;
}

}  // namespace vantrel::cw
