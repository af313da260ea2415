// Explanations of the status codes of the channels that ChannelTable marks
// as explained.
#pragma once

#include <optional>
#include <string_view>

namespace vantrel {

// True for the channels whose value box explains its code: their row in
// ChannelTable says so.
bool IsExplainedChannel(int channel);

// The message for a whole code of one of those channels; codes are not bit
// fields, so only an exact match counts (15 in channel 1 has no message).
std::optional<std::string_view> StatusExplanation(int channel, double code);

}  // namespace vantrel
