// The output formats of vantrel-decode's records. Each format is one class
// behind RecordFormat; RecordWriter numbers, buffers and writes whatever
// format it is given. A new format is one more class and one more row of
// RecordFormatNames' table.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "beacon_decoder.h"
#include "channel_table.h"
#include "number_text_cache.h"

namespace vantrel {

// One record: a beacon with where it was found and, when known, when it was
// heard. Fields are written in this order, the channels between snr_db and
// doubtful.
struct Record {
    std::uint64_t frame = 0;
    std::string_view source;  // as Source() gave it for this format
    std::uint64_t line = 0;
    std::optional<double> seconds;  // from the first sample; not finite is left out
    std::optional<double> snrDb;    // not finite is left out
    const DecodedBeacon* beacon = nullptr;
    std::optional<std::int64_t> utcMilliseconds;  // since 1970-01-01T00:00:00Z
};

// Room a record may take in front of its source name.
inline constexpr std::size_t kMaxRecordBytes =
    400 + kChannelCount * (kMaxNumberChars + 48) + 3 * kMaxNumberChars;

class RecordFormat {
public:
    virtual ~RecordFormat() = default;

    // What comes before the first record; may be empty.
    virtual std::string Header() const = 0;
    // The source name as records carry it, quoted or escaped for the format.
    virtual std::string Source(std::string_view name) const = 0;
    // Writes the record, its line end included, at out and returns its end.
    // Needs kMaxRecordBytes of room plus the size of the record's source.
    virtual char* Write(char* out, const Record& record) = 0;
};

// The format of that name (as --format takes it), or null when there is none.
std::unique_ptr<RecordFormat> MakeRecordFormat(std::string_view name);
// The names MakeRecordFormat knows, the default first.
std::span<const std::string_view> RecordFormatNames();

std::unique_ptr<RecordFormat> MakeCsvFormat();
std::unique_ptr<RecordFormat> MakeJsonLinesFormat();

namespace record_text {

// Appends text at out.
inline char* Put(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// "2026-12-13T08:41:07.300Z": always milliseconds, always 24 characters.
char* WriteUtc(char* out, std::int64_t utcMilliseconds);

// The value, or absent when it has none or is not finite: neither format
// has a number for infinity.
inline char* WriteMeasure(char* out, const std::optional<double>& value, std::string_view absent) {
    if (value && std::isfinite(*value)) {
        return WriteNumber(out, *value);
    }
    return Put(out, absent);
}

}  // namespace record_text

}  // namespace vantrel
