/*
 * Picks a record format by name from one table of factories, builds the list of names from that
 * same table at compile time, and writes UTC times in ISO 8601 form with milliseconds for the
 * formats.
 */
#include "record_format.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>

namespace vantrel {
namespace {

struct NamedFormat {
    std::string_view name;
    std::unique_ptr<RecordFormat> (*make)();
};

// The first row is the default, as RecordFormatNames reports it.
constexpr std::array kFormats = {
    NamedFormat{"csv", MakeCsvFormat},
    NamedFormat{"jsonl", MakeJsonLinesFormat},
};

constexpr std::array<std::string_view, kFormats.size()> kFormatNames = [] {
    std::array<std::string_view, kFormats.size()> names{};
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        names[i] = kFormats[i].name;
    }
    return names;
}();

// The value must be 0 to 99, so 7 gives "07".
char* TwoDigits(char* out, unsigned value) {
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
}

}  // namespace

std::unique_ptr<RecordFormat> MakeRecordFormat(std::string_view name) {
    for (const NamedFormat& format : kFormats) {
        if (format.name == name) {
            return format.make();
        }
    }
    // An unknown name gives null, and RunDecode passes only names that its option check accepted.
    return nullptr;
}

std::span<const std::string_view> RecordFormatNames() {
    return kFormatNames;
}

namespace record_text {

char* WriteUtc(char* out, std::int64_t utcMilliseconds) {
    using namespace std::chrono;
    const sys_time<milliseconds> time{milliseconds(utcMilliseconds)};
    const sys_days day = floor<days>(time);
    const year_month_day date(day);
    // floor<days> keeps this non-negative even before 1970: -1 ms falls on 1969-12-31 with
    // 86399999 ms of the day, written 23:59:59.999.
    const auto ofDay = std::uint64_t((time - day).count());
    const int year = int(date.year());
    if (year >= 0 && year <= 9999) {
        const auto yearDigits = unsigned(year);
        // Four digits with leading zeros, so 2026 is written as 20 then 26, and year 5 as 0005.
        out = TwoDigits(out, yearDigits / 100);
        out = TwoDigits(out, yearDigits % 100);
    } else {
        // Outside the four-digit years: not a time anyone meant, but still
        // the right one.
        out = std::to_chars(out, out + kMaxNumberChars, year).ptr;
    }
    *out++ = '-';
    out = TwoDigits(out, unsigned(date.month()));
    *out++ = '-';
    out = TwoDigits(out, unsigned(date.day()));
    *out++ = 'T';
    // For example 3723004 ms of the day gives 1 hour, 62 % 60 = 2 minutes, 3723 % 60 = 3 seconds
    // and 4 ms, written 01:02:03.004.
    out = TwoDigits(out, unsigned(ofDay / 3'600'000));
    *out++ = ':';
    out = TwoDigits(out, unsigned(ofDay / 60'000 % 60));
    *out++ = ':';
    out = TwoDigits(out, unsigned(ofDay / 1000 % 60));
    *out++ = '.';
    const auto milli = unsigned(ofDay % 1000);
    *out++ = char('0' + milli / 100);
    out = TwoDigits(out, milli % 100);
    *out++ = 'Z';
    return out;
}

}  // namespace record_text
}  // namespace vantrel
