// Numbers as text for records: shortest round-trip form, point as decimal
// separator, whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vantrel {

// Room a number's text may take.
inline constexpr std::size_t kMaxNumberChars = 32;

// Writes the shortest text that reads back as the same double and returns
// its end. Needs kMaxNumberChars of room.
char* WriteNumber(char* out, double value);

// WriteNumber with a memory of recent values. Every channel value comes from
// a field of at most 16 bits and telemetry changes slowly, so a log repeats
// few distinct values, and looking their text up is far cheaper than
// working it out again.
class NumberTextCache {
public:
    NumberTextCache();

    char* Write(char* out, double value);

private:
    static constexpr int kIndexBits = 13;

    // Aligned to its size so that no entry straddles two cache lines.
    struct alignas(32) Entry {
        std::uint64_t bits;
        std::uint8_t length;  // 0: empty
        char text[23];
    };
    std::unique_ptr<Entry[]> m_entries;
};

}  // namespace vantrel
