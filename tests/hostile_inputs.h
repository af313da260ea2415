// Texts nobody should paste, and somebody will: the inputs of the hostile
// paste tests and their benchmark, built the same way for both.
#pragma once

#include <QString>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "worked_example.h"

namespace vantrel::hostile {

// The worked example beacon with its battery 1 voltage field (channel 5)
// set to raw.
inline std::string BeaconWithVoltage(unsigned raw) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    char digits[4];
    for (int digit = 0; digit < 4; ++digit) {
        digits[digit] = kDigits[(raw >> (12 - 4 * digit)) & 15u];
    }
    // Spaced: the window wraps a long line at its spaces, and one huge line
    // without any would only measure the text layout.
    return testing::Spaced(testing::WithField(5, std::string_view(digits, 4)));
}

struct HostileText {
    const char* name;
    QByteArray bytes;  // as they come from the clipboard, before decoding as UTF-8
    int beaconLines;   // lines a user sees that are beacons; -1: none can be known
};

inline QByteArray RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); i += 4) {
        const std::uint32_t word = generator();
        for (qsizetype k = 0; k < 4 && i + k < bytes.size(); ++k) {
            bytes[i + k] = char(word >> (8 * k));
        }
    }
    return bytes;
}

// 20 MB of noise, NUL bytes, lone CRs and invalid UTF-8 included. No beacon
// can hide in it by chance with this seed.
inline HostileText RandomNoise() {
    return {"random_20MB", RandomBytes(20u << 20, 20240917u), 0};
}

// 100 000 short lines, the way a decoder left running overnight prints them.
inline HostileText ManyLines() {
    QByteArray bytes;
    bytes.reserve(100000 * 24);
    for (int line = 0; line < 100000; ++line) {
        bytes += "E E TT 5NNT RST " + QByteArray::number(line) + "\r\n";
    }
    return {"lines_100000", bytes, 0};
}

// One line of 5 MB: beacons run together without line ends.
inline HostileText OneHugeLine() {
    const std::string beacon = BeaconWithVoltage(0x0250);
    QByteArray bytes;
    bytes.reserve((5 << 20) + qsizetype(beacon.size()));
    while (bytes.size() < (5 << 20)) {
        bytes += QByteArray::fromStdString(beacon);
    }
    return {"one_line_5MB", bytes, 0};
}

// One line of 1 MB without a single space: nowhere to wrap it at a word.
inline HostileText OneHugeWord() {
    const std::string beacon(testing::kWorkedExample);
    QByteArray bytes;
    bytes.reserve((1 << 20) + qsizetype(beacon.size()));
    while (bytes.size() < (1 << 20)) {
        bytes += QByteArray::fromStdString(beacon);
    }
    return {"one_word_1MB", bytes, 0};
}

// Beacons between lines of NUL bytes and broken UTF-8, and beacons spoiled
// by a NUL: only the clean ones and the one with a stray byte at an unused
// position count.
inline HostileText NulAndInvalidUtf8() {
    const std::string beacon = BeaconWithVoltage(0x0250);
    std::string spoiled = beacon;
    spoiled.insert(20, 1, '\0');  // one character too many
    std::string strayByte = beacon;
    strayByte[16] = '\xFF';  // character 15 of the beacon is never read; still one character
    const std::vector<std::string> lines = {
        std::string("\0\0\0\0", 4),
        beacon,
        "\xC3\x28 \xA0\xA1 \xE2\x28\xA1 \xF0\x28\x8C\xBC \xF8\xA1\xA1\xA1\xA1 \xED\xA0\x80",
        spoiled,
        strayByte,
        std::string(beacon) + std::string(1, '\0'),
        "\xEF\xBB\xBF" + beacon.substr(0, 40),
        beacon,
        std::string(1000, '\0'),
    };
    QByteArray bytes;
    for (const std::string& line : lines) {
        bytes += QByteArray::fromStdString(line) + "\r\n";
    }
    return {"nul_and_invalid_utf8", bytes, 3};
}

// More beacons than the store holds; each has its own voltage reading so
// that a frame shown from the wrong slot is seen.
inline HostileText BeyondTheStore() {
    QByteArray bytes;
    bytes.reserve(40000 * 80);
    for (int line = 0; line < 40000; ++line) {
        bytes += QByteArray::fromStdString(BeaconWithVoltage(unsigned(line))) + "\r\n";
    }
    return {"beacons_40000", bytes, 32767};
}

}  // namespace vantrel::hostile
