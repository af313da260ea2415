// Beacons as records for spreadsheets and scripts, in any RecordFormat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "beacon_line_scanner.h"
#include "record_format.h"

namespace vantrel {

// Numbers the beacons of all sources from 1 and writes one record each.
// Output is gathered in one buffer and written in large blocks.
class RecordWriter : public BeaconSink {
public:
    RecordWriter(std::unique_ptr<RecordFormat> format, std::FILE* out);

    // What the format puts before the first record (CSV's header row).
    void WriteHeader();
    // Names the source of the beacons that follow ("-" for standard input)
    // and, when known, the UTC time of its first sample.
    void BeginSource(std::string_view name,
                     std::optional<std::int64_t> startUtcMilliseconds = std::nullopt);

    // timing: what the beacon's line or the recording said of when and how
    // strong it was heard; without it, time, SNR and UTC are left empty.
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                     const LineTiming* timing) override;
    void InputStalled() override { Flush(); }

    // False once a write has failed; the reason is then in WriteError().
    bool Flush();
    int WriteError() const { return m_writeError; }

private:
    void Append(std::string_view text);

    std::unique_ptr<RecordFormat> m_format;
    std::FILE* m_out;
    // One block of output, filled in place: records are written straight
    // into it and never pass through strings of their own.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    char* m_end;
    std::string m_source;  // already quoted or escaped for the format
    std::optional<std::int64_t> m_startUtcMilliseconds;
    std::uint64_t m_frame = 0;
    int m_writeError = 0;
};

}  // namespace vantrel
