// When a buffer that only grows at its end should drop the samples at its
// front that are no longer needed.
#pragma once

#include <algorithm>
#include <cstdint>

namespace vantrel::cw {

// unneeded samples at the front, kept after them: dropped once they are more
// than least and more than those kept. Each drop moves what is kept, so the
// moving costs a bounded amount per sample however the buffer is fed.
inline bool WorthDropping(std::int64_t unneeded, std::int64_t kept, std::int64_t least) {
    return unneeded > std::max(least, kept);
}

}  // namespace vantrel::cw
