/*
 * Exercises the FrameStore pass cycle: BeginPass, then Append of one frame per beacon with its
 * failed-channel mask, then EndPass. Reads then go by 1-based slot and channel, and give no value
 * or null outside the slots and channels.
 */
#include "frame_store.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

// Every channel gets the same value, so slot i can be checked on any channel.
TelemetryFrame FrameOf(double value) {
    TelemetryFrame frame;
    frame.values.fill(value);
    return frame;
}

TEST(FrameStore, StartsEmptyWithAllSlotsZero) {
    FrameStore store;
    EXPECT_EQ(store.FrameCount(), 0);
    for (int slot : {1, 100, 101, int(FrameStore::kSlotCount)}) {
        EXPECT_EQ(store.Value(slot, 0), 0.0) << slot;
        EXPECT_EQ(store.Value(slot, 16), 0.0) << slot;
    }
}

// Slot 0 and channel 17 are outside; channel 16 is the last valid one.
TEST(FrameStore, AccessOutsideSlotsOrChannelsHasNoValue) {
    FrameStore store;
    store.BeginPass();
    store.Append(FrameOf(1), 0);
    store.EndPass();
    for (auto [slot, channel] : {std::pair{0, 0}, {-1, 0}, {32768, 0}, {1, -1}, {1, 17}}) {
        EXPECT_FALSE(store.Value(slot, channel).has_value()) << slot << "," << channel;
    }
    EXPECT_EQ(store.Frame(0), nullptr);
    EXPECT_EQ(store.Frame(32768), nullptr);
}

// Append returns false once every slot is filled, and the extra frame is dropped.
TEST(FrameStore, KeepsBeaconsBeyondAHundredAndStopsAtTheLastSlot) {
    FrameStore store;
    store.BeginPass();
    for (int i = 1; i <= FrameStore::kSlotCount; ++i) {
        ASSERT_TRUE(store.Append(FrameOf(i), 0));
    }
    EXPECT_FALSE(store.Append(FrameOf(-1), 0));
    store.EndPass();
    EXPECT_EQ(store.FrameCount(), FrameStore::kSlotCount);
    EXPECT_EQ(store.Value(101, 3), 101.0);
    EXPECT_EQ(store.Value(FrameStore::kSlotCount, 3), double(FrameStore::kSlotCount));
}

// A pass with no appends clears the failed masks that the pass before recorded.
TEST(FrameStore, RecordsFailedChannelsPerSlot) {
    FrameStore store;
    store.BeginPass();
    store.Append(FrameOf(1), 1u << 2);
    store.Append(FrameOf(1), 0);
    store.EndPass();
    EXPECT_EQ(store.FailedChannels(1), 1u << 2);
    EXPECT_EQ(store.FailedChannels(2), 0u);
    store.BeginPass();
    store.EndPass();
    EXPECT_EQ(store.FailedChannels(1), 0u);
}

}  // namespace
}  // namespace vantrel
