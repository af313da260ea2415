// Runs the installed form of the tool, the built executable, on the example.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "worked_example.h"

namespace {

// The record keys, spelled out: scripts read records by them, so a key
// that changes in the channel table must fail here first.
constexpr auto kRecordKeys = std::to_array<std::string_view>({
    "satellite_mode",
    "mode_error_status",
    "battery_temp_c",
    "last_exec_cmd_rx",
    "last_exec_cmd_tx",
    "battery_1_volt_v",
    "bus_5v_volt_v",
    "bus_3v3_volt_v",
    "batt_2_volt_v",
    "last_exec_cmd_obc",
    "obc_cmd_status",
    "battery_curr_ma",
    "eps_switch_status",
    "tx_temp_c",
    "rx_temp_c",
    "sel_data_1",
    "sel_data_2",
});
// The build fails if a channel is added or removed without its key here; only the count is
// checked, so order and spelling are caught by the key comparison in the test below.
static_assert(kRecordKeys.size() == vantrel::kChannelCount, "one key per channel");

// Compares numbers at six significant digits through %.6g, so a value printed in its shortest form
// and the expected constant agree when they differ only past the sixth digit: 25.015479 and
// 25.0154790001 both give "25.0155".
std::string SixDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

TEST(DecodeProgramTest, PrintsTheWorkedExampleOfTheBundledLogAsJsonLines) {
    // The macro paths join the literals at compile time; the cd makes the relative path resolve,
    // and that relative path is the "source" value checked below.
    const std::string command = "cd '" VANTREL_SOURCE_DIR "' && '" VANTREL_DECODE_PROGRAM
                                "' --format jsonl examples/beacons.txt";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<nlohmann::ordered_json> records;
    std::string line;
    // Each newline closes one record, which is parsed as one JSON object; text after the last
    // newline stays in line, so the empty-line check below fails on a cut-off final record.
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        records.push_back(nlohmann::ordered_json::parse(line));
        line.clear();
    }
    // pclose waits for the child and gives its wait status; WEXITSTATUS means something only after
    // WIFEXITED holds.
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(line, "");
    ASSERT_GE(records.size(), 2u);

    const auto& worked = records[0];
    EXPECT_EQ(worked["frame"], 1);
    EXPECT_EQ(worked["source"], "examples/beacons.txt");
    EXPECT_EQ(worked["line"], 2);
    // ordered_json keeps keys in the order they were printed, so this compares the field order as
    // well as the set: five leading fields, one key per channel, then doubtful and utc.
    std::vector<std::string> keys;
    for (const auto& item : worked.items()) {
        keys.push_back(item.key());
    }
    std::vector<std::string> expectedKeys = {"frame", "source", "line", "time", "snr_db"};
    expectedKeys.insert(expectedKeys.end(), kRecordKeys.begin(), kRecordKeys.end());
    expectedKeys.insert(expectedKeys.end(), {"doubtful", "utc"});
    EXPECT_EQ(keys, expectedKeys);

    // The same beacon in safe mode reads its 5 V bus through another factor.
    auto safeMode = vantrel::testing::kWorkedExampleValues;
    // Only the mode and the 5 V bus differ from the worked example; every other channel of the
    // second record must match it.
    safeMode[vantrel::kModeChannel] = 6;
    safeMode[vantrel::kBus5VoltChannel] = vantrel::testing::kBus5VoltOutOfNormalMode;
    const auto& safe = records[1];
    EXPECT_EQ(safe["line"], 4);
    for (std::size_t c = 0; c < kRecordKeys.size(); ++c) {
        const std::string key(kRecordKeys[c]);
        // The key printed with a failure names the channel that differs.
        EXPECT_EQ(SixDigits(worked[key].get<double>()),
                  SixDigits(vantrel::testing::kWorkedExampleValues[c]))
            << key;
        EXPECT_EQ(SixDigits(safe[key].get<double>()), SixDigits(safeMode[c])) << key;
    }
}

// The README's first command on a recording: the three beacons of the
// example pass, in order, each with its time and SNR.
TEST(DecodeProgramTest, PrintsTheBeaconsOfTheExampleRecording) {
    const std::string command = "cd '" VANTREL_SOURCE_DIR "' && '" VANTREL_DECODE_PROGRAM
                                "' --format jsonl examples/pass.ogg";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        out += char(c);
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::vector<nlohmann::json> records;
    // Splits on newlines; unlike the first test, text after the last newline is dropped here
    // rather than checked.
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1) {
        records.push_back(nlohmann::json::parse(out.substr(at, end - at)));
    }
    ASSERT_EQ(records.size(), 3u) << out;
    double previous = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]["source"], "examples/pass.ogg");
        // line counts the beacons of the recording from 1, and sel_data_2 carries the same count;
        // times must rise strictly, starting above zero.
        EXPECT_EQ(records[i]["line"], i + 1);
        EXPECT_EQ(records[i]["sel_data_2"], i + 1);  // the beacons' counter
        EXPECT_GT(records[i]["time"].get<double>(), previous);
        EXPECT_TRUE(records[i]["snr_db"].is_number());
        previous = records[i]["time"].get<double>();
    }
}

}  // namespace
