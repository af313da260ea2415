// How fast beacons are decoded: a full input box for the window, and long
// logs for vantrel-decode.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "beacon_decoder.h"
#include "beacon_line_scanner.h"
#include "beacon_log.h"
#include "frame_store.h"
#include "record_writer.h"

namespace {

using vantrel::BeaconLogGenerator;

// As many beacons as the store holds, CR LF between them: what one
// keystroke in a full input box decodes.
void BM_DecodeBeaconText_FullStore(benchmark::State& state) {
    // The beacons come from a BeaconLogGenerator made with the fixed argument 7, and the text is
    // built once, outside the timed loop.
    BeaconLogGenerator generator(7);
    std::string text;
    // A CR LF goes only between beacons, so kSlotCount beacons carry kSlotCount - 1 separators and
    // no trailing line break.
    for (int i = 0; i < vantrel::FrameStore::kSlotCount; ++i) {
        if (i > 0) {
            text += "\r\n";
        }
        generator.AppendDenseBeacon(text);
    }
    // The store is made once and reused by every iteration, so the check after the loop sees what
    // the last decode left in it.
    vantrel::FrameStore store;
    for (auto _ : state) {
        vantrel::DecodeBeaconText(text, store);
        // Passing the frame count to DoNotOptimize keeps the decode from being dropped as having
        // no visible result.
        benchmark::DoNotOptimize(store.FrameCount());
    }
    // Any count other than kSlotCount means some beacon of the text did not end up in the store,
    // and the run reports an error instead of a timing.
    if (store.FrameCount() != vantrel::FrameStore::kSlotCount) {
        state.SkipWithError("beacons lost");
    }
    // Iterations times the text's length in bytes lets the report show bytes of beacon text
    // decoded per second.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
// Nine repetitions with aggregates only give mean, median and spread instead of nine separate
// rows.
BENCHMARK(BM_DecodeBeaconText_FullStore)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

// A generated log of 128 MiB in a temporary file, removed at the end.
class LogFile {
public:
    LogFile() {
        // mkstemp replaces the XXXXXX in the array with a unique name and creates the file, so
        // m_path must be copied after the call.
        char pattern[] = "/tmp/vantrel-bench-XXXXXX";
        const int descriptor = mkstemp(pattern);
        m_path = pattern;
        BeaconLogGenerator generator(1);
        std::string block;
        // Blocks are written until m_bytes reaches 128 << 20 = 134217728 bytes; each block takes
        // whole lines until it has at least 1 << 20 bytes, so the file can end slightly past 128
        // MiB.
        while (m_bytes < (std::size_t(128) << 20)) {
            block.clear();
            while (block.size() < (1u << 20)) {
                generator.AppendLine(block);
            }
            // A short or failed write stops generation before m_bytes counts that block.
            if (write(descriptor, block.data(), block.size()) != ssize_t(block.size())) {
                break;
            }
            m_bytes += block.size();
        }
        close(descriptor);
    }
    // Because Log() keeps the object in a function static, the file is unlinked at program exit.
    ~LogFile() { unlink(m_path.c_str()); }
    // Copying is deleted so that no two objects unlink the same path.
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::string& Path() const { return m_path; }
    std::size_t Bytes() const { return m_bytes; }

private:
    std::string m_path;
    std::size_t m_bytes = 0;
};

// The function-local static builds the file once, at the first call, and every benchmark shares
// it; each benchmark calls Log() before its timed loop, so generation is never timed.
const LogFile& Log() {
    static const LogFile log;
    return log;
}

// Counts the beacons DecodeStream reports and reads one value of each frame, so the decoding of
// that frame is not discarded.
class CountingSink : public vantrel::BeaconSink {
public:
    void BeaconFound(std::uint64_t, const vantrel::DecodedBeacon& beacon,
                     const vantrel::LineTiming*) override {
        ++m_beacons;
        benchmark::DoNotOptimize(beacon.frame.values[0]);
    }
    std::uint64_t Beacons() const { return m_beacons; }

private:
    std::uint64_t m_beacons = 0;
};

// What `wc -l` does: read the file and count line feeds.
void BM_CountLines(benchmark::State& state) {
    const LogFile& log = Log();
    // One 256 KiB buffer (1 << 18) is allocated once and reused by every read of every iteration.
    const auto chunk = std::make_unique<char[]>(1 << 18);
    for (auto _ : state) {
        const int descriptor = open(log.Path().c_str(), O_RDONLY);
        std::uint64_t lines = 0;
        // read returns 0 at end of file and -1 on error, and either one ends the loop.
        for (ssize_t got; (got = read(descriptor, chunk.get(), 1 << 18)) > 0;) {
            const char* position = chunk.get();
            const char* const end = position + got;
            // memchr searches only the rest of the chunk; stepping past each line feed keeps it
            // from being found again, and a null result moves on to the next chunk.
            while ((position = static_cast<const char*>(
                        std::memchr(position, '\n', std::size_t(end - position))))) {
                ++lines;
                ++position;
            }
        }
        close(descriptor);
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * log.Bytes()));
}
BENCHMARK(BM_CountLines)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Reading the log, judging every line and decoding its beacons, no output.
void BM_DecodeStream_NoOutput(benchmark::State& state) {
    const LogFile& log = Log();
    // Kept outside the loop, so the beacons counter shows the count of the last pass over the log.
    std::uint64_t beacons = 0;
    for (auto _ : state) {
        std::FILE* file = std::fopen(log.Path().c_str(), "rb");
        // A new sink per pass starts its count at zero.
        CountingSink sink;
        vantrel::DecodeStream(file, sink);
        std::fclose(file);
        beacons = sink.Beacons();
    }
    state.counters["beacons"] = double(beacons);
    state.SetBytesProcessed(std::int64_t(state.iterations() * log.Bytes()));
}
BENCHMARK(BM_DecodeStream_NoOutput)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same with CSV records written to /dev/null, as vantrel-decode does.
void BM_DecodeStream_CsvToDevNull(benchmark::State& state) {
    const LogFile& log = Log();
    // /dev/null is opened once for all iterations, so the figure covers formatting and write calls
    // but no storage.
    std::FILE* sinkFile = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::FILE* file = std::fopen(log.Path().c_str(), "rb");
        // Each pass builds a new writer and calls WriteHeader, BeginSource, DecodeStream and Flush
        // in that order.
        vantrel::RecordWriter writer(vantrel::MakeCsvFormat(), sinkFile);
        writer.WriteHeader();
        writer.BeginSource(log.Path());
        vantrel::DecodeStream(file, writer);
        writer.Flush();
        std::fclose(file);
    }
    std::fclose(sinkFile);
    state.SetBytesProcessed(std::int64_t(state.iterations() * log.Bytes()));
}
BENCHMARK(BM_DecodeStream_CsvToDevNull)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same as JSON Lines, whose records are longer.
void BM_DecodeStream_JsonlToDevNull(benchmark::State& state) {
    const LogFile& log = Log();
    std::FILE* sinkFile = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        std::FILE* file = std::fopen(log.Path().c_str(), "rb");
        vantrel::RecordWriter writer(vantrel::MakeJsonLinesFormat(), sinkFile);
        // Unlike the CSV run, no header is written before BeginSource.
        writer.BeginSource(log.Path());
        vantrel::DecodeStream(file, writer);
        writer.Flush();
        std::fclose(file);
    }
    std::fclose(sinkFile);
    state.SetBytesProcessed(std::int64_t(state.iterations() * log.Bytes()));
}
BENCHMARK(BM_DecodeStream_JsonlToDevNull)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

// Supplies main, which parses the benchmark flags and runs every benchmark registered above.
BENCHMARK_MAIN();
