#include "decode_command.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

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
#include "worked_example.h"

namespace vantrel {
namespace {

using namespace vantrel::testing;

using namespace std::string_literals;

const std::string kDense(testing::kWorkedExample);

// The example's lines, as the decoder is to judge them.
std::vector<std::string> ExampleLines() {
    auto lines = Split(ReadFile(kExample), "\r\n");
    if (lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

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
    ASSERT_EQ(rows.back(), "");
    rows.pop_back();
    ASSERT_EQ(rows.size(), 1 + kExampleBeacons);
    EXPECT_EQ(rows[0], CsvHeader());
    std::size_t row = 1;
    for (std::size_t number = 1; number <= lines.size(); ++number) {
        const auto beacon = DecodeBeaconLine(lines[number - 1]);
        if (!beacon) {
            continue;
        }
        ASSERT_LT(row, rows.size());
        const auto cells = Split(rows[row], ",");
        ASSERT_EQ(cells.size(), kRecordCells) << rows[row];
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
            if (beacon->failed & (1u << c)) {
                EXPECT_EQ(cell, "") << "channel " << c;
            } else {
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
    auto records = Split(outcome.out, "\n");
    ASSERT_EQ(records.back(), "");
    records.pop_back();
    ASSERT_EQ(records.size(), kExampleBeacons);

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
    EXPECT_EQ(failedSeen, 1u);
}

TEST(DecodeCommandTest, ReadsStandardInputWithoutFileOrForDash) {
    const std::string log = ReadFile(kExample);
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
    ASSERT_NE(lf, crlf);
    for (const char* format : {"csv", "jsonl"}) {
        EXPECT_EQ(RunTool({"--format", format}, lf).out, RunTool({"--format", format}, crlf).out);
    }
}

TEST(DecodeCommandTest, ReportsAnUnreadableFileAndDecodesTheOthers) {
    const std::string missing = VANTREL_SOURCE_DIR "/examples/no-such-log.txt";
    const Outcome outcome = RunTool({kExample, missing, VANTREL_SOURCE_DIR, kExample});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "vantrel-decode: " + missing + ": " + std::strerror(ENOENT) +
                               "\nvantrel-decode: " VANTREL_SOURCE_DIR ": " +
                               std::strerror(EISDIR) +
                               "\nvantrel-decode: 4 lines began with the beacon header but had too "
                               "few or too many characters to be read as a beacon\n");
    // Frames go on numbering across sources.
    const auto rows = Split(outcome.out, "\r\n");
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
        EXPECT_EQ(outcome.err.rfind("vantrel-decode: ", 0), 0u) << outcome.err;
        EXPECT_NE(outcome.err.find("Usage: vantrel-decode"), std::string::npos) << outcome.err;
    }
}

TEST(DecodeCommandTest, PrintsVersionAndHelp) {
    const Outcome version = RunTool({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "vantrel-decode " VANTREL_VERSION "\n");

    const Outcome help = RunTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    for (const char* item : {"Usage: vantrel-decode", "--format", "jsonl", "FILE", "--version"}) {
        EXPECT_NE(help.out.find(item), std::string::npos) << item;
    }
}

TEST(DecodeCommandTest, SucceedsWithoutBeacons) {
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
    char pattern[] = "/tmp/vantrel-decode-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::filesystem::path directory = pattern;
    const std::string csvName = (directory / "pass 1, \"dawn\".txt").string();
    const std::string jsonName = (directory / "back\\slash \"q\" \xFF.txt").string();
    for (const auto& name : {csvName, jsonName}) {
        std::ofstream(name, std::ios::binary) << kDense;
    }

    const Outcome csv = RunTool({csvName});
    EXPECT_NE(csv.out.find("\r\n1,\"" + directory.string() + "/pass 1, \"\"dawn\"\".txt\",1,,,5,"),
              std::string::npos)
        << csv.out;

    const Outcome jsonl = RunTool({"--format", "jsonl", jsonName});
    const auto record = nlohmann::json::parse(jsonl.out);
    EXPECT_EQ(record["source"], directory.string() + "/back\\slash \"q\" \xEF\xBF\xBD.txt");
    std::filesystem::remove_all(directory);
}

TEST(DecodeCommandTest, ReportsOutputThatCannotBeWritten) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    const Outcome outcome = RunTool({kExample}, {}, full);
    std::fclose(full);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err,
              std::string("vantrel-decode: standard output: ") + std::strerror(ENOSPC) + "\n");
}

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
