/*
 * Turns the window program's argument words into a TelemetryArguments in one left-to-right pass.
 * Options are matched only until a "--" word, a lone "-" counts as a file, and every other word is
 * a file. An unknown option sets error without stopping the scan, so a later one replaces its
 * message.
 */
#include "telemetry_arguments.h"

#include <filesystem>
#include <system_error>

namespace vantrel {
namespace {

bool IsExistingFile(const std::string& path) {
    std::error_code error;
    // The error_code overload does not throw; a failed check counts as no file, so the word is
    // then taken as the device.
    return std::filesystem::exists(path, error);
}

}  // namespace

TelemetryArguments ParseTelemetryArguments(const std::vector<std::string>& arguments) {
    TelemetryArguments parsed;
    bool options = true;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (options && argument == "--") {
            options = false;
        } else if (options && argument == "--listen") {
            parsed.listen = true;
            const bool hasNext = i + 1 < arguments.size();
            if (hasNext && !arguments[i + 1].starts_with('-') &&
                !IsExistingFile(arguments[i + 1])) {
                parsed.device = arguments[++i];
            }
        } else if (options && argument.starts_with("--listen=")) {
            parsed.listen = true;
            // 9 is the length of "--listen=", so "--listen=My Card" gives the device "My Card",
            // and "--listen=" alone leaves it empty.
            parsed.device = argument.substr(9);
        } else if (options && argument.starts_with('-') && argument != "-") {
            parsed.error = "unknown option " + argument +
                           " (usage: vantrel-telemetry [--listen [DEVICE]] [FILE...])";
        } else {
            parsed.files.push_back(argument);
        }
    }
    return parsed;
}

}  // namespace vantrel
