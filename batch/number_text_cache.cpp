#include "number_text_cache.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace vantrel {

char* WriteNumber(char* out, double value) {
    // Most channels hold small whole numbers, which print faster as integers
    // and, below 100000, as the same digits the shortest form would give.
    if (value > -1e5 && value < 1e5 && value == std::trunc(value) &&
        !(value == 0 && std::signbit(value))) {
        return std::to_chars(out, out + kMaxNumberChars, static_cast<std::int32_t>(value)).ptr;
    }
    return std::to_chars(out, out + kMaxNumberChars, value).ptr;
}

NumberTextCache::NumberTextCache() : m_entries(std::make_unique<Entry[]>(1u << kIndexBits)) {}

char* NumberTextCache::Write(char* out, double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    Entry& entry = m_entries[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kIndexBits)];
    if (entry.length != 0 && entry.bits == bits) {
        std::memcpy(out, entry.text, sizeof entry.text);
        return out + entry.length;
    }
    char* const end = WriteNumber(out, value);
    const auto length = std::size_t(end - out);
    if (length <= sizeof entry.text) {
        entry.bits = bits;
        entry.length = std::uint8_t(length);
        std::memcpy(entry.text, out, length);
    }
    return end;
}

}  // namespace vantrel
