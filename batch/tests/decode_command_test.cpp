/*
 * Runs the vantrel-decode command end to end, mostly through RunTool, which returns its status,
 * standard output and standard error. Each CSV or JSON record of the example log is checked
 * against DecodeBeaconLine on its line, and frames keep numbering across sources. Further tests
 * cover doubt marks, line times and UTC with and without --start, and the note about damaged
 * lines. They also cover standard input, line ends, unreadable sources, usage errors, quoting of
 * source names, a full output device, and records flushed from a live pipe before input ends.
 */
#include "decode_command.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "beacon_decoder.h"
#include "record_writer.h"
#include "run_decode.h"
#include "start_time.h"
#include "worked_example.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

using namespace std::string_literals;

const std::string kDense(testing::kWorkedExample);
const std::string kSpaced(testing::kWorkedExampleSpaced);

// The example's lines, as the decoder is to judge them.
std::vector<std::string> ExampleLines() {
    // The example ends with CR LF, so the split leaves an empty last piece; dropping it makes
    // index + 1 the line number.
    auto lines = Split(ReadFile(kExample), "\r\n");
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// Cell order: frame, source, line, time, snr_db, one cell per ChannelTable entry in table order,
// then doubtful and utc. That puts channel c in cell 5 + c.
std::string CsvHeader() {
    std::string header = "frame,source,line,time,snr_db";
    for (const ChannelInfo& info : ChannelTable) {
        header += ',';
        header += info.recordKey;
    }
    return header + ",doubtful,utc";
}

// Every row holds what the decoder made of its line, and a failed channel
// is an empty cell.
void ExpectCsvRowsMatchExample(const std::string& csv, const std::string& source,
                               std::size_t firstFrame = 1) {
    const auto lines = ExampleLines();
    auto rows = Split(csv, "\r\n");
    // Every row ends with CR LF, the last one included, so the split ends with an empty piece.
    ASSERT_EQ(rows.back(), "");
    rows.pop_back();
    ASSERT_EQ(rows.size(), 1 + kExampleBeacons);
    EXPECT_EQ(rows[0], CsvHeader());
    std::size_t row = 1;
    // Walks the log lines in order; each line DecodeBeaconLine accepts must be the next row, so no
    // beacon may be skipped or added.
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const auto beacon = DecodeBeaconLine(lines[number - 1]);
        if (!beacon) {
            continue;
        }
        ASSERT_LT(row, rows.size());
        const auto cells = Split(rows[row], ",");
        ASSERT_EQ(cells.size(), kRecordCells) << rows[row];
        // Frames start at firstFrame and rise by one per row, so a second source can continue the
        // numbering.
        EXPECT_EQ(cells[0], std::to_string(firstFrame + row - 1));
        EXPECT_EQ(cells[1], source);
        EXPECT_EQ(cells[2], std::to_string(number));
        // A log has no time, SNR or UTC, and no doubt.
        EXPECT_EQ(cells[3], "");
        EXPECT_EQ(cells[4], "");
        EXPECT_EQ(cells[kRecordCells - 2], "");
        EXPECT_EQ(cells[kRecordCells - 1], "");
        for (int c = 0; c < kChannelCount; ++c) {
            const std::string& cell = cells[std::size_t(5 + c)];
            // failed is a bit mask with bit c set for channel c.
            if (beacon->failed & (1u << c)) {
                EXPECT_EQ(cell, "") << "channel " << c;
            } else {
                // Exact equality: the printed text must parse back to the very double the decoder
                // produced.
                EXPECT_EQ(std::strtod(cell.c_str(), nullptr), beacon->frame.values[std::size_t(c)])
                    << "channel " << c << ": " << cell;
            }
        }
        ++row;
    }
}

TEST(DecodeCommandTest, WritesCsvOfTheExampleLog) {
    const Outcome outcome = RunTool({kExample});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, kExampleDamagedNote);
    ExpectCsvRowsMatchExample(outcome.out, kExample);
    // One beacon of the example has a thermistor reading of 0.
    EXPECT_NE(outcome.out.find(",10,,,5,0,,27,45,"), std::string::npos);
}

TEST(DecodeCommandTest, WritesJsonLinesOfTheExampleLog) {
    const Outcome outcome = RunTool({"--format", "jsonl", kExample});
    EXPECT_EQ(outcome.status, 0);
    const auto lines = ExampleLines();
    // Each record is one line ending in LF, so the split ends with an empty piece.
    auto records = Split(outcome.out, "\n");
    ASSERT_EQ(records.back(), "");
    records.pop_back();
    ASSERT_EQ(records.size(), kExampleBeacons);

    // The JSON keys must come in the same order as the CSV columns. ordered_json keeps the order
    // they were written in.
    std::vector<std::string> keys = {"frame", "source", "line", "time", "snr_db"};
    for (const ChannelInfo& info : ChannelTable) {
        keys.emplace_back(info.recordKey);
    }
    keys.insert(keys.end(), {"doubtful", "utc"});
    std::size_t frame = 0;
    std::size_t failedSeen = 0;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const auto beacon = DecodeBeaconLine(lines[number - 1]);
        if (!beacon) {
            continue;
        }
        // frame counts the records read so far, so after the increment it is the 1-based frame the
        // record must carry.
        const auto record = nlohmann::ordered_json::parse(records[frame++]);
        std::vector<std::string> recordKeys;
        for (const auto& item : record.items()) {
            recordKeys.push_back(item.key());
        }
        EXPECT_EQ(recordKeys, keys);
        EXPECT_EQ(record["frame"], frame);
        EXPECT_EQ(record["source"], kExample);
        EXPECT_EQ(record["line"], number);
        EXPECT_TRUE(record["time"].is_null());
        EXPECT_TRUE(record["snr_db"].is_null());
        EXPECT_EQ(record["doubtful"], nlohmann::ordered_json::array());
        EXPECT_TRUE(record["utc"].is_null());
        for (int c = 0; c < kChannelCount; ++c) {
            const auto& value = record[std::string(ChannelTable[std::size_t(c)].recordKey)];
            if (beacon->failed & (1u << c)) {
                ++failedSeen;
                EXPECT_TRUE(value.is_null()) << "channel " << c;
            } else {
                EXPECT_EQ(value.get<double>(), beacon->frame.values[std::size_t(c)])
                    << "channel " << c;
            }
        }
    }
    // Exactly one failed channel occurs across the whole example, so the null path is tested once.
    EXPECT_EQ(failedSeen, 1u);
}

// The worked example with a doubt mark behind the characters at these
// 0-based positions of the dense line.
std::string Marked(std::initializer_list<std::size_t> positions) {
    std::string line;
    for (std::size_t k = 0; k < kDense.size(); ++k) {
        line += kDense[k];
        if (std::find(positions.begin(), positions.end(), k) != positions.end()) {
            line += '*';
        }
    }
    return line;
}

// Marked and timed lines: the records carry the doubt, the prefix's time and
// SNR, and the UTC time where the start or the prefix gives it.
struct TimedCase {
    const char* name;
    std::string line;
    std::vector<std::string> args;
    std::string time, snr, doubtful, utc;  // CSV cells
    nlohmann::json jsonDoubtful, jsonUtc;
};

std::vector<TimedCase> MarkedAndTimedCases() {
    // Battery temperature at 18-21 (index 17), TX temperature at 52 (index 51).
    const std::string marked = Marked({17, 19, 51});
    const std::vector<std::string> start = {"--start", "2026-12-13T08:41:07Z"};
    // With --start 08:41:07, an offset of 00:01:07.3 gives 67.3 s and UTC 08:42:14.300. A UTC
    // prefix of 08:42:14.3 gives back 67.3 s from that start. Without a start, only the form the
    // line itself gives is filled. A plain line stays empty even with a start.
    return {
        {"marked",
         marked,
         {},
         "",
         "",
         "battery_temp_c tx_temp_c",
         "",
         {"battery_temp_c", "tx_temp_c"},
         nullptr},
        {"timed",
         "00:01:07.3\t-7.5\t712\t" + kSpaced,
         {},
         "67.3",
         "-7.5",
         "",
         "",
         nlohmann::json::array(),
         nullptr},
        {"timed from a known start", "00:01:07.3\t-7.5\t712\t" + kSpaced, start, "67.3", "-7.5", "",
         "2026-12-13T08:42:14.300Z", nlohmann::json::array(), "2026-12-13T08:42:14.300Z"},
        {"UTC prefix, marked",
         "2026-12-13T08:42:14.3Z\t3\t" + Marked({13}),
         {},
         "",
         "3",
         "satellite_mode",
         "2026-12-13T08:42:14.300Z",
         {"satellite_mode"},
         "2026-12-13T08:42:14.300Z"},
        {"UTC prefix from a known start", "2026-12-13T08:42:14.3Z\t3\t" + kDense, start, "67.3",
         "3", "", "2026-12-13T08:42:14.300Z", nlohmann::json::array(), "2026-12-13T08:42:14.300Z"},
        {"a plain line from a known start", kSpaced, start, "", "", "", "", nlohmann::json::array(),
         nullptr},
    };
}

TEST(DecodeCommandTest, WritesDoubtTimeAndUtcOfMarkedAndTimedLines) {
    for (const auto& c : MarkedAndTimedCases()) {
        SCOPED_TRACE(c.name);
        auto args = c.args;
        args.push_back("-");
        const Outcome csv = RunTool(args, "CQ\r\n" + c.line + "\r\n");
        EXPECT_EQ(csv.status, 0);
        EXPECT_EQ(csv.err, "");
        const auto rows = Split(csv.out, "\r\n");
        ASSERT_EQ(rows.size(), 3u) << csv.out;
        const auto cells = Split(rows[1], ",");
        ASSERT_EQ(cells.size(), kRecordCells);
        EXPECT_EQ(cells[2], "2");
        EXPECT_EQ(cells[3], c.time);
        EXPECT_EQ(cells[4], c.snr);
        EXPECT_EQ(cells[kRecordCells - 2], c.doubtful);
        EXPECT_EQ(cells[kRecordCells - 1], c.utc);
        // The values are the unmarked line's.
        const auto beacon = DecodeBeaconLine(kDense);
        EXPECT_EQ(std::strtod(cells[5 + 2].c_str(), nullptr), beacon->frame.values[2]);

        // Inserted at the front so that "-" stays the last argument.
        args.insert(args.begin(), {"--format", "jsonl"});
        const Outcome jsonl = RunTool(args, "CQ\r\n" + c.line + "\r\n");
        const auto record = nlohmann::json::parse(jsonl.out);
        EXPECT_EQ(record["doubtful"], c.jsonDoubtful);
        EXPECT_EQ(record["utc"], c.jsonUtc);
    }
}

TEST(DecodeCommandTest, SaysHowManyLinesBeganAsABeaconButWereNone) {
    // Kept: the full beacon. Counted as damaged: 40 characters, one character too many, and a
    // timed line of 20 characters. Neither: "QX1ZNV", which is shorter than the header. So 3 are
    // damaged and one record is written.
    const std::string log = kDense + "\r\n" + kDense.substr(0, 40) + "\r\n" + kDense + "0\r\n" +
                            "00:00:03.0\t-2\t" + kDense.substr(0, 20) + "\r\nQX1ZNV\r\n";
    const Outcome outcome = RunTool({"--format", "jsonl"}, log);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(Split(outcome.out, "\n").size(), 2u);
    EXPECT_EQ(outcome.err,
              "vantrel-decode: 3 lines began with the beacon header but had too few "
              "or too many characters to be read as a beacon\n");
    // A count of one takes the singular "line".
    EXPECT_EQ(RunTool({}, kDense.substr(0, 58)).err,
              "vantrel-decode: 1 line began with the beacon header but had too few or too many "
              "characters to be read as a beacon\n");
}

TEST(DecodeCommandTest, RejectsAStartThatIsNoUtcTime) {
    // No Z, a space for T, 30 February, hour 24, a dot without digits, and a word. Each gives
    // status 2 and no output at all, not even a CSV header.
    for (const char* start : {"2026-12-13T08:41:07", "2026-12-13 08:41:07Z", "2026-02-30T00:00:00Z",
                              "2026-12-13T24:00:00Z", "2026-12-13T08:41:07.Z", "now"}) {
        SCOPED_TRACE(start);
        const Outcome outcome = RunTool({"--start", start, kExample});
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
    }
}

TEST(StartTimeTest, ReadsUtcTimesWithAndWithoutFraction) {
    // Fractions are rounded to the millisecond: .9996 carries into the next second, and .123456789
    // gives 123. Times before 1970 are negative, as in 0.5 s earlier giving -500. A leap day is
    // accepted.
    const std::pair<const char*, std::int64_t> cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"2026-12-13T08:41:07Z", 1'797'151'267'000},
        {"2026-12-13T08:41:07.3Z", 1'797'151'267'300},
        {"2026-12-13T08:41:07.25Z", 1'797'151'267'250},
        {"2026-12-13T08:41:07.123456789Z", 1'797'151'267'123},
        {"2026-12-13T08:41:07.9996Z", 1'797'151'268'000},
        {"1969-12-31T23:59:59.5Z", -500},
        {"2028-02-29T12:00:00Z", 1'835'438'400'000},
    };
    for (const auto& [text, milliseconds] : cases) {
        EXPECT_EQ(ParseUtcTime(text), milliseconds) << text;
    }
}

// Offsets in timed text count from the first sample the CW decoder read,
// not from when this side began reading: through a pipe they give a UTC time
// only with a start, never the wall clock.
TEST(DecodeCommandTest, OffsetTimedTextThroughAPipeHasAUtcTimeOnlyWithAStart) {
    const std::string line = "00:00:10.0\t-3.5\t" + kDense + "\n";
    for (const bool withStart : {false, true}) {
        SCOPED_TRACE(withStart ? "with --start" : "without --start");
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        // The whole line is in the pipe and its write end closed before the tool runs, so the tool
        // reads one line and then end of input. Start 08:41:07 plus 10 s gives 08:41:17.000.
        ASSERT_EQ(write(input[1], line.data(), line.size()), ssize_t(line.size()));
        close(input[1]);
        std::FILE* in = fdopen(input[0], "rb");
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        std::vector<const char*> argv = {"vantrel-decode", "--format", "jsonl"};
        if (withStart) {
            argv.insert(argv.end(), {"--start", "2026-12-13T08:41:07Z"});
        }
        argv.push_back("-");
        EXPECT_EQ(RunDecode(int(argv.size()), argv.data(), in, out, err), 0);
        const auto record = nlohmann::json::parse(ReadAll(out));
        std::fclose(in);
        std::fclose(out);
        std::fclose(err);
        EXPECT_EQ(record["time"], 10.0);
        if (withStart) {
            EXPECT_EQ(record["utc"], "2026-12-13T08:41:17.000Z");
        } else {
            EXPECT_TRUE(record["utc"].is_null()) << record;
        }
    }
}

TEST(DecodeCommandTest, ReadsStandardInputWithoutFileOrForDash) {
    const std::string log = ReadFile(kExample);
    // No argument and "-" both read standard input, and both name the source "-".
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-"}}) {
        const Outcome outcome = RunTool(args, log);
        EXPECT_EQ(outcome.status, 0);
        ExpectCsvRowsMatchExample(outcome.out, "-");
    }
}

TEST(DecodeCommandTest, GivesTheSameRecordsForLfAsForCrLf) {
    const std::string crlf = ReadFile(kExample);
    std::string lf;
    for (const auto& line : ExampleLines()) {
        lf += line + "\n";
    }
    // Guards the test: the example must really be CR LF, or both runs would read the same text.
    ASSERT_NE(lf, crlf);
    for (const char* format : {"csv", "jsonl"}) {
        EXPECT_EQ(RunTool({"--format", format}, lf).out, RunTool({"--format", format}, crlf).out);
    }
}

TEST(DecodeCommandTest, ReportsAnUnreadableFileAndDecodesTheOthers) {
    const std::string missing = VANTREL_SOURCE_DIR "/examples/no-such-log.txt";
    // The missing file gives ENOENT and the directory gives EISDIR. Both are reported, the status
    // is 1, and both copies of the example are still decoded. The damaged count is summed over the
    // two copies.
    const Outcome outcome = RunTool({kExample, missing, VANTREL_SOURCE_DIR, kExample});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "vantrel-decode: " + missing + ": " + std::strerror(ENOENT) +
                               "\nvantrel-decode: " VANTREL_SOURCE_DIR ": " +
                               std::strerror(EISDIR) +
                               "\nvantrel-decode: 4 lines began with the beacon header but had too "
                               "few or too many characters to be read as a beacon\n");
    // Frames go on numbering across sources.
    const auto rows = Split(outcome.out, "\r\n");
    // Header, two copies of the beacons, and the empty last piece. Frame 7 opens the second copy,
    // and row 2 × kExampleBeacons is frame 12.
    ASSERT_EQ(rows.size(), 2 + 2 * kExampleBeacons);
    EXPECT_EQ(rows[1].substr(0, 2), "1,");
    EXPECT_EQ(rows[1 + kExampleBeacons].substr(0, 2), "7,");
    EXPECT_EQ(rows[2 * kExampleBeacons].substr(0, 3), "12,");
}

TEST(DecodeCommandTest, RejectsWrongUsageWithStatus2AndTheUsage) {
    const std::vector<std::vector<std::string>> usages = {
        {"--format", "xml", kExample}, {"--format"}, {"--bogus"}, {"-x", kExample}};
    for (const auto& args : usages) {
        SCOPED_TRACE(args.front());
        const Outcome outcome = RunTool(args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        // rfind from 0 finds a match only at index 0, so it tests that the error text begins with
        // the program name.
        EXPECT_EQ(outcome.err.rfind("vantrel-decode: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("Usage: vantrel-decode"), std::string::npos) << outcome.err;
    }
}

TEST(DecodeCommandTest, PrintsVersionAndHelp) {
    const Outcome version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantrel-decode " VANTREL_VERSION "\n");

    // Help goes to standard output with nothing on standard error, unlike the usage shown for
    // wrong arguments.
    const Outcome help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* item : {"Usage: vantrel-decode", "--format", "jsonl", "FILE", "--version"}) {
        EXPECT_NE(help.out.find(item), std::string::npos) << item;
    }
}

TEST(DecodeCommandTest, SucceedsWithoutBeacons) {
    // CSV writes its header row even without beacons; JSON Lines writes nothing for empty input.
    const Outcome csv = RunTool({"-"}, "CQ CQ DE QZ9XR K\r\n");
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.out, CsvHeader() + "\r\n");
    const Outcome jsonl = RunTool({"--format", "jsonl"}, "");
    EXPECT_EQ(jsonl.status, 0);
    EXPECT_EQ(jsonl.out, "");
}

TEST(DecodeCommandTest, SurvivesBinaryJunkAndHugeLines) {
    std::string log = kDense + "\r\n";
    log += std::string(24 << 20, '\0') + "\r\n";          // line 2
    log += "\xFF\xFE\xC3(\x80 QX1ZNVVANTREL\0\0\r\r\n"s;  // line 3
    log += std::string(8 << 20, ' ') + kDense + "\n";     // line 4
    log += kDense;                                        // line 5, no line end
    const Outcome outcome = RunTool({"--format", "jsonl"}, log);
    EXPECT_EQ(outcome.status, 0);
    auto records = Split(outcome.out, "\n");
    ASSERT_EQ(records.size(), 4u);
    for (const auto& [record, line] : {std::pair{0, 1}, {1, 4}, {2, 5}}) {
        EXPECT_EQ(nlohmann::json::parse(records[std::size_t(record)])["line"], line);
    }
}

TEST(DecodeCommandTest, QuotesAndEscapesSourceNames) {
    // mkdtemp creates a fresh directory from the XXXXXX pattern, which keeps the test's files
    // apart from all others.
    char pattern[] = "/tmp/vantrel-decode-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    const std::string csvName = (directory / "pass 1, \"dawn\".txt").string();
    const std::string jsonName = (directory / "back\\slash \"q\" \xFF.txt").string();
    for (const auto& name : {csvName, jsonName}) {
        std::ofstream(name, std::ios::binary) << kDense;
    }

    const Outcome csv = RunTool({csvName});
    // The comma and quotes force the CSV cell into quotes, with each inner quote doubled.
    EXPECT_NE(csv.out.find("\r\n1,\"" + directory.string() + "/pass 1, \"\"dawn\"\".txt\",1,,,5,"),
              std::string::npos)
        << csv.out;

    const Outcome jsonl = RunTool({"--format", "jsonl", jsonName});
    const auto record = nlohmann::json::parse(jsonl.out);
    // After parsing, backslash and quotes come back as they were, and the byte 0xFF, which is not
    // UTF-8, reads as U+FFFD.
    EXPECT_EQ(record["source"], directory.string() + "/back\\slash \"q\" \xEF\xBF\xBD.txt");
    std::filesystem::remove_all(directory);
}

TEST(DecodeCommandTest, ReportsOutputThatCannotBeWritten) {
    // Every write to /dev/full fails with ENOSPC. The tool must report that against standard
    // output and end with status 1.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    const Outcome outcome = RunTool({kExample}, {}, full);
    std::fclose(full);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              std::string("vantrel-decode: standard output: ") + std::strerror(ENOSPC) + "\n");
}

// A record must come out while the input pipe is still open, within 10 s. Records may not wait for
// the buffer to fill or for input to end.
TEST(DecodeCommandTest, PassesOnBeaconsOfALiveFeedAsTheyArrive) {
    int input[2];
    int output[2];
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
    std::FILE* in = fdopen(input[0], "rb");
    std::FILE* out = fdopen(output[1], "wb");
    std::FILE* err = std::tmpfile();
    int status = -1;
    std::thread tool([&] {
        const char* argv[] = {"vantrel-decode", "--format", "jsonl"};
        status = RunDecode(3, argv, in, out, err);
        // Closing out gives the read end end of file once the tool is done.
        std::fclose(out);
    });

    // The receiver has sent one beacon and is still listening.
    const std::string beacon = kDense + "\r\n";
    ASSERT_EQ(write(input[1], beacon.data(), beacon.size()), ssize_t(beacon.size()));
    pollfd ready{output[0], POLLIN, 0};
    const bool recordArrived = poll(&ready, 1, 10'000) == 1;
    std::string record(4096, '\0');
    if (recordArrived) {
        record.resize(std::size_t(read(output[0], record.data(), record.size())));
    }

    // Closing the input ends the tool's run. It is joined before the output read end is closed, so
    // its last writes never go to a pipe without a reader.
    close(input[1]);
    tool.join();
    close(output[0]);
    std::fclose(in);
    std::fclose(err);
    ASSERT_TRUE(recordArrived);
    EXPECT_EQ(record.rfind("{\"frame\":1,\"source\":\"-\",\"line\":1,\"time\":null,", 0), 0u)
        << record;
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace vantrel
