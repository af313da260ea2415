// Whole pasted texts through DecodeBeaconText, checked against judging the
// same text line by line, marked and timed lines among them.
#include <cstdint>
#include <string_view>

#include "beacon_decoder.h"
#include "frame_store.h"
#include "fuzz_check.h"

namespace {

using vantrel::FrameStore;
using vantrel::fuzz::Require;

// Checks the store against an independent split of the text at CR LF.
void CheckStoreMirrors(std::string_view text, const FrameStore& store) {
    int expected = 0;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find("\r\n", start);
        const auto line =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        const vantrel::JudgedLine judged = vantrel::JudgeBeaconLine(line);
        if (judged.verdict == vantrel::LineVerdict::Beacon) {
            if (expected == FrameStore::kSlotCount) {
                break;
            }
            ++expected;
            const auto* frame = store.Frame(expected);
            Require(frame != nullptr && frame->values == judged.beacon.frame.values,
                    "slot k holds the k-th beacon line");
            Require(store.FailedChannels(expected) == judged.beacon.failed &&
                        store.DoubtfulChannels(expected) == judged.beacon.doubtful,
                    "slot k records the failed and doubtful channels of the k-th beacon line");
            const vantrel::LineTiming* timing = store.Timing(expected);
            Require((timing != nullptr) == judged.timing.has_value() &&
                        (timing == nullptr ||
                         (timing->seconds == judged.timing->seconds &&
                          timing->utcMilliseconds == judged.timing->utcMilliseconds &&
                          timing->snrDb == judged.timing->snrDb)),
                    "slot k keeps the timing prefix of the k-th beacon line");
        }
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 2;
    }
    Require(store.FrameCount() == expected, "FrameCount is the number of beacon lines");
    Require(store.FrameCount() >= 0 && store.FrameCount() <= FrameStore::kSlotCount,
            "FrameCount stays within the store");
    if (expected < FrameStore::kSlotCount) {
        const auto* above = store.Frame(expected + 1);
        Require(above != nullptr && above->values == vantrel::TelemetryFrame{}.values &&
                    store.FailedChannels(expected + 1) == 0 &&
                    store.DoubtfulChannels(expected + 1) == 0 &&
                    store.Timing(expected + 1) == nullptr,
                "the slot above FrameCount reads as never filled");
    }
    Require(!store.Value(0, 0) && !store.Value(FrameStore::kSlotCount + 1, 0) &&
                !store.Value(1, -1) && !store.Value(1, vantrel::kChannelCount),
            "accesses outside the store yield no value");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The store is 32767 slots; allocating it per input would dominate the
    // run. Reusing it also carries each pass's leftovers into the next,
    // which is what the window does on every keystroke.
    static FrameStore store;
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    vantrel::DecodeBeaconText(text, store);
    CheckStoreMirrors(text, store);

    // A shorter text after a longer one, like deleting the end of a paste.
    const auto shorter = text.substr(0, text.size() / 2);
    vantrel::DecodeBeaconText(shorter, store);
    CheckStoreMirrors(shorter, store);
    return 0;
}
