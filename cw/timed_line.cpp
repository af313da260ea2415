/*
 * Renders a decoded line as one text line: a time, then its SNR and tone, tab-separated, then the
 * text. With a known UTC start, the line's offset in seconds is added to it and printed as a UTC
 * date and time to a tenth of a second; without one, FormatTimestamp renders the offset.
 */
#include "timed_line.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "cw_command.h"

namespace vantrel::cw {
namespace {

// The prefix carries an SNR as a plain number; past this no measurement
// means anything, and an infinite SNR (no measurable noise) has no digits.
constexpr double kLargestSnrDb = 99.9;

std::string FormatUtc(std::int64_t utcMs) {
    using namespace std::chrono;
    // Rounds to the nearest tenth of a second, halves upward: 1234567 ms gives 12346 tenths.
    const auto tenths = static_cast<std::int64_t>(std::floor(double(utcMs) / 100.0 + 0.5));
    const sys_days day =
        floor<days>(sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(tenths * 100)));
    const year_month_day date(day);
    // Tenths since midnight, at 864000 a day: 12346 tenths prints as 00:20:34.6.
    const std::int64_t tenthsOfDay = tenths - day.time_since_epoch().count() * 864000;
    char text[48];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld.%lldZ", int(date.year()),
        unsigned(date.month()), unsigned(date.day()), static_cast<long long>(tenthsOfDay / 36000),
        static_cast<long long>(tenthsOfDay / 600 % 60),
        static_cast<long long>(tenthsOfDay / 10 % 60), static_cast<long long>(tenthsOfDay % 10));
    return text;
}

}  // namespace

std::string FormatTimedLine(const DecodedLine& line,
                            std::optional<std::int64_t> startUtcMilliseconds) {
    std::string out;
    if (startUtcMilliseconds) {
        // A negative start is clamped to the first sample.
        const double offset = std::max(0.0, line.startSeconds);
        out = FormatUtc(*startUtcMilliseconds +
                        static_cast<std::int64_t>(std::llround(offset * 1000)));
    } else {
        out = FormatTimestamp(line.startSeconds);
    }
    // A NaN SNR prints as 0.0, an infinite one as plus or minus 99.9.
    const double snr =
        std::isnan(line.snrDb) ? 0.0 : std::clamp(line.snrDb, -kLargestSnrDb, kLargestSnrDb);
    char figures[64];
    std::snprintf(figures, sizeof figures, "\t%.1f\t%.0f\t", snr, std::max(0.0, line.toneHz));
    out += figures;
    out += line.text;
    return out;
}

}  // namespace vantrel::cw
