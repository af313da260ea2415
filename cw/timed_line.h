// The form in which a decoded line travels as text with its time, SNR and
// tone (vantrel-cw --timestamps, and the lines the window appends):
//     00:01:07.3<TAB>-7.5<TAB>712<TAB>QX1ZNVVANTREL...
// or, when the UTC time of the first sample is known,
//     2026-12-13T08:42:14.3Z<TAB>-7.5<TAB>712<TAB>QX1ZNVVANTREL...
// The text rule of the decoding layer reads both back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cw_decoder.h"

namespace vantrel::cw {

// startUtcMilliseconds: the UTC time of the first sample, in milliseconds
// since 1970-01-01T00:00:00Z, when known.
std::string FormatTimedLine(const DecodedLine& line,
                            std::optional<std::int64_t> startUtcMilliseconds);

}  // namespace vantrel::cw
