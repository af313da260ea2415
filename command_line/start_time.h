// The UTC time of a recording's first sample, as both programs take it:
// given with --start, or, for live input from a pipe, the moment reading
// began.
#pragma once

#include <sys/stat.h>
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

namespace start_time_detail {

inline bool Digits(std::string_view text, std::size_t at, std::size_t count, int& value) {
    if (at + count > text.size()) {
        return false;
    }
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// The fraction after the point, up to nine digits, in milliseconds rounded
// to the nearest; nothing when it is not digits.
inline std::optional<int> FractionMilliseconds(std::string_view digits) {
    if (digits.empty() || digits.size() > 9) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    std::int64_t scale = 1;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
        scale *= 10;
    }
    return int((value * 1000 + scale / 2) / scale);
}

}  // namespace start_time_detail

// "YYYY-MM-DDTHH:MM:SSZ", optionally with a fraction of a second before the
// Z: milliseconds since 1970-01-01T00:00:00Z.
inline std::optional<std::int64_t> ParseUtcTime(std::string_view text) {
    using start_time_detail::Digits;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.size() < 20 || !text.ends_with('Z') || !Digits(text, 0, 4, year) || text[4] != '-' ||
        !Digits(text, 5, 2, month) || text[7] != '-' || !Digits(text, 8, 2, day) ||
        text[10] != 'T' || !Digits(text, 11, 2, hour) || text[13] != ':' ||
        !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second) ||
        hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    int milliseconds = 0;
    if (text.size() > 20) {
        const auto fraction =
            text[19] == '.'
                ? start_time_detail::FractionMilliseconds(text.substr(20, text.size() - 21))
                : std::nullopt;
        if (!fraction) {
            return std::nullopt;
        }
        milliseconds = *fraction;
    }
    const std::chrono::year_month_day date{std::chrono::year(year),
                                           std::chrono::month(unsigned(month)),
                                           std::chrono::day(unsigned(day))};
    if (!date.ok()) {
        return std::nullopt;
    }
    const std::int64_t dayStart = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::sys_days(date).time_since_epoch())
                                      .count();
    return dayStart + ((hour * 60 + minute) * 60 + second) * std::int64_t(1000) + milliseconds;
}

// Adds --start; start holds its value once parsed.
inline CLI::Option* AddStartOption(CLI::App& app, std::optional<std::int64_t>& start) {
    return app
        .add_option_function<std::string>(
            "--start", [&start](const std::string& text) { start = ParseUtcTime(text); },
            "UTC time of the first sample, as 2026-12-13T08:41:07Z (a fraction of a second "
            "may follow the seconds); for live input from a pipe it is the time reading began")
        ->check(CLI::Validator(
            [](const std::string& text) {
                return ParseUtcTime(text) ? std::string()
                                          : "not a UTC time like 2026-12-13T08:41:07Z: " + text;
            },
            "UTC"))
        ->type_name("UTC");
}

// Standard input that is no stored file (a pipe, a terminal, a socket) is
// live: its first sample is heard as reading begins.
inline bool IsLiveInput(std::FILE* in) {
    const int descriptor = fileno(in);
    struct stat status {};
    return descriptor >= 0 && fstat(descriptor, &status) == 0 && !S_ISREG(status.st_mode);
}

// The UTC time of the first sample of a source: the given start, else the
// wall clock now for live input, else unknown.
inline std::optional<std::int64_t> StartOfInput(std::optional<std::int64_t> given, bool live) {
    if (given || !live) {
        return given;
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vantrel
