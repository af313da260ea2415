/*
 * Holds decoded beacons in 32767 slots allocated once and reused by each decoding pass. A pass
 * calls BeginPass, then Append per beacon, then EndPass. Append writes at the count and raises
 * m_highWater, and EndPass zeroes only the slots between the new count and that mark. Readers map
 * slot k to index k−1 without checking the count, so slots above it read as zeros once EndPass has
 * run.
 */
#include "frame_store.h"

#include <algorithm>

namespace vantrel {

// make_unique of an array value-initialises it, so each slot starts as a zero frame with no
// timing.
FrameStore::FrameStore() : m_slots(std::make_unique<Slot[]>(kSlotCount)) {}

std::optional<double> FrameStore::Value(int slot, int channel) const {
    const TelemetryFrame* frame = Frame(slot);
    if (frame == nullptr || channel < 0 || channel >= kChannelCount) {
        return std::nullopt;
    }
    return frame->values[std::size_t(channel)];
}

const TelemetryFrame* FrameStore::Frame(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return nullptr;
    }
    return &m_slots[std::size_t(slot - 1)].frame;
}

std::uint32_t FrameStore::FailedChannels(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return 0;
    }
    return m_slots[std::size_t(slot - 1)].failed;
}

std::uint32_t FrameStore::DoubtfulChannels(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return 0;
    }
    return m_slots[std::size_t(slot - 1)].doubtful;
}

const LineTiming* FrameStore::Timing(int slot) const {
    if (slot < 1 || slot > kSlotCount) {
        return nullptr;
    }
    const std::optional<LineTiming>& timing = m_slots[std::size_t(slot - 1)].timing;
    return timing ? &*timing : nullptr;
}

void FrameStore::BeginPass() {
    m_count = 0;
}

bool FrameStore::Append(const TelemetryFrame& frame, std::uint32_t failedChannels,
                        std::uint32_t doubtfulChannels, const std::optional<LineTiming>& timing) {
    if (m_count == kSlotCount) {
        return false;
    }
    m_slots[std::size_t(m_count)] = Slot{frame, failedChannels, doubtfulChannels, timing};
    ++m_count;
    m_highWater = std::max(m_highWater, m_count);
    return true;
}

// Example: a pass of 3 beacons leaves the mark at 3; a later pass of 1 clears indices 1 and 2 and
// sets the mark to 1.
void FrameStore::EndPass() {
    // Slots above the new count must read as never filled, without paying
    // for a full clear on every keystroke.
    std::fill(&m_slots[std::size_t(m_count)], &m_slots[std::size_t(m_highWater)], Slot{});
    m_highWater = m_count;
}

}  // namespace vantrel
