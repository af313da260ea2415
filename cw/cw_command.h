// The vantrel-cw command: a recording in, the CW text heard in it out, one
// line per transmission.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vantrel::cw {

inline constexpr std::string_view kCwProgramName = "vantrel-cw";

// Runs the command as main() would and returns its exit status: 0 done, 1 an
// input that could not be read (told on err), 2 a usage error.
int RunCw(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err);

// "HH:MM:SS.s": the time from the first sample that --timestamps writes
// when the UTC time of the start is unknown.
std::string FormatTimestamp(double seconds);

}  // namespace vantrel::cw
