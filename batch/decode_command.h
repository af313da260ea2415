// The vantrel-decode command: turns CW decoder logs and recordings into
// beacon records.
//
// This layer reads files and standard input, has the cw layer turn a
// recording into lines, finds the beacons with the decoding layer and writes
// them as CSV or JSON Lines. It holds no decoding rules of its own and knows
// nothing of the window program.
#pragma once

#include <cstdio>
#include <string_view>

namespace vantrel {

inline constexpr std::string_view kDecodeProgramName = "vantrel-decode";

// Runs the command on the given arguments and streams, as main() would, and
// returns its exit status: 0 done (also without any beacon), 1 a file could
// not be read or the output not written (the other files are still
// decoded), 2 a usage error.
int RunDecode(int argc, const char* const* argv, std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace vantrel
