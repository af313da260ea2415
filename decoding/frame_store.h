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

    // Starts a new decoding pass: the count goes back to 0.
    void BeginPass();
    // Appends one beacon; false (and nothing stored) once all slots are used.
    bool Append(const TelemetryFrame& frame, std::uint32_t failedChannels);
    // Ends a pass: clears slots that an earlier, longer pass left behind.
    void EndPass();

private:
    struct Slot {
        TelemetryFrame frame;
        std::uint32_t failed = 0;
    };
    std::unique_ptr<Slot[]> m_slots;  // index 0 is slot 1
    std::int16_t m_count = 0;
    std::int16_t m_highWater = 0;  // slots above this are known to be zero
};

}  // namespace vantrel
