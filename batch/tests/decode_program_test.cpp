// Runs the installed form of the tool, the built executable, on the example.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

// The worked example's values to the digits its table shows.
const std::map<std::string, std::string> kWorkedExample = {
    {"satellite_mode", "5"},      {"mode_error_status", "0"},    {"battery_temp_c", "25.0155"},
    {"last_exec_cmd_rx", "26"},   {"last_exec_cmd_tx", "43"},    {"battery_1_volt_v", "8.20512"},
    {"bus_5v_volt_v", "4.97352"}, {"bus_3v3_volt_v", "3.31802"}, {"batt_2_volt_v", "7.65773"},
    {"last_exec_cmd_obc", "60"},  {"obc_cmd_status", "0"},       {"battery_curr_ma", "-523.7"},
    {"eps_switch_status", "243"}, {"tx_temp_c", "25.1348"},      {"rx_temp_c", "22.9781"},
    {"sel_data_1", "126"},        {"sel_data_2", "1"},
};

std::string SixDigits(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

TEST(DecodeProgramTest, PrintsTheWorkedExampleOfTheBundledLogAsJsonLines) {
    const std::string command = "cd '" VANTREL_SOURCE_DIR "' && '" VANTREL_DECODE_PROGRAM
                                "' --format jsonl examples/beacons.txt";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<nlohmann::json> records;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += char(c);
            continue;
        }
        records.push_back(nlohmann::json::parse(line));
        line.clear();
    }
    const int status = pclose(pipe);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(line, "");
    ASSERT_GE(records.size(), 2u);

    const auto& worked = records[0];
    EXPECT_EQ(worked["frame"], 1);
    EXPECT_EQ(worked["source"], "examples/beacons.txt");
    EXPECT_EQ(worked["line"], 2);
    for (const auto& [key, digits] : kWorkedExample) {
        EXPECT_EQ(SixDigits(worked[key].get<double>()), digits) << key;
    }

    // The same beacon in safe mode reads its 5 V bus through another factor.
    auto safeMode = kWorkedExample;
    safeMode["satellite_mode"] = "6";
    safeMode["bus_5v_volt_v"] = "5.4696";
    const auto& safe = records[1];
    EXPECT_EQ(safe["line"], 4);
    for (const auto& [key, digits] : safeMode) {
        EXPECT_EQ(SixDigits(safe[key].get<double>()), digits) << key;
    }
}

}  // namespace
