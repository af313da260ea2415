/*
 * Maps a channel number to a small constant table of code and message pairs and looks codes up in
 * it. TableOf chooses the table by channel, and a compile-time check keeps the explained flags of
 * ChannelTable in step with which channels have a table. IsExplainedChannel reads only the flag,
 * while StatusExplanation searches the table.
 */
#include "status_explanations.h"

#include <span>

#include "channel_table.h"

namespace vantrel {

namespace {

// The messages are string literals, so the string_views handed out stay valid for the whole run.
struct Explanation {
    int code;
    std::string_view message;
};

constexpr Explanation kModeErrorStatus[] = {
    {0, "Normal"},
    {3, "Battery Voltage is not read properly"},
    {12, "Mode switching voltage threshold is not read properly"},
    {48, "Previous satellite mode is not read properly"},
    {192, "Satellite mode is not switched properly"},
    {85, "Satellite mode becomes saving mode because satellite mode is not switched properly"},
};

constexpr Explanation kObcCmdStatus[] = {
    {0, "Normal"},
    {2, "SD card processing error (undefined parameter)"},
    {3, "SD card processing error (file open)"},
    {4, "SD card processing error (too many parameters)"},
    {5, "SD card processing error (I2C)"},
    {15, "Other error"},
    {58, "5.8GHz com module enable/disable check, enable"},
    {85, "5.8GHz com module enable/disable check, disable"},
    {240, "Time out error"},
    {242, "Command format error"},
    {243, "EEPROM address page error"},
    {244, "Over flow error"},
    {245, "Status error of module"},
    {246, "File open error"},
    {248, "Undefined parameter error"},
    {252, "Too many parameter error"},
};

constexpr Explanation kSelData1[] = {
    {16, "Still cutting"},
    {126, "finished cutting"},
};

constexpr Explanation kSelData2[] = {
    {0, "SubPower OFF"},
    {1, "SubPower ON"},
};

// Being constexpr lets the static_assert below call it; a channel without a table gets an empty
// span.
constexpr std::span<const Explanation> TableOf(int channel) {
    switch (channel) {
        case 1:
            return kModeErrorStatus;
        case 10:
            return kObcCmdStatus;
        case 15:
            return kSelData1;
        case 16:
            return kSelData2;
        default:
            return {};
    }
}

// A channel flagged as explained without messages would explain nothing; one
// with messages but no flag would never show them.
static_assert([] {
    for (int c = 0; c < kChannelCount; ++c) {
        // Equality fails the check both ways: a flagged channel with an empty table, or an
        // unflagged one with messages.
        if (ChannelTable[std::size_t(c)].explained == TableOf(c).empty()) {
            return false;
        }
    }
    return true;
}());

}  // namespace

bool IsExplainedChannel(int channel) {
    // Bounds are checked before indexing, so a negative channel or one at kChannelCount or above
    // gives false.
    return channel >= 0 && channel < kChannelCount && ChannelTable[std::size_t(channel)].explained;
}

std::optional<std::string_view> StatusExplanation(int channel, double code) {
    // A channel with no table scans nothing and gives nullopt; otherwise the first entry with an
    // equal code wins.
    for (const Explanation& entry : TableOf(channel)) {
        // The code arrives as a double, so only whole values can match: 12.0 in channel 1 finds
        // its message, 12.5 finds none.
        if (code == static_cast<double>(entry.code)) {
            return entry.message;
        }
    }
    return std::nullopt;
}

}  // namespace vantrel
