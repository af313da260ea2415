// The window program's command line.
#include "telemetry_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: the words given, then the expected files, listen flag and device, and
// whether an error is expected. name is used as the test's name.
struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> files;
    bool listen;
    std::string device;
    bool error;
};

class TelemetryArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

// Every case is checked on all four fields, so extra files or a stray device also fail it.
TEST_P(TelemetryArgumentsTest, ReadsFilesAndListen) {
    const ArgumentsCase& c = GetParam();
    const vantrel::TelemetryArguments parsed = vantrel::ParseTelemetryArguments(c.arguments);
    EXPECT_EQ(parsed.files, c.files);
    EXPECT_EQ(parsed.listen, c.listen);
    EXPECT_EQ(parsed.device, c.device);
    // Only the presence of an error is compared, not its wording.
    EXPECT_EQ(parsed.error.has_value(), c.error);
}

// A file that exists wherever the test runs: its own source.
const std::string kExisting = __FILE__;

// The names must be unique and made of letters, digits or underscores, since they become test
// names. In listenThenOption, "--" begins with '-' and so is not taken as the device; after it,
// "-odd.txt" is a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"nothing", {}, {}, false, "", false},
        ArgumentsCase{"files", {"a.ogg", "b.txt"}, {"a.ogg", "b.txt"}, false, "", false},
        ArgumentsCase{"listenAlone", {"--listen"}, {}, true, "", false},
        ArgumentsCase{
            "listenDevice", {"--listen", "null.monitor"}, {}, true, "null.monitor", false},
        ArgumentsCase{
            "listenEquals", {"--listen=My Card", "x.ogg"}, {"x.ogg"}, true, "My Card", false},
        ArgumentsCase{
            "listenThenOption", {"--listen", "--", "-odd.txt"}, {"-odd.txt"}, true, "", false},
        // An existing file after --listen is a file to open, not a device.
        ArgumentsCase{"listenThenFile", {"--listen", kExisting}, {kExisting}, true, "", false},
        ArgumentsCase{"unknownOption", {"--lisen"}, {}, false, "", true}),
    [](const ::testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

}  // namespace
