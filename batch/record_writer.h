// Beacons as records for spreadsheets and scripts: CSV or JSON Lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "beacon_line_scanner.h"
#include "channel_table.h"
#include "number_text_cache.h"

namespace vantrel {

enum class OutputFormat { Csv, Jsonl };

// Where and how strong a beacon was in a recording.
struct BeaconTiming {
    double seconds = 0;  // from the start of the recording to its first character
    double snrDb = 0;
};

// Numbers the beacons of all sources from 1 and writes one record each.
// Output is gathered in one buffer and written in large blocks.
class RecordWriter : public BeaconSink {
public:
    RecordWriter(OutputFormat format, std::FILE* out);

    // CSV starts with its header row; JSON Lines has none.
    void WriteHeader();
    // Names the source of the beacons that follow ("-" for standard input).
    void BeginSource(std::string_view name);

    // A beacon of a log: its time and SNR are empty (CSV) or null (JSON).
    void BeaconFound(std::uint64_t line, const DecodedBeacon& beacon) override;
    // A beacon heard in a recording.
    void TimedBeaconFound(std::uint64_t line, const DecodedBeacon& beacon,
                          const BeaconTiming& timing);
    void InputStalled() override { Flush(); }

    // False once a write has failed; the reason is then in WriteError().
    bool Flush();
    int WriteError() const { return m_writeError; }

private:
    void Append(std::string_view text);
    void WriteRecord(std::uint64_t line, const DecodedBeacon& beacon, const BeaconTiming* timing);

    OutputFormat m_format;
    std::FILE* m_out;
    // One block of output, filled in place: records are written straight
    // into it and never pass through strings of their own.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_capacity;
    char* m_end;
    std::string m_source;                               // already quoted or escaped for the format
    std::array<std::string, kChannelCount> m_jsonKeys;  // ,"key":
    NumberTextCache m_numbers;
    std::uint64_t m_frame = 0;
    int m_writeError = 0;
};

}  // namespace vantrel
