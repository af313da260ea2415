// The decoded beacons of the current input text: one slot per beacon line.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "channel_table.h"

namespace vantrel {

struct TelemetryFrame {
    std::array<double, kChannelCount> values{};
};

// What vantrel-cw --timestamps writes in front of a line, tab-separated:
// its time (an offset "HH:MM:SS.s", or with a known start a UTC time
// "YYYY-MM-DDTHH:MM:SS.sZ"), its SNR in dB and, where it names one, the
// tone in Hz:
//     00:01:07.3<TAB>-7.5<TAB>QX1ZNVVANTREL...
//     2026-12-13T08:42:14.3Z<TAB>-7.5<TAB>712<TAB>QX1ZNVVANTREL...
struct LineTiming {
    std::optional<double> seconds;                // from the first sample
    std::optional<std::int64_t> utcMilliseconds;  // since 1970-01-01T00:00:00Z
    double snrDb = 0;
    std::optional<double> toneHz;
};

// Slots are numbered 1..kSlotCount and allocated once. A decoding pass
// replaces the contents: after it, slot k holds the k-th beacon of the text
// and every slot above FrameCount() reads as zeros again.
class FrameStore {
public:
    static constexpr std::int16_t kSlotCount = 32767;

    FrameStore();

    std::int16_t FrameCount() const { return m_count; }

    // No value for a slot outside 1..kSlotCount or a channel outside 0..16.
    std::optional<double> Value(int slot, int channel) const;
    // Nullptr outside 1..kSlotCount.
    const TelemetryFrame* Frame(int slot) const;
    // Bit c set: channel c of that beacon failed to convert and holds 0.
    std::uint32_t FailedChannels(int slot) const;
    // Bit c set: channel c of that beacon was heard weakly.
    std::uint32_t DoubtfulChannels(int slot) const;
    // When and how strong the beacon was heard; nullptr when its line did
    // not say, or outside 1..kSlotCount.
    const LineTiming* Timing(int slot) const;

    // Starts a new decoding pass: the count goes back to 0.
    void BeginPass();
    // Appends one beacon; false (and nothing stored) once all slots are used.
    bool Append(const TelemetryFrame& frame, std::uint32_t failedChannels,
                std::uint32_t doubtfulChannels = 0,
                const std::optional<LineTiming>& timing = std::nullopt);
    // Ends a pass: clears slots that an earlier, longer pass left behind.
    void EndPass();

private:
    struct Slot {
        TelemetryFrame frame;
        std::uint32_t failed = 0;
        std::uint32_t doubtful = 0;
        std::optional<LineTiming> timing;
    };
    std::unique_ptr<Slot[]> m_slots;  // index 0 is slot 1
    std::int16_t m_count = 0;
    std::int16_t m_highWater = 0;  // slots above this are known to be zero
};

}  // namespace vantrel
