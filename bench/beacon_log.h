// Generated CW decoder logs for measuring the decoder and vantrel-decode.
#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Plausible beacons among the other text a CW decoder prints: calls,
// reports, beacons cut short and garbage. The same seed gives the same log.
class BeaconLogGenerator {
public:
    explicit BeaconLogGenerator(std::uint64_t seed) : m_state(seed) {}

    // Appends one line and its CR LF; 3 lines in 10 are beacons.
    void AppendLine(std::string& out);
    // Appends one beacon without spaces and without line end.
    void AppendDenseBeacon(std::string& out);

private:
    enum class Style { Spaced, Dense, LowerCase, Irregular };

    std::uint32_t Next();
    std::uint32_t Below(std::uint32_t bound) { return Next() % bound; }
    void AppendBeacon(std::string& out, Style style);
    void AppendNoise(std::string& out);

    std::uint64_t m_state;
};

}  // namespace vantrel
